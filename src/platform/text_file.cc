#include "platform/text_file.h"

#include <algorithm>
#include <cstring>

#include "platform/run_time.h"

namespace {

// Nothing held, nothing met yet: as at the file's start.
void StartOver(TextFile& file) {
  file.Pos = 0;
  file.End = 0;
  file.AtEnd = false;
}

void Open(TextFile& file, DosHandle handle) {
  file.Handle = handle;
  file.Mode = TextMode::Input;
  if (file.Buffer == nullptr) file.Buffer.reset(new char[TextBufferSize]);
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

// Moves the bytes not yet read to the start of the buffer and reads at most most bytes (0: all
// the room) into the room after them; false at the end of the file, on a failure or with no
// room left.
bool Fill(TextFile& file, std::size_t most, const void* address) {
  char* data = file.Buffer.get();
  std::size_t kept = file.End - file.Pos;
  if (file.Pos != 0) std::memmove(data, data + file.Pos, kept);
  file.Pos = 0;
  std::size_t room = TextBufferSize - kept;
  if (most != 0) room = std::min(room, most);
  std::size_t got = 0;
  int code = room == 0 ? 0 : DosRead(file.Handle, data + kept, room, got);
  if (code != 0) got = 0;
  file.End = kept + got;
  if (code != 0) {
    // Not the end: a later read may work again.
    IoCheck(code, address);
    return false;
  }
  if (got == 0 && room != 0) file.AtEnd = true;
  return got > 0;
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

[[gnu::noinline]] bool TextReadBlock(TextFile& file, std::string_view& bytes, std::size_t most) {
  const void* address = RT_CALLER();
  bytes = std::string_view("", 0);
  if (!IsOpen(file, address)) return false;
  bool got = !file.AtEnd && Fill(file, most, address);
  bytes = std::string_view(file.Buffer.get() + file.Pos, file.End - file.Pos);
  return got;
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
