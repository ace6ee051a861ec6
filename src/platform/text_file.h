// Text files with automatic I/O checking. Under checking (the default) a failed operation
// becomes a run-time error at the caller's address; with checking off it only records the
// I/O result, which IoResult hands out once.
//
// Reading: a line ends at CR, CR LF or a bare LF; a Ctrl-Z ends the file; lines come whole,
// however long, or as views in pieces of bounded size. Writing: every line ends in the file's
// LineEnd (CR LF unless bound to the console); no Ctrl-Z is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dos.h"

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

enum class TextMode : std::uint8_t { Closed, Input, Output };

struct TextFile {
  std::string Name;
  // A file of an open area is opened and made there, under its last part Leaf; Name is then
  // the area's DOS directory and Leaf, for the lines the sysop reads.
  DosArea* Area = nullptr;
  std::string Leaf;
  DosHandle Handle = DosNoHandle;
  TextMode Mode = TextMode::Closed;
  std::string LineEnd = "\r\n";
  bool FlushEachLine = false;  // console output: flushed at every line end
  bool Unbuffered = false;     // standard error
  // Console output that a terminal shows: every byte written but the line end is shown as
  // `cat -v` does (VisibleControls), so that none of a file's bytes acts there.
  bool Terminal = false;
  bool Utf8 = false;  // that terminal's locale is UTF-8: printable UTF-8 is shown as it is
  // One buffer, made at the first open and kept from open to open. Its bytes are not cleared
  // when it is made, so that a run over short files never touches the whole of it.
  std::unique_ptr<char[]> Buffer;
  // Writes that fit below this go into the buffer inline; 0 where every write takes the call
  // (console and standard error, which flush as they go).
  std::size_t FastEnd = 0;
  std::size_t Pos = 0;  // next byte to read
  std::size_t End = 0;  // bytes held (reading) or waiting to be written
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

extern bool IoChecking;
// The I/O result of the last operation run with checking off; cleared by reading it.
[[nodiscard]] int IoResult();
// Whether an operation with checking off failed since the I/O result was last read.
[[nodiscard]] bool IoFailed();

void TextAssign(TextFile& file, const std::string& name);
void TextAssign(TextFile& file, DosArea& area, const std::string& leaf);
void TextReset(TextFile& file);    // open for reading
void TextRewrite(TextFile& file);  // create, or empty an existing file
// Creates file's name anew beside the open file model, with model's owner and mode (DosCreateNew).
void TextRewriteNew(TextFile& file, const TextFile& model);
// Opens the runner's own file for writing at the end, or makes it anew (DosOpenOwn:
// DosNotOwnFile where something else holds the name). When the last 128 bytes hold a Ctrl-Z,
// the file is first cut at the first one among them.
void TextAppend(TextFile& file);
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
// Small writes go into the buffer. A write that overflows it fills it first, so that the kernel
// is handed whole buffers, and what is left is written straight from text when it would fill
// the buffer again.
inline void TextWrite(TextFile& file, std::string_view text);
inline void TextWriteLine(TextFile& file, std::string_view text);
// A line written in three parts, one after the other, then its line end.
void TextWriteLine(TextFile& file, std::string_view head, std::string_view middle,
                   std::string_view tail);
// Writes out what is buffered and forces it to stable storage.
void TextSync(TextFile& file);
// Writes out what is buffered.
void TextFlush(TextFile& file);
// Reading: goes on from byte offset of the file, whatever was buffered.
void TextSeek(TextFile& file, std::int64_t offset);
// Writes out what is buffered and closes; a console stream (no name) keeps its handle open.
void TextClose(TextFile& file);
// Closes without writing out what is buffered and without a failure: a file given up, whose
// room on the disk must be free again before anything else is written.
void TextAbandon(TextFile& file);
// The steps on the names of an open area (DosAreaDelete and the rest).
void FileErase(DosArea& area, const std::string& leaf);
void FileRename(DosArea& area, const std::string& from, const std::string& to);
// Gives the file a second name; false, with nothing done, where the file system has no links.
[[nodiscard]] bool FileLink(DosArea& area, const std::string& from, const std::string& to);
// Renames from over to, replacing it in one step (DosAreaReplace).
void FileReplace(DosArea& area, const std::string& from, const std::string& to);
// Forces the area's entries to stable storage; a failure is reported on leaf's name.
void FileSyncDir(DosArea& area, const std::string& leaf);

// Writes out what is buffered and hands over the open handle, which the caller closes: the
// text file is closed from here on and keeps its buffer for the next file. The handle is
// handed over whether the write failed or not.
[[nodiscard]] DosHandle TextHandOver(TextFile& file);
// Steps on a handle handed over, checked as those on a text file are.
void FileStartWriteback(DosHandle handle);
void FileSync(DosHandle handle);
void FileClose(DosHandle handle);
// Forces everything written on the handle's file system to stable storage (DosSyncFileSystem);
// false, with nothing done, where such a sync is not known to cover it.
[[nodiscard]] bool FileSyncFileSystem(DosHandle handle);

// Soft forms for the steps the program tests itself: each runs with checking off and returns
// the I/O result.
[[nodiscard]] int TextResetSoft(TextFile& file);
[[nodiscard]] int TextReadLineSoft(TextFile& file, std::string& line);
[[nodiscard]] int TextReadLineSoft(TextFile& file, std::string_view& line);
[[nodiscard]] int TextRewriteNewSoft(TextFile& file, const TextFile& model);

// The calls behind TextEof and TextWrite when the buffer alone cannot answer; the error address
// is that of their caller.
[[nodiscard]] bool TextEofCall(TextFile& file);
void TextWriteCall(TextFile& file, std::string_view text);
void TextWriteLineCall(TextFile& file, std::string_view text);

// A test finds a byte waiting in the buffer, and a write room left in it, without a call.
inline bool TextEof(TextFile& file) {
  if (file.Mode == TextMode::Input && file.Pos < file.End && !file.SkipLf) return false;
  return TextEofCall(file);
}

inline void TextWrite(TextFile& file, std::string_view text) {
  if (file.End + text.size() <= file.FastEnd) {
    std::memcpy(file.Buffer.get() + file.End, text.data(), text.size());
    file.End += text.size();
    return;
  }
  TextWriteCall(file, text);
}

inline void TextWriteLine(TextFile& file, std::string_view text) {
  if (file.End + text.size() + 2 <= file.FastEnd) {
    char* to = file.Buffer.get() + file.End;
    std::memcpy(to, text.data(), text.size());
    to[text.size()] = '\r';
    to[text.size() + 1] = '\n';
    file.End += text.size() + 2;
    return;
  }
  TextWriteLineCall(file, text);
}
