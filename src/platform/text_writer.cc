#include "platform/text_writer.h"

#include "platform/run_time.h"

namespace {

void Open(TextWriter& file, DosHandle handle) {
  file.Handle = handle;
  if (file.Buffer == nullptr) file.Buffer.reset(new char[TextBufferSize]);
  file.End = 0;
  file.FastEnd = TextBufferSize;
}

void CloseQuietly(TextWriter& file) {
  if (file.Handle != DosNoHandle) (void)DosClose(file.Handle);
  file.Handle = DosNoHandle;
  file.End = 0;
  file.FastEnd = 0;
}

bool Opened(TextWriter& file, int code, DosHandle handle, const void* address) {
  IoCheck(code, address);
  if (code == 0) Open(file, handle);
  return code == 0;
}

bool IsOpen(const TextWriter& file, const void* address) {
  if (file.Handle == DosNoHandle) IoCheck(IoNotOpen, address);
  return file.Handle != DosNoHandle;
}

bool WriteOut(TextWriter& file, const char* bytes, std::size_t size, const void* address) {
  int code = DosWrite(file.Handle, bytes, size);
  IoCheck(code, address);
  return code == 0;
}

// Writes out what waits. The buffer is emptied even on failure, so that a failing device is
// not written the same bytes again.
bool Flush(TextWriter& file, const void* address) {
  if (file.End == 0) return true;
  std::size_t size = file.End;
  file.End = 0;
  return WriteOut(file, file.Buffer.get(), size, address);
}

void RewriteNewAt(TextWriter& file, const TextFile& model, const void* address) {
  CloseQuietly(file);
  DosHandle handle = DosNoHandle;
  int code = file.Area != nullptr ? DosAreaCreateNew(*file.Area, file.Leaf, model.Handle, handle)
                                  : DosCreateNew(file.Name, model.Handle, handle);
  (void)Opened(file, code, handle, address);
}

}  // namespace

void TextAssign(TextWriter& file, const std::string& name) {
  CloseQuietly(file);
  file.Name = name;
  file.Area = nullptr;
}

void TextAssign(TextWriter& file, DosArea& area, const std::string& leaf) {
  CloseQuietly(file);
  file.Name = area.Dir + leaf;
  file.Area = &area;
  file.Leaf = leaf;
}

[[gnu::noinline]] void TextRewriteNew(TextWriter& file, const TextFile& model) {
  RewriteNewAt(file, model, RT_CALLER());
}

[[gnu::noinline]] int TextRewriteNewSoft(TextWriter& file, const TextFile& model) {
  const void* address = RT_CALLER();
  return IoSoft([&] { RewriteNewAt(file, model, address); });
}

[[gnu::noinline]] void TextAppend(TextWriter& file) {
  const void* address = RT_CALLER();
  CloseQuietly(file);
  DosHandle handle = DosNoHandle;
  int code = DosOpenOwn(file.Name, handle);
  std::int64_t size = 0;
  if (code == 0) code = DosFileSize(handle, size);
  if (code == 0) code = DosSeek(handle, size);
  if (code != 0 && handle != DosNoHandle) (void)DosClose(handle);
  (void)Opened(file, code, handle, address);
}

[[gnu::noinline]] void TextWriteCall(TextWriter& file, std::string_view bytes) {
  const void* address = RT_CALLER();
  if (!IsOpen(file, address)) return;
  if (file.End + bytes.size() > TextBufferSize) {
    std::size_t room = TextBufferSize - file.End;
    std::memcpy(file.Buffer.get() + file.End, bytes.data(), room);
    file.End = TextBufferSize;
    bytes.remove_prefix(room);
    if (!Flush(file, address)) return;
    if (bytes.size() >= TextBufferSize) {
      (void)WriteOut(file, bytes.data(), bytes.size(), address);
      return;
    }
  }
  std::memcpy(file.Buffer.get() + file.End, bytes.data(), bytes.size());
  file.End += bytes.size();
}

[[gnu::noinline]] void TextFlush(TextWriter& file) {
  const void* address = RT_CALLER();
  if (IsOpen(file, address)) (void)Flush(file, address);
}

[[gnu::noinline]] void TextSync(TextWriter& file) {
  const void* address = RT_CALLER();
  if (IsOpen(file, address) && Flush(file, address)) IoCheck(DosSync(file.Handle), address);
}

[[gnu::noinline]] void TextClose(TextWriter& file) {
  const void* address = RT_CALLER();
  if (!IsOpen(file, address)) return;
  bool flushed = Flush(file, address);
  int code = DosClose(file.Handle);
  file.Handle = DosNoHandle;
  file.FastEnd = 0;
  if (flushed) IoCheck(code, address);
}

void TextAbandon(TextWriter& file) {
  CloseQuietly(file);
}
