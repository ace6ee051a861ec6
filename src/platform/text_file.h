// Text files with automatic I/O checking. Under checking (the default) a failed operation
// becomes a run-time error at the caller's address; with checking off it only records the
// I/O result, which IoResult hands out once.
//
// Reading hands out blocks of bytes as they stand; lines are framed above the file
// (listing/line_splitter.h). Writing: every line ends in the file's LineEnd (CR LF unless bound
// to the console); no Ctrl-Z is written.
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
  bool AtEnd = false;   // the physical end was met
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
// Reading by blocks: the bytes not yet taken move to the start of the buffer, one read of at
// most most bytes (0: all the room) fills the room after them, and bytes views them all until
// the next call on the file. False when no byte came: at the end of the file (AtEnd), or on a
// failure with checking off; a later call then reads again.
[[nodiscard]] bool TextReadBlock(TextFile& file, std::string_view& bytes, std::size_t most = 0);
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

// Soft forms for the steps the program tests itself: each runs with checking off and returns
// the I/O result.
[[nodiscard]] int TextResetSoft(TextFile& file);
[[nodiscard]] int TextRewriteNewSoft(TextFile& file, const TextFile& model);

// The calls behind TextWrite when the buffer alone cannot answer; the error address is that of
// their caller.
void TextWriteCall(TextFile& file, std::string_view text);
void TextWriteLineCall(TextFile& file, std::string_view text);

// A write finds room left in the buffer without a call.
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
