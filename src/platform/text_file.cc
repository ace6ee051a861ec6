#include "platform/text_file.h"

#include <algorithm>
#include <cstring>

#include "platform/run_time.h"

bool IoChecking = true;

namespace {

// Buffers of closed files, kept for the next open: a run opens several files per area.
constexpr std::size_t kSpareBuffers = 4;
constexpr char kCtrlZ = 0x1A;
constexpr std::size_t kNotSearched = static_cast<std::size_t>(-1);
constexpr int kFileNotOpen = 103;
constexpr int kNotOpenForInput = 104;
constexpr int kNotOpenForOutput = 105;
// How far from its end an appended file is searched for an end-of-file mark.
constexpr std::int64_t kAppendTailBytes = 128;

int in_out_res = 0;
std::vector<TextBuffer> spare_buffers;

// A failure under checking is a run-time error at the caller's address; otherwise it is
// kept for IoResult.
void Fail(int code, std::uint32_t address) {
  if (IoChecking) RtRunError(code, address);
  in_out_res = code;
}

void Open(TextFile& file, DosHandle handle, TextMode mode) {
  file.Handle = handle;
  file.Mode = mode;
  if (file.Buffer.size() != TextBufferSize && !spare_buffers.empty()) {
    file.Buffer.swap(spare_buffers.back());
    spare_buffers.pop_back();
  }
  file.Buffer.resize(TextBufferSize);
  file.Pos = 0;
  file.End = 0;
  file.AtEnd = false;
  file.SkipLf = false;
  file.PassLine = false;
}

void MarkClosed(TextFile& file) {
  file.Mode = TextMode::Closed;
  file.Handle = DosNoHandle;
  if (file.Buffer.size() == TextBufferSize && spare_buffers.size() < kSpareBuffers) {
    spare_buffers.push_back(std::move(file.Buffer));
    file.Buffer.clear();
  }
}

void CloseQuietly(TextFile& file) {
  if (file.Mode == TextMode::Closed) return;
  (void)DosClose(file.Handle);
  MarkClosed(file);
}

// Writes out what the buffer holds. The buffer is emptied even on failure, so that a
// failing device is not written the same bytes again.
bool Flush(TextFile& file, std::uint32_t address) {
  if (file.End == 0) return true;
  int code = DosWrite(file.Handle, file.Buffer.data(), file.End);
  file.End = 0;
  if (code != 0) {
    Fail(code, address);
    return false;
  }
  return true;
}

bool Put(TextFile& file, std::string_view text, std::uint32_t address) {
  if (file.End + text.size() > file.Buffer.size()) {
    if (!Flush(file, address)) return false;
    if (text.size() > file.Buffer.size()) {
      int code = DosWrite(file.Handle, text.data(), text.size());
      if (code != 0) Fail(code, address);
      return code == 0;
    }
  }
  std::memcpy(file.Buffer.data() + file.End, text.data(), text.size());
  file.End += text.size();
  return true;
}

// Refills the read buffer; false at the end of the file or on a failure. A Ctrl-Z cuts the
// buffer short and ends the reading.
bool Fill(TextFile& file, std::uint32_t address) {
  file.Pos = 0;
  file.End = 0;
  file.NextCr = kNotSearched;
  file.NextLf = kNotSearched;
  std::size_t got = 0;
  int code = DosRead(file.Handle, file.Buffer.data(), file.Buffer.size(), got);
  if (code != 0) {
    // Not the end: a later read may work again.
    file.PassLine = true;
    Fail(code, address);
    return false;
  }
  if (got == 0) {
    file.AtEnd = true;
    return false;
  }
  const char* mark = static_cast<const char*>(std::memchr(file.Buffer.data(), kCtrlZ, got));
  if (mark != nullptr) {
    file.AtEnd = true;
    got = static_cast<std::size_t>(mark - file.Buffer.data());
  }
  file.End = got;
  return got > 0;
}

// The offset of the first ch in [from, limit), limit when there is none.
std::size_t FindByte(const TextFile& file, std::size_t from, std::size_t limit, char ch) {
  const char* data = file.Buffer.data();
  const void* hit = std::memchr(data + from, ch, limit - from);
  return hit == nullptr ? limit : static_cast<std::size_t>(static_cast<const char*>(hit) - data);
}

// Makes the next byte available, passing over an LF that ends the previous line. False at
// the end of the file, a Ctrl-Z or a failure.
bool NextByteSlow(TextFile& file, std::uint32_t address) {
  for (;;) {
    if (file.AtEnd && file.Pos == file.End) return false;
    if (file.Pos == file.End && !Fill(file, address)) return false;
    if (file.PassLine) {
      std::size_t stop = std::min(FindByte(file, file.Pos, file.End, '\r'),
                                  FindByte(file, file.Pos, file.End, '\n'));
      file.Pos = stop;
      if (stop == file.End) continue;
      file.PassLine = false;
      file.SkipLf = file.Buffer[stop] == '\r';
      ++file.Pos;
      continue;
    }
    if (file.SkipLf) {
      file.SkipLf = false;
      if (file.Buffer[file.Pos] == '\n') {
        ++file.Pos;
        continue;
      }
    }
    return true;
  }
}

// Twice a line: the common case, a byte waiting in the buffer, takes no call.
inline bool NextByte(TextFile& file, std::uint32_t address) {
  return (file.Pos < file.End && !file.SkipLf) || NextByteSlow(file, address);
}

bool EofAt(TextFile& file, std::uint32_t address) {
  if (file.Mode != TextMode::Input) {
    Fail(file.Mode == TextMode::Closed ? kFileNotOpen : kNotOpenForInput, address);
    return true;
  }
  return !NextByte(file, address);
}

void ReadLineAt(TextFile& file, std::string& line, std::uint32_t address) {
  line.clear();
  if (file.Mode != TextMode::Input) {
    Fail(file.Mode == TextMode::Closed ? kFileNotOpen : kNotOpenForInput, address);
    return;
  }
  while (NextByte(file, address)) {
    if (file.NextCr == kNotSearched || file.NextCr < file.Pos) {
      file.NextCr = FindByte(file, file.Pos, file.End, '\r');
    }
    // Only an LF before the CR matters, so CR LF lines are not searched past their end.
    if (file.NextLf == kNotSearched || file.NextLf < file.Pos) {
      file.NextLf = FindByte(file, file.Pos, file.NextCr, '\n');
    }
    std::size_t stop = std::min(file.NextCr, file.NextLf);
    line.append(file.Buffer.data() + file.Pos, stop - file.Pos);
    file.Pos = stop;
    if (stop == file.End) continue;
    ++file.Pos;
    if (stop == file.NextCr) {
      // The LF of a CR LF is passed over here when it is at hand, else by the next look.
      if (file.Pos == file.End) {
        file.SkipLf = true;
      } else if (file.Buffer[file.Pos] == '\n') {
        ++file.Pos;
      }
    }
    return;
  }
}

void ResetAt(TextFile& file, std::uint32_t address) {
  CloseQuietly(file);
  DosHandle handle = DosNoHandle;
  int code = DosOpenRead(file.Name, handle);
  if (code != 0) {
    Fail(code, address);
    return;
  }
  Open(file, handle, TextMode::Input);
}

}  // namespace

