// Text files with automatic I/O checking. Under checking (the default) a failed operation
// becomes a run-time error at the caller's address; with checking off it only records the
// I/O result, which IoResult hands out once.
//
// Reading: a line ends at CR, CR LF or a bare LF; a Ctrl-Z ends the file; lines come whole,
// however long. Writing: every line ends in the file's LineEnd (CR LF unless bound to the
// console); no Ctrl-Z is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"

// Bytes read or written at a time. Larger buffers cost more in cache misses than they save in
// system calls.
inline constexpr std::size_t TextBufferSize = 1 << 17;

// Buffers start on a page: the host copies into and out of aligned memory much faster.
template <typename T>
struct PageAligned {
  using value_type = T;
  static constexpr std::align_val_t kAlignment{4096};
  PageAligned() = default;
  template <typename U>
  PageAligned(const PageAligned<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), kAlignment)); }
  void deallocate(T* p, std::size_t) { ::operator delete(p, kAlignment); }
  friend bool operator==(const PageAligned&, const PageAligned&) { return true; }
};
using TextBuffer = std::vector<char, PageAligned<char>>;

enum class TextMode : std::uint8_t { Closed, Input, Output };

struct TextFile {
  std::string Name;
  DosHandle Handle = DosNoHandle;
  TextMode Mode = TextMode::Closed;
  std::string LineEnd = "\r\n";
  bool FlushEachLine = false;  // console output: flushed at every line end
  bool Unbuffered = false;     // standard error
  TextBuffer Buffer;
  std::size_t Pos = 0;  // next byte to read
  std::size_t End = 0;  // bytes held (reading) or waiting to be written
  bool AtEnd = false;   // the physical end or a Ctrl-Z was met
  bool SkipLf = false;  // the last line ended at a CR: an LF that follows belongs to it
  // A read failed inside a line: the next read that works passes over the rest of it, so
  // that no tail of a broken line comes out as a line of its own.
  bool PassLine = false;
  // The reader's finds in Buffer: the next CR (End: none), and the next LF before it (NextCr:
  // none), so that a file without CRs is not searched to the buffer's end for every line.
  std::size_t NextCr = 0;
  std::size_t NextLf = 0;
};

extern bool IoChecking;
// The I/O result of the last operation run with checking off; cleared by reading it.
[[nodiscard]] int IoResult();

void TextAssign(TextFile& file, const std::string& name);
void TextReset(TextFile& file);    // open for reading
void TextRewrite(TextFile& file);  // create, or empty an existing file
// Creates file's name anew beside the open file model, with model's owner and mode (DosCreateNew).
void TextRewriteNew(TextFile& file, const TextFile& model);
// Opens for writing at the end. When the last 128 bytes hold a Ctrl-Z, the file is first cut
// at the first one among them.
void TextAppend(TextFile& file);
void TextReadLine(TextFile& file, std::string& line);
// True at the physical end or at a Ctrl-Z. A failed read is a failure of the test; a later
// call reads again, past the rest of a line that a failed read broke.
[[nodiscard]] bool TextEof(TextFile& file);
void TextWrite(TextFile& file, std::string_view text);
void TextWriteLine(TextFile& file, std::string_view text);
// Writes out what is buffered and forces it to stable storage.
void TextSync(TextFile& file);
// Writes out what is buffered and closes; a console stream (no name) keeps its handle open.
void TextClose(TextFile& file);
void FileErase(const std::string& name);
void FileRename(const std::string& from, const std::string& to);
// Gives the file a second name; false, with nothing done, where the file system has no links.
[[nodiscard]] bool FileLink(const std::string& from, const std::string& to);
// Renames from over to, replacing it in one step (DosReplace).
void FileReplace(const std::string& from, const std::string& to);
// Forces the directory entries around name to stable storage.
void FileSyncDir(const std::string& name);

// Soft forms for the steps the program tests itself: each runs with checking off and returns
// the I/O result.
[[nodiscard]] int TextResetSoft(TextFile& file);
[[nodiscard]] int TextReadLineSoft(TextFile& file, std::string& line);
