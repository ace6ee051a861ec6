// Text files read with automatic I/O checking (io_result.h): a line ends at CR, CR LF or a bare
// LF; a Ctrl-Z ends the file; lines come whole, however long, or as views in pieces of bounded
// size.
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
// Room past a reader's bytes, set to zero: a reader of whole 64-byte blocks may read into it.
inline constexpr std::size_t TextReadPad = 64;
// A line read as a view that has not ended within this many bytes comes in pieces, so that no
// line is ever held whole: the first piece holds more than this, the next ones the rest.
#if defined(QUANDEL_SMALL_BUFFERS)
inline constexpr std::size_t TextLineHead = 64;
#else
inline constexpr std::size_t TextLineHead = 1 << 16;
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
  bool AtEnd = false;   // the physical end or a Ctrl-Z was met
  bool SkipLf = false;  // the last line ended at a CR: an LF that follows belongs to it
  // A read failed inside a line: the next read that works passes over the rest of it, so
  // that no tail of a broken line comes out as a line of its own.
  bool PassLine = false;
  // The last view handed out is a piece of a line that goes on: the next read hands out more
  // of it. Only ever set with the buffer used up (Pos == End).
  bool LineGoesOn = false;
  // Reading: the most bytes one refill asks for; 0 for as many as the buffer holds. Kept from
  // open to open, for a reader that only looks at the start of its file.
  std::size_t ReadLimit = 0;
  // Reading: a Ctrl-Z is a byte like any other, for a reader that must see the whole file.
  bool KeepCtrlZ = false;
};

void TextAssign(TextFile& file, const std::string& name);
void TextAssign(TextFile& file, DosArea& area, const std::string& leaf);
void TextReset(TextFile& file);  // open for reading
void TextReadLine(TextFile& file, std::string& line);
// The same, without a copy: line views the file's buffer until the next call on the file. A
// line that does not end within TextLineHead bytes may come in pieces: the first holds more
// than TextLineHead bytes, each next one what a refill holds of the rest, and LineGoesOn says
// after each whether the next read goes on with the same line (the last piece may be empty).
// A failed read ends the line.
void TextReadLine(TextFile& file, std::string_view& line);
// True at the physical end or at a Ctrl-Z; false while a line goes on. A failed read is a
// failure of the test; a later call reads again, past the rest of a line that a failed read
// broke.
[[nodiscard]] inline bool TextEof(TextFile& file);
// Reading by blocks, for a reader that finds its own line ends: the bytes not yet taken move
// to the start of the buffer, one read fills the room after them, and bytes views them all
// (up to the first Ctrl-Z) until the next call on the file, with TextReadPad zero bytes after
// them. False when no byte came: at the end of the file, or on a failure with checking off.
// Not to be mixed with reading lines.
[[nodiscard]] bool TextReadBlock(TextFile& file, std::string_view& bytes);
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
[[nodiscard]] int TextReadLineSoft(TextFile& file, std::string& line);
[[nodiscard]] int TextReadLineSoft(TextFile& file, std::string_view& line);

// The call behind TextEof when the buffer alone cannot answer; the error address is that of its
// caller.
[[nodiscard]] bool TextEofCall(TextFile& file);

// A test finds a byte waiting in the buffer without a call.
inline bool TextEof(TextFile& file) {
  if (file.Mode == TextMode::Input && file.Pos < file.End && !file.SkipLf) return false;
  return TextEofCall(file);
}