int IoResult() {
  int code = in_out_res;
  in_out_res = 0;
  return code;
}

void TextAssign(TextFile& file, const std::string& name) {
  CloseQuietly(file);
  file.Name = name;
}

[[gnu::noinline]] void TextReset(TextFile& file) {
  ResetAt(file, RT_CALLER());
}

[[gnu::noinline]] void TextRewrite(TextFile& file) {
  std::uint32_t address = RT_CALLER();
  CloseQuietly(file);
  DosHandle handle = DosNoHandle;
  int code = DosCreate(file.Name, handle);
  if (code != 0) {
    Fail(code, address);
    return;
  }
  Open(file, handle, TextMode::Output);
}

[[gnu::noinline]] void TextRewriteNew(TextFile& file, const TextFile& model) {
  std::uint32_t address = RT_CALLER();
  CloseQuietly(file);
  DosHandle handle = DosNoHandle;
  int code = DosCreateNew(file.Name, model.Handle, handle);
  if (code != 0) {
    Fail(code, address);
    return;
  }
  Open(file, handle, TextMode::Output);
}

[[gnu::noinline]] void TextAppend(TextFile& file) {
  std::uint32_t address = RT_CALLER();
  CloseQuietly(file);
  DosHandle handle = DosNoHandle;
  int code = DosOpenReadWrite(file.Name, handle);
  std::int64_t size = 0;
  if (code == 0) code = DosFileSize(handle, size);
  if (code == 0 && size > 0) {
    std::int64_t from = std::max<std::int64_t>(0, size - kAppendTailBytes);
    char tail[kAppendTailBytes];
    std::size_t got = 0;
    code = DosSeek(handle, from);
    if (code == 0) code = DosRead(handle, tail, static_cast<std::size_t>(size - from), got);
    if (code == 0) {
      const char* mark = static_cast<const char*>(std::memchr(tail, kCtrlZ, got));
      if (mark != nullptr) {
        size = from + (mark - tail);
        code = DosTruncate(handle, size);
      }
    }
  }
  if (code == 0) code = DosSeek(handle, size);
  if (code != 0) {
    if (handle != DosNoHandle) (void)DosClose(handle);
    Fail(code, address);
    return;
  }
  Open(file, handle, TextMode::Output);
}

