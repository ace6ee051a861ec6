#include "platform/console.h"

#include <algorithm>
#include <cctype>

TextFile StdOut;
TextFile StdErr;

namespace {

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

}  // namespace

bool BindStdHandle(TextFile& stream, int handle) {
  if (handle != 0 && handle != 1 && handle != 2 && handle != 4) return false;
  stream = TextFile{};
  stream.Handle = handle;
  stream.Mode = TextMode::Output;
  stream.LineEnd.assign(1, '\n');
  stream.FlushEachLine = true;
  stream.Unbuffered = handle == 2;
  stream.Terminal = DosIsTerminal(handle);
  stream.Utf8 = stream.Terminal && LocaleIsUtf8();
  stream.Buffer.reset(new char[TextBufferSize]);
  return true;
}
