#include "platform/console.h"

#include <algorithm>
#include <cctype>

#include "platform/io_result.h"
#include "platform/run_time.h"
#include "text/text_ops.h"

ConStream StdOut;
ConStream StdErr;

namespace {

// What a stream that is not written out at each line end holds before it is written.
constexpr std::size_t kBlockSize = 1 << 17;

// The character set of the locale as POSIX picks it: the first of these that is set and not
// empty names the locale, whose codeset follows a '.' ("en_US.UTF-8", "C.utf8").
bool LocaleIsUtf8() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    std::string value;
    if (!DosGetEnv(variable, value) || value.empty()) continue;
    std::size_t dot = value.find('.');
    if (dot == std::string::npos) return false;
    std::string codeset = value.substr(dot + 1, value.find('@', dot) - dot - 1);
    codeset.erase(std::remove(codeset.begin(), codeset.end(), '-'), codeset.end());
    for (char& ch : codeset) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return codeset == "utf8";
  }
  return false;
}

// Adds text and end to what waits, and writes it all out where flush says or a block is full.
// What waited is let go even on failure, so that a failing device is not written it again.
void Put(ConStream& stream, std::string_view text, std::string_view end, bool flush,
         const void* address) {
  if (stream.Handle == DosNoHandle) return IoCheck(IoNotOpen, address);
  if (stream.Terminal) {
    stream.Waiting += VisibleControls(text, stream.Utf8);
  } else {
    stream.Waiting += text;
  }
  stream.Waiting += end;
  if ((!flush && stream.Waiting.size() < kBlockSize) || stream.Waiting.empty()) return;
  int code = DosWrite(stream.Handle, stream.Waiting.data(), stream.Waiting.size());
  stream.Waiting.clear();
  IoCheck(code, address);
}

}  // namespace

bool BindStdHandle(ConStream& stream, int handle) {
  if (handle != 0 && handle != 1 && handle != 2 && handle != 4) return false;
  stream = ConStream{};
  stream.Handle = handle;
  stream.Unbuffered = handle == 2;
  stream.Terminal = DosIsTerminal(handle);
  stream.Utf8 = stream.Terminal && LocaleIsUtf8();
  return true;
}

[[gnu::noinline]] void ConWrite(ConStream& stream, std::string_view text) {
  Put(stream, text, "", stream.Unbuffered, RT_CALLER());
}

[[gnu::noinline]] void ConWriteLine(ConStream& stream, std::string_view text) {
  Put(stream, text, "\n", stream.Unbuffered || stream.FlushEachLine, RT_CALLER());
}

[[gnu::noinline]] void ConFlush(ConStream& stream) {
  Put(stream, "", "", true, RT_CALLER());
}

[[gnu::noinline]] void ConClose(ConStream& stream) {
  Put(stream, "", "", true, RT_CALLER());
  stream.Handle = DosNoHandle;
}