[[gnu::noinline]] void TextReadLine(TextFile& file, std::string& line) {
  ReadLineAt(file, line, RT_CALLER());
}

[[gnu::noinline]] bool TextEof(TextFile& file) {
  return EofAt(file, RT_CALLER());
}

[[gnu::noinline]] void TextWrite(TextFile& file, std::string_view text) {
  std::uint32_t address = RT_CALLER();
  if (file.Mode != TextMode::Output) {
    Fail(file.Mode == TextMode::Closed ? kFileNotOpen : kNotOpenForOutput, address);
    return;
  }
  if (Put(file, text, address) && file.Unbuffered) Flush(file, address);
}

[[gnu::noinline]] void TextWriteLine(TextFile& file, std::string_view text) {
  std::uint32_t address = RT_CALLER();
  if (file.Mode != TextMode::Output) {
    Fail(file.Mode == TextMode::Closed ? kFileNotOpen : kNotOpenForOutput, address);
    return;
  }
  // The common case, a line that fits the buffer with its end, takes one copy and no check
  // beyond the room left.
  std::size_t length = text.size() + file.LineEnd.size();
  if (file.End + length <= file.Buffer.size()) {
    char* to = file.Buffer.data() + file.End;
    std::memcpy(to, text.data(), text.size());
    std::memcpy(to + text.size(), file.LineEnd.data(), file.LineEnd.size());
    file.End += length;
  } else if (!Put(file, text, address) || !Put(file, file.LineEnd, address)) {
    return;
  }
  if (file.Unbuffered || file.FlushEachLine) Flush(file, address);
}

[[gnu::noinline]] void TextSync(TextFile& file) {
  std::uint32_t address = RT_CALLER();
  if (file.Mode != TextMode::Output) {
    Fail(file.Mode == TextMode::Closed ? kFileNotOpen : kNotOpenForOutput, address);
    return;
  }
  if (!Flush(file, address)) return;
  int code = DosSync(file.Handle);
  if (code != 0) Fail(code, address);
}

[[gnu::noinline]] void TextClose(TextFile& file) {
  std::uint32_t address = RT_CALLER();
  if (file.Mode == TextMode::Closed) {
    Fail(kFileNotOpen, address);
    return;
  }
  bool flushed = file.Mode != TextMode::Output || Flush(file, address);
  // A console stream lets go of its standard handle but leaves it open, as DOS's run-time
  // did, so that the run-time support can still write its report there.
  int code = file.Name.empty() ? 0 : DosClose(file.Handle);
  MarkClosed(file);
  if (flushed && code != 0) Fail(code, address);
}

[[gnu::noinline]] void FileErase(const std::string& name) {
  std::uint32_t address = RT_CALLER();
  int code = DosDelete(name);
  if (code != 0) Fail(code, address);
}

[[gnu::noinline]] void FileRename(const std::string& from, const std::string& to) {
  std::uint32_t address = RT_CALLER();
  int code = DosRename(from, to);
  if (code != 0) Fail(code, address);
}

[[gnu::noinline]] bool FileLink(const std::string& from, const std::string& to) {
  std::uint32_t address = RT_CALLER();
  int code = DosLink(from, to);
  if (code == DosInvalidFunction) return false;
  if (code != 0) Fail(code, address);
  return true;
}

[[gnu::noinline]] void FileReplace(const std::string& from, const std::string& to) {
  std::uint32_t address = RT_CALLER();
  int code = DosReplace(from, to);
  if (code != 0) Fail(code, address);
}

[[gnu::noinline]] void FileSyncDir(const std::string& name) {
  std::uint32_t address = RT_CALLER();
  int code = DosSyncDir(name);
  if (code != 0) Fail(code, address);
}

[[gnu::noinline]] int TextResetSoft(TextFile& file) {
  std::uint32_t address = RT_CALLER();
  bool checking = IoChecking;
  IoChecking = false;
  (void)IoResult();
  ResetAt(file, address);
  IoChecking = checking;
  return IoResult();
}

[[gnu::noinline]] int TextReadLineSoft(TextFile& file, std::string& line) {
  std::uint32_t address = RT_CALLER();
  bool checking = IoChecking;
  IoChecking = false;
  (void)IoResult();
  ReadLineAt(file, line, address);
  IoChecking = checking;
  return IoResult();
}
