// A file written from its start or its end, through one buffer, flushed and synced on demand.
// It moves bytes only: whoever writes lines writes their ends.
#pragma once

#include <cstring>

#include "platform/text_file.h"  // the buffer's size, and the model of a file made anew

struct TextWriter {
  std::string Name;                // its DOS name, or in an open area its last part
  DosArea* Area = nullptr;         // the area it is made in, if any
  DosHandle Handle = DosNoHandle;  // none while closed
  // Made at the first open and kept from open to open, its bytes never cleared.
  std::unique_ptr<char[]> Buffer;
  std::size_t End = 0;  // bytes waiting to be written
  // Writes that fit below this go into the buffer inline: the buffer's size while open, 0 while
  // closed, so that a closed writer's writes take the call, which fails.
  std::size_t FastEnd = 0;
};

void TextAssign(TextWriter& file, const std::string& name);
void TextAssign(TextWriter& file, DosArea& area, const std::string& leaf);
// Creates file's name anew beside the open file model, with model's owner and mode
// (DosCreateNew); the soft form returns the I/O result.
void TextRewriteNew(TextWriter& file, const TextFile& model);
[[nodiscard]] int TextRewriteNewSoft(TextWriter& file, const TextFile& model);
// Opens the runner's own file for writing at its end, or makes it anew (DosOpenOwn:
// DosNotOwnFile where something else holds the name).
void TextAppend(TextWriter& file);
// The call behind TextWrite when the buffer cannot take the bytes; the error address is that of
// its caller.
void TextWriteCall(TextWriter& file, std::string_view bytes);
// Small writes go into the buffer inline. A write that overflows it fills it first, so that the
// kernel is handed whole buffers, and what is left is written straight from bytes when it would
// fill the buffer again.
inline void TextWrite(TextWriter& file, std::string_view bytes) {
  if (file.End + bytes.size() <= file.FastEnd) {
    std::memcpy(file.Buffer.get() + file.End, bytes.data(), bytes.size());
    file.End += bytes.size();
    return;
  }
  TextWriteCall(file, bytes);
}
// Writes out what waits.
void TextFlush(TextWriter& file);
// Writes out what waits and forces it to stable storage.
void TextSync(TextWriter& file);
// Writes out what waits and closes.
void TextClose(TextWriter& file);
// Closes without writing out what waits and without a failure: a file given up, whose room on
// the disk must be free again before anything else is written.
void TextAbandon(TextWriter& file);
// Writes out what is buffered and hands over the open handle, which the caller closes: the
// writer is closed from here on and keeps its buffer for the next file. The handle is handed
// over whether the write failed or not.
[[nodiscard]] DosHandle TextHandOver(TextWriter& file);
