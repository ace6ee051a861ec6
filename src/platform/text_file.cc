#include "platform/text_file.h"

#include <algorithm>
#include <cstring>

#include "platform/run_time.h"
#include "text/text_ops.h"

bool IoChecking = true;

namespace {

constexpr char kCtrlZ = 0x1A;
constexpr int kFileNotOpen = 103;
constexpr int kNotOpenForInput = 104;
constexpr int kNotOpenForOutput = 105;
// How far from its end an appended file is searched for an end-of-file mark.
constexpr std::int64_t kAppendTailBytes = 128;

int in_out_res = 0;

// The one place where a failure turns into the run-time error at the caller's address, under
// checking; otherwise it is kept for IoResult.
void Fail(int code, const void* caller) {
  if (IoChecking) RtRunError(code, RtImageOffset(caller));
  in_out_res = code;
}

// Nothing held, nothing met yet: as at the file's start.
void StartOver(TextFile& file) {
  file.Pos = 0;
  file.End = 0;
  file.AtEnd = false;
  file.SkipLf = false;
  file.PassLine = false;
  file.LineGoesOn = false;
}

void Open(TextFile& file, DosHandle handle, TextMode mode) {
  file.Handle = handle;
  file.Mode = mode;
  if (file.Buffer == nullptr) file.Buffer.reset(new char[TextBufferSize + TextReadPad]);
  // Only a buffered file whose lines end in CR LF is written inline.
  bool inline_writes =
      mode == TextMode::Output && !file.Unbuffered && !file.FlushEachLine && file.LineEnd == "\r\n";
  file.FastEnd = inline_writes ? TextBufferSize : 0;
  StartOver(file);
}

void MarkClosed(TextFile& file) {
  file.Mode = TextMode::Closed;
  file.FastEnd = 0;
  file.Handle = DosNoHandle;
}

void CloseQuietly(TextFile& file) {
  if (file.Mode == TextMode::Closed) return;
  (void)DosClose(file.Handle);
  MarkClosed(file);
}

bool WriteOut(TextFile& file, const char* bytes, std::size_t size, const void* address) {
  int code = DosWrite(file.Handle, bytes, size);
  if (code != 0) Fail(code, address);
  return code == 0;
}

// Writes out what the buffer holds. The buffer is emptied even on failure, so that a
// failing device is not written the same bytes again.
bool Flush(TextFile& file, const void* address) {
  if (file.End == 0) return true;
  std::size_t size = file.End;
  file.End = 0;
  return WriteOut(file, file.Buffer.get(), size, address);
}

bool Put(TextFile& file, std::string_view text, const void* address) {
  if (file.End + text.size() > TextBufferSize) {
    std::size_t room = TextBufferSize - file.End;
    std::memcpy(file.Buffer.get() + file.End, text.data(), room);
    file.End = TextBufferSize;
    text.remove_prefix(room);
    if (!Flush(file, address)) return false;
    if (text.size() >= TextBufferSize) return WriteOut(file, text.data(), text.size(), address);
  }
  std::memcpy(file.Buffer.get() + file.End, text.data(), text.size());
  file.End += text.size();
  return true;
}

// Text for a terminal goes through the guard; the line end, the stream's own, does not.
bool PutShown(TextFile& file, std::string_view text, const void* address) {
  if (!file.Terminal) return Put(file, text, address);
  return Put(file, VisibleControls(text, file.Utf8), address);
}

bool OpenForOutput(const TextFile& file, const void* address) {
  if (file.Mode == TextMode::Output) return true;
  Fail(file.Mode == TextMode::Closed ? kFileNotOpen : kNotOpenForOutput, address);
  return false;
}

// Standard error is written as it comes, the console at each line's end.
void EndWrite(TextFile& file, bool at_line_end, const void* address) {
  if (file.Unbuffered || (at_line_end && file.FlushEachLine)) (void)Flush(file, address);
}

// Moves the bytes not yet read to the start of the buffer and reads into the room after them;
// false at the end of the file, on a failure or with no room left. A Ctrl-Z cuts the bytes
// short and ends the reading. The pad after the bytes held is set to zero, whatever the read
// brought.
bool Fill(TextFile& file, const void* address) {
  char* data = file.Buffer.get();
  std::size_t kept = file.End - file.Pos;
  if (file.Pos != 0) std::memmove(data, data + file.Pos, kept);
  file.Pos = 0;
  std::size_t room = TextBufferSize - kept;
  if (file.ReadLimit != 0) room = std::min(room, file.ReadLimit);
  std::size_t got = 0;
  int code = room == 0 ? 0 : DosRead(file.Handle, data + kept, room, got);
  if (code != 0) got = 0;
  const char* mark =
      file.KeepCtrlZ ? nullptr : static_cast<const char*>(std::memchr(data + kept, kCtrlZ, got));
  if (mark != nullptr) got = static_cast<std::size_t>(mark - (data + kept));
  file.End = kept + got;
  std::memset(data + file.End, 0, TextReadPad);
  if (code != 0) {
    // Not the end: a later read may work again.
    file.PassLine = true;
    Fail(code, address);
    return false;
  }
  if (mark != nullptr || (got == 0 && room != 0)) file.AtEnd = true;
  return got > 0;
}

// The offset of the first CR or LF in the bytes held from from on; End when they hold none.
std::size_t FindLineEnd(const TextFile& file, std::size_t from) {
  const char* data = file.Buffer.get();
  while (from < file.End && data[from] != '\r' && data[from] != '\n') ++from;
  return from;
}

// Makes the next byte available, passing over an LF that ends the previous line. False at
// the end of the file, a Ctrl-Z or a failure.
bool NextByte(TextFile& file, const void* address) {
  for (;;) {
    if (file.Pos == file.End && (file.AtEnd || !Fill(file, address))) return false;
    if (file.PassLine) {
      std::size_t stop = FindLineEnd(file, file.Pos);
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

bool EofAt(TextFile& file, const void* address) {
  if (file.Mode != TextMode::Input) {
    Fail(file.Mode == TextMode::Closed ? kFileNotOpen : kNotOpenForInput, address);
    return true;
  }
  return !file.LineGoesOn && !NextByte(file, address);
}

// Passes over the line end at stop, a CR with the LF after it when that is at hand (else the
// next look passes over it).
void PassLineEnd(TextFile& file, std::size_t stop) {
  file.Pos = stop + 1;
  if (file.Buffer[stop] != '\r') return;
  if (file.Pos == file.End) {
    file.SkipLf = true;
  } else if (file.Buffer[file.Pos] == '\n') {
    ++file.Pos;
  }
}

void ReadViewAt(TextFile& file, std::string_view& line, const void* address) {
  line = std::string_view("", 0);  // never a null view: it may be copied from
  bool goes_on = file.LineGoesOn;
  file.LineGoesOn = false;
  if (file.Mode != TextMode::Input) {
    Fail(file.Mode == TextMode::Closed ? kFileNotOpen : kNotOpenForInput, address);
    return;
  }
  if (!NextByte(file, address)) return;
  // A line that goes on past the bytes held is read on into the same buffer, until it ends or
  // its head is there; more of a line that goes on comes as it is held.
  std::size_t stop = FindLineEnd(file, file.Pos);
  while (stop == file.End && !goes_on && stop - file.Pos <= TextLineHead && !file.AtEnd) {
    std::size_t looked = stop - file.Pos;
    // The line moves to the start of the buffer, whether the read brings more or not.
    bool filled = Fill(file, address);
    stop = filled ? FindLineEnd(file, looked) : file.End;
    if (!filled) break;
  }
  line = std::string_view(file.Buffer.get() + file.Pos, stop - file.Pos);
  if (stop < file.End) {
    PassLineEnd(file, stop);
    return;
  }
  file.Pos = stop;
  file.LineGoesOn = !file.AtEnd && !file.PassLine;
}

// Control lines and the like come whole: the pieces of a long line are put together.
void ReadLineAt(TextFile& file, std::string& line, const void* address) {
  std::string_view view;
  ReadViewAt(file, view, address);
  line.assign(view);
  while (file.LineGoesOn) {
    ReadViewAt(file, view, address);
    line.append(view);
  }
}

void ResetAt(TextFile& file, const void* address) {
  CloseQuietly(file);
  DosHandle handle = DosNoHandle;
  int code = file.Area != nullptr ? DosAreaOpenRead(*file.Area, file.Leaf, handle)
                                  : DosOpenRead(file.Name, handle);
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

bool IoFailed() {
  return in_out_res != 0;
}

void TextAssign(TextFile& file, const std::string& name) {
  CloseQuietly(file);
  file.Name = name;
  file.Area = nullptr;
}

void TextAssign(TextFile& file, DosArea& area, const std::string& leaf) {
  CloseQuietly(file);
  file.Name = area.Dir + leaf;
  file.Area = &area;
  file.Leaf = leaf;
}

[[gnu::noinline]] void TextReset(TextFile& file) {
  ResetAt(file, RT_CALLER());
}

[[gnu::noinline]] void TextRewrite(TextFile& file) {
  const void* address = RT_CALLER();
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
  const void* address = RT_CALLER();
  CloseQuietly(file);
  DosHandle handle = DosNoHandle;
  int code = file.Area != nullptr ? DosAreaCreateNew(*file.Area, file.Leaf, model.Handle, handle)
                                  : DosCreateNew(file.Name, model.Handle, handle);
  if (code != 0) {
    Fail(code, address);
    return;
  }
  Open(file, handle, TextMode::Output);
}

[[gnu::noinline]] void TextAppend(TextFile& file) {
  const void* address = RT_CALLER();
  CloseQuietly(file);
  DosHandle handle = DosNoHandle;
  int code = DosOpenOwn(file.Name, handle);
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

[[gnu::noinline]] void TextReadLine(TextFile& file, std::string_view& line) {
  ReadViewAt(file, line, RT_CALLER());
}

[[gnu::noinline]] bool TextReadBlock(TextFile& file, std::string_view& bytes) {
  const void* address = RT_CALLER();
  bytes = std::string_view("", 0);
  if (file.Mode != TextMode::Input) {
    Fail(file.Mode == TextMode::Closed ? kFileNotOpen : kNotOpenForInput, address);
    return false;
  }
  bool got = !file.AtEnd && Fill(file, address);
  bytes = std::string_view(file.Buffer.get() + file.Pos, file.End - file.Pos);
  return got;
}

[[gnu::noinline]] bool TextEofCall(TextFile& file) {
  return EofAt(file, RT_CALLER());
}

[[gnu::noinline]] void TextWriteCall(TextFile& file, std::string_view text) {
  const void* address = RT_CALLER();
  if (OpenForOutput(file, address) && PutShown(file, text, address)) EndWrite(file, false, address);
}

[[gnu::noinline]] void TextWriteLineCall(TextFile& file, std::string_view text) {
  const void* address = RT_CALLER();
  if (OpenForOutput(file, address) && PutShown(file, text, address) &&
      Put(file, file.LineEnd, address)) {
    EndWrite(file, true, address);
  }
}

[[gnu::noinline]] void TextWriteLine(TextFile& file, std::string_view head, std::string_view middle,
                                     std::string_view tail) {
  const void* address = RT_CALLER();
  if (OpenForOutput(file, address) && PutShown(file, head, address) &&
      PutShown(file, middle, address) && PutShown(file, tail, address) &&
      Put(file, file.LineEnd, address)) {
    EndWrite(file, true, address);
  }
}

[[gnu::noinline]] void TextSync(TextFile& file) {
  const void* address = RT_CALLER();
  if (!OpenForOutput(file, address) || !Flush(file, address)) return;
  int code = DosSync(file.Handle);
  if (code != 0) Fail(code, address);
}

[[gnu::noinline]] void TextFlush(TextFile& file) {
  const void* address = RT_CALLER();
  if (OpenForOutput(file, address)) (void)Flush(file, address);
}

[[gnu::noinline]] void TextSeek(TextFile& file, std::int64_t offset) {
  const void* address = RT_CALLER();
  if (file.Mode != TextMode::Input) {
    Fail(file.Mode == TextMode::Closed ? kFileNotOpen : kNotOpenForInput, address);
    return;
  }
  int code = DosSeek(file.Handle, offset);
  if (code != 0) {
    Fail(code, address);
    return;
  }
  StartOver(file);
}

[[gnu::noinline]] void TextClose(TextFile& file) {
  const void* address = RT_CALLER();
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

[[gnu::noinline]] void FileErase(DosArea& area, const std::string& leaf) {
  const void* address = RT_CALLER();
  int code = DosAreaDelete(area, leaf);
  if (code != 0) Fail(code, address);
}

[[gnu::noinline]] void FileRename(DosArea& area, const std::string& from, const std::string& to) {
  const void* address = RT_CALLER();
  int code = DosAreaRename(area, from, to);
  if (code != 0) Fail(code, address);
}

[[gnu::noinline]] bool FileLink(DosArea& area, const std::string& from, const std::string& to) {
  const void* address = RT_CALLER();
  int code = DosAreaLink(area, from, to);
  if (code == DosInvalidFunction) return false;
  if (code != 0) Fail(code, address);
  return true;
}

[[gnu::noinline]] void FileReplace(DosArea& area, const std::string& from, const std::string& to) {
  const void* address = RT_CALLER();
  int code = DosAreaReplace(area, from, to);
  if (code != 0) Fail(code, address);
}

[[gnu::noinline]] void FileSyncDir(DosArea& area, const std::string& leaf) {
  const void* address = RT_CALLER();
  int code = DosAreaSyncDir(area, leaf);
  if (code != 0) Fail(code, address);
}

[[gnu::noinline]] bool FileSyncFileSystem(DosHandle handle) {
  const void* address = RT_CALLER();
  int code = DosSyncFileSystem(handle);
  if (code == DosInvalidFunction) return false;
  if (code != 0) Fail(code, address);
  return true;
}

[[gnu::noinline]] DosHandle TextHandOver(TextFile& file) {
  const void* address = RT_CALLER();
  if (!OpenForOutput(file, address)) return DosNoHandle;
  DosHandle handle = file.Handle;
  (void)Flush(file, address);
  MarkClosed(file);
  return handle;
}

[[gnu::noinline]] void FileStartWriteback(DosHandle handle) {
  const void* address = RT_CALLER();
  int code = DosStartWriteback(handle);
  if (code != 0) Fail(code, address);
}

[[gnu::noinline]] void FileSync(DosHandle handle) {
  const void* address = RT_CALLER();
  int code = DosSync(handle);
  if (code != 0) Fail(code, address);
}

[[gnu::noinline]] void FileClose(DosHandle handle) {
  const void* address = RT_CALLER();
  int code = DosClose(handle);
  if (code != 0) Fail(code, address);
}

void TextAbandon(TextFile& file) {
  file.End = 0;
  CloseQuietly(file);
}

namespace {

// Runs step with checking off and returns its I/O result.
template <typename Step>
int Soft(Step step) {
  bool checking = IoChecking;
  IoChecking = false;
  (void)IoResult();
  step();
  IoChecking = checking;
  return IoResult();
}

}  // namespace

[[gnu::noinline]] int TextResetSoft(TextFile& file) {
  const void* address = RT_CALLER();
  return Soft([&] { ResetAt(file, address); });
}

[[gnu::noinline]] int TextRewriteNewSoft(TextFile& file, const TextFile& model) {
  return Soft([&] { TextRewriteNew(file, model); });
}

[[gnu::noinline]] int TextReadLineSoft(TextFile& file, std::string& line) {
  const void* address = RT_CALLER();
  return Soft([&] { ReadLineAt(file, line, address); });
}

[[gnu::noinline]] int TextReadLineSoft(TextFile& file, std::string_view& line) {
  const void* address = RT_CALLER();
  return Soft([&] { ReadViewAt(file, line, address); });
}
