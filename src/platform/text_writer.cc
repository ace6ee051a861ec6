/*
 * Carries bytes through one buffer to a DOS handle. An assign names the target, a rewrite or an
 * append opens it and raises FastEnd from 0 to the buffer's size, and the inline TextWrite then
 * fills the buffer until a write does not fit and comes here. Closing, handing over and abandoning
 * end in MarkClosed, which brings FastEnd back to 0. The caller's address is passed down to
 * IoCheck, so that a failure deep in a helper is reported at the program's own call.
 */
#include "platform/text_writer.h"

#include "platform/run_time.h"

namespace {

// Nothing waits, and every write takes the call, which fails.
void MarkClosed(TextWriter& file) {
  file.Handle = DosNoHandle;
  file.End = 0;
  file.FastEnd = 0;
}

// Takes the handle of an open that worked; reports one that failed.
void Opened(TextWriter& file, int code, DosHandle handle, const void* address) {
  // With checking off IoCheck returns even for a failure, so the code is tested again: a failed
  // open must leave the writer closed.
  IoCheck(code, address);
  if (code != 0) return;
  if (file.Buffer == nullptr) file.Buffer.reset(new char[TextBufferSize]);
  file.Handle = handle;
  file.FastEnd = TextBufferSize;
}

bool IsOpen(const TextWriter& file, const void* address) {
  if (file.Handle == DosNoHandle) IoCheck(IoNotOpen, address);
  return file.Handle != DosNoHandle;
}

bool WriteOut(TextWriter& file, std::string_view bytes, const void* address) {
  int code = DosWrite(file.Handle, bytes.data(), bytes.size());
  IoCheck(code, address);
  return code == 0;
}

// Writes out what waits. The buffer is emptied even on failure, so that a failing device is
// not written the same bytes again.
bool Flush(TextWriter& file, const void* address) {
  // The size is kept before End is cleared, and an empty buffer counts as flushed without a
  // DosWrite.
  std::size_t size = file.End;
  file.End = 0;
  return size == 0 || WriteOut(file, {file.Buffer.get(), size}, address);
}

void RewriteNewAt(TextWriter& file, const TextFile& model, const void* address) {
  // A writer still open gives up its handle first; Opened would otherwise overwrite it and leave
  // it open for good.
  TextAbandon(file);
  DosHandle handle = DosNoHandle;
  int code = file.Area != nullptr ? DosAreaCreateNew(*file.Area, file.Name, model.Handle, handle)
                                  : DosCreateNew(file.Name, model.Handle, handle);
  Opened(file, code, handle, address);
}

}  // namespace

void TextAssign(TextWriter& file, DosArea& area, const std::string& leaf) {
  TextAbandon(file);
  file.Name = leaf;
  file.Area = &area;
}

void TextAssign(TextWriter& file, const std::string& name) {
  TextAbandon(file);
  file.Name = name;
  file.Area = nullptr;
}

[[gnu::noinline]] void TextRewriteNew(TextWriter& file, const TextFile& model) {
  RewriteNewAt(file, model, RT_CALLER());
}

[[gnu::noinline]] int TextRewriteNewSoft(TextWriter& file, const TextFile& model) {
  // Taken outside the lambda, where the caller is still the program's and not IoSoft.
  const void* address = RT_CALLER();
  return IoSoft([&] { RewriteNewAt(file, model, address); });
}

[[gnu::noinline]] void TextAppend(TextWriter& file) {
  TextAbandon(file);
  DosHandle handle = DosNoHandle;
  std::int64_t size = 0;
  int code = DosOpenOwn(file.Name, handle);
  // Each step runs only if those before it worked, so code keeps the first failure.
  if (code == 0) code = DosFileSize(handle, size);
  if (code == 0) code = DosSeek(handle, size);
  // Opened does not take the handle of a failed open, so one whose size or seek failed is closed
  // here.
  if (code != 0 && handle != DosNoHandle) (void)DosClose(handle);
  Opened(file, code, handle, RT_CALLER());
}

[[gnu::noinline]] void TextWriteCall(TextWriter& file, std::string_view bytes) {
  const void* address = RT_CALLER();
  if (!IsOpen(file, address)) return;
  // With a buffer of 256 and 200 bytes waiting, a write of 100 puts 56 in, flushes 256 and buffers
  // the other 44; a write of 400 leaves 344, which go straight to the kernel.
  if (file.End + bytes.size() > TextBufferSize) {
    std::size_t room = TextBufferSize - file.End;
    std::memcpy(file.Buffer.get() + file.End, bytes.data(), room);
    file.End = TextBufferSize;
    bytes.remove_prefix(room);
    // After a failed flush the rest of bytes is dropped too, so that no tail is written without
    // its beginning.
    if (!Flush(file, address)) return;
    if (bytes.size() >= TextBufferSize) return (void)WriteOut(file, bytes, address);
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
  // A failed flush skips the sync, so one call reports one failure.
  if (IsOpen(file, address) && Flush(file, address)) IoCheck(DosSync(file.Handle), address);
}

[[gnu::noinline]] void TextClose(TextWriter& file) {
  const void* address = RT_CALLER();
  if (!IsOpen(file, address)) return;
  // With checking off the handle is closed even after a failed flush, and the close's own code is
  // reported only when the flush worked, so that the first failure stands. MarkClosed comes before
  // that report, which thus finds the writer closed.
  bool flushed = Flush(file, address);
  int code = DosClose(file.Handle);
  MarkClosed(file);
  if (flushed) IoCheck(code, address);
}

[[gnu::noinline]] DosHandle TextHandOver(TextWriter& file) {
  const void* address = RT_CALLER();
  if (!IsOpen(file, address)) return DosNoHandle;
  // Copied before MarkClosed clears it; from then on the caller alone owns the handle.
  DosHandle handle = file.Handle;
  (void)Flush(file, address);
  MarkClosed(file);
  return handle;
}

void TextAbandon(TextWriter& file) {
  if (file.Handle != DosNoHandle) (void)DosClose(file.Handle);
  MarkClosed(file);
}
