#include "platform/text_file.h"

#include <algorithm>
#include <cstring>

#include "platform/run_time.h"

namespace {

constexpr char kCtrlZ = 0x1A;

// Nothing held, nothing met yet: as at the file's start.
void StartOver(TextFile& file) {
  file.Pos = 0;
  file.End = 0;
  file.AtEnd = false;
  file.SkipLf = false;
  file.PassLine = false;
  file.LineGoesOn = false;
}

void Open(TextFile& file, DosHandle handle) {
  file.Handle = handle;
  file.Mode = TextMode::Input;
  if (file.Buffer == nullptr) file.Buffer.reset(new char[TextBufferSize + TextReadPad]);
  StartOver(file);
}

void MarkClosed(TextFile& file) {
  file.Mode = TextMode::Closed;
  file.Handle = DosNoHandle;
}

// False, after the failure, where the file is closed.
bool IsOpen(const TextFile& file, const void* address) {
  if (file.Mode == TextMode::Closed) IoCheck(IoNotOpen, address);
  return file.Mode != TextMode::Closed;
}

void CloseQuietly(TextFile& file) {
  if (file.Mode == TextMode::Closed) return;
  (void)DosClose(file.Handle);
  MarkClosed(file);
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
    IoCheck(code, address);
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
  if (!IsOpen(file, address)) return true;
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
  if (!IsOpen(file, address)) return;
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
  IoCheck(code, address);
  if (code == 0) Open(file, handle);
}

}  // namespace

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

[[gnu::noinline]] void TextReadLine(TextFile& file, std::string& line) {
  ReadLineAt(file, line, RT_CALLER());
}

[[gnu::noinline]] void TextReadLine(TextFile& file, std::string_view& line) {
  ReadViewAt(file, line, RT_CALLER());
}

[[gnu::noinline]] bool TextReadBlock(TextFile& file, std::string_view& bytes) {
  const void* address = RT_CALLER();
  bytes = std::string_view("", 0);
  if (!IsOpen(file, address)) return false;
  bool got = !file.AtEnd && Fill(file, address);
  bytes = std::string_view(file.Buffer.get() + file.Pos, file.End - file.Pos);
  return got;
}

[[gnu::noinline]] bool TextEofCall(TextFile& file) {
  return EofAt(file, RT_CALLER());
}

[[gnu::noinline]] void TextSeek(TextFile& file, std::int64_t offset) {
  const void* address = RT_CALLER();
  if (!IsOpen(file, address)) return;
  int code = DosSeek(file.Handle, offset);
  IoCheck(code, address);
  if (code == 0) StartOver(file);
}

[[gnu::noinline]] void TextClose(TextFile& file) {
  const void* address = RT_CALLER();
  if (!IsOpen(file, address)) return;
  int code = DosClose(file.Handle);
  MarkClosed(file);
  IoCheck(code, address);
}

void TextAbandon(TextFile& file) {
  CloseQuietly(file);
}

[[gnu::noinline]] int TextResetSoft(TextFile& file) {
  const void* address = RT_CALLER();
  return IoSoft([&] { ResetAt(file, address); });
}

[[gnu::noinline]] int TextReadLineSoft(TextFile& file, std::string& line) {
  const void* address = RT_CALLER();
  return IoSoft([&] { ReadLineAt(file, line, address); });
}

[[gnu::noinline]] int TextReadLineSoft(TextFile& file, std::string_view& line) {
  const void* address = RT_CALLER();
  return IoSoft([&] { ReadViewAt(file, line, address); });
}
