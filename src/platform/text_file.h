// Text files read with automatic I/O checking (io_result.h). The reader hands out blocks of
// bytes as they stand and takes back what was used; lines are framed above the file
// (listing/line_splitter.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dos.h"
#include "platform/io_result.h"

// Bytes read or written at a time: the kernel is handed blocks of this size. The fuzz build's
// are small, so that every input crosses buffer boundaries.
#if defined(QUANDEL_SMALL_BUFFERS)
inline constexpr std::size_t TextBufferSize = 256;
#else
inline constexpr std::size_t TextBufferSize = 1 << 17;
#endif

enum class TextMode : std::uint8_t { Closed, Input };

struct TextFile {
  std::string Name;
  // A file of an open area is opened there, under its last part Leaf; Name is then the area's
  // DOS directory and Leaf, for the lines the sysop reads.
  DosArea* Area = nullptr;
  std::string Leaf;
  DosHandle Handle = DosNoHandle;
  TextMode Mode = TextMode::Closed;
  // One buffer, made at the first open and kept from open to open. Its bytes are not cleared
  // when it is made, so that a run over short files never touches the whole of it.
  std::unique_ptr<char[]> Buffer;
  std::size_t Pos = 0;  // next byte to read
  std::size_t End = 0;  // bytes held
  bool AtEnd = false;   // the physical end was met
};

void TextAssign(TextFile& file, const std::string& name);
void TextAssign(TextFile& file, DosArea& area, const std::string& leaf);
void TextReset(TextFile& file);  // open for reading
// Reading by blocks: the bytes not yet taken move to the start of the buffer, one read of at
// most most bytes (0: all the room) fills the room after them, and bytes views them all until
// the next call on the file. False when no byte came: at the end of the file (AtEnd), or on a
// failure with checking off; a later call then reads again.
[[nodiscard]] bool TextReadBlock(TextFile& file, std::string_view& bytes, std::size_t most = 0);
// Marks the first count bytes of the block as taken.
inline void TextTake(TextFile& file, std::size_t count) {
  file.Pos += count;
}
// Reading: goes on from byte offset of the file, whatever was buffered.
void TextSeek(TextFile& file, std::int64_t offset);
void TextClose(TextFile& file);
// Closes without a failure.
void TextAbandon(TextFile& file);

// Soft forms for the steps the program tests itself: each runs with checking off and returns
// the I/O result.
[[nodiscard]] int TextResetSoft(TextFile& file);
