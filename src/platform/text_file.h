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
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/dos.h"

// Bytes read or written at a time. Larger buffers cost more in cache misses than they save in
// system calls. The fuzz build's are small, so that every input crosses buffer boundaries.
#if defined(QUANDEL_SMALL_BUFFERS)
inline constexpr std::size_t TextBufferSize = 256;
#else
inline constexpr std::size_t TextBufferSize = 1 << 17;
#endif
// Room past the bytes read: an LF stands there as a sentinel, and the search for line ends
// reads whole blocks of 128 bytes.
inline constexpr std::size_t TextReadPad = 128;
// Runs of lines passed on this long are written straight from the reader's buffer; shorter
// ones are copied into the writer's.
inline constexpr std::size_t TextDirectRun = TextBufferSize / 8;
// A line read as a view that has not ended within this many bytes comes in pieces, so that no
// line is ever held whole: the first piece holds more than this, the next ones the rest.
#if defined(QUANDEL_SMALL_BUFFERS)
inline constexpr std::size_t TextLineHead = 64;
#else
inline constexpr std::size_t TextLineHead = 1 << 16;
#endif

// Buffers start on a page: the host copies into and out of aligned memory much faster. Their
// bytes are not cleared when they are made: a page of a buffer is only touched when it is
// filled, so that a run over short files never faults in the whole of one.
template <typename T>
struct PageAligned {
  using value_type = T;
  static constexpr std::align_val_t kAlignment{4096};
  PageAligned() = default;
  template <typename U>
  PageAligned(const PageAligned<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), kAlignment)); }
  void deallocate(T* p, std::size_t) { ::operator delete(p, kAlignment); }
  template <typename U>
  void construct(U* p) {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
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
  bool Terminal = false;       // console output that a terminal shows (ConsoleWriteLine)
  // The inline writes may fill the buffer up to here; 0 where every write takes the call, and
  // while a run waits (what follows it must not go before it).
  std::size_t FastEnd = 0;
  TextBuffer Buffer;
  std::size_t Pos = 0;  // next byte to read
  std::size_t End = 0;  // bytes held (reading) or waiting to be written
  bool AtEnd = false;   // the physical end or a Ctrl-Z was met
  bool SkipLf = false;  // the last line ended at a CR: an LF that follows belongs to it
  // A read failed inside a line: the next read that works passes over the rest of it, so
  // that no tail of a broken line comes out as a line of its own.
  bool PassLine = false;
  std::string Carry;  // a line that a refill of the buffer cut in two, or a long line's head
  // The last view handed out is a piece of a line that goes on: the next read hands out more
  // of it. Only ever set with the buffer used up (Pos == End).
  bool LineGoesOn = false;
  // Reading: the most bytes one refill asks for; 0 for as many as the buffer holds. Kept from
  // open to open, for a reader that only looks at the start of its file.
  std::size_t ReadLimit = 0;
  // Passing lines on (TextPassRuns): a writer's lines that were read from its Source and end
  // there in CR LF wait in the source's buffer, in one run that follows Buffer[0, End) in the
  // file, and are written from there.
  TextFile* Source = nullptr;  // a writer's: the reader whose lines it passes on
  TextFile* Sink = nullptr;    // a reader's: the writer that may hold a run of its bytes
  const char* RunStart = nullptr;
  const char* RunEnd = nullptr;  // nullptr while no run waits
  std::size_t RunRoom = 0;       // bytes the source read past RunEnd
  TextBuffer Spare;              // a reader's with a sink: the buffer read before this one
  TextBuffer RunHold;            // a writer's: the buffer its run is in, once the reader let go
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
// The same, without a copy: line views the file's buffer until the next call on the file. A
// line that does not end within TextLineHead bytes may come in pieces: the first holds more
// than TextLineHead bytes, each next one what a refill holds of the rest, and LineGoesOn says
// after each whether the next read goes on with the same line (the last piece may be empty).
// A failed read ends the line.
inline void TextReadLine(TextFile& file, std::string_view& line);
// True at the physical end or at a Ctrl-Z; false while a line goes on. A failed read is a
// failure of the test; a later call reads again, past the rest of a line that a failed read
// broke.
[[nodiscard]] inline bool TextEof(TextFile& file);
void TextWrite(TextFile& file, std::string_view text);
inline void TextWriteLine(TextFile& file, std::string_view text);
// A line written in three parts, one after the other, then its line end.
inline void TextWriteLine(TextFile& file, std::string_view head, std::string_view middle,
                          std::string_view tail);
// Lets file pass lines read from source on without copying them: a line written whole (or
// the head and tail of one written in parts) that stands in source's buffer as read, after the
// bytes that wait and followed by CR LF, is written from that buffer, many lines at a time.
// Does nothing unless file is buffered output with CR LF line ends and source is open for
// reading. Closing either file ends it.
void TextPassRuns(TextFile& file, TextFile& source);
// Writes out what is buffered and forces it to stable storage.
void TextSync(TextFile& file);
// Writes out what is buffered and closes; a console stream (no name) keeps its handle open.
void TextClose(TextFile& file);
// Closes without writing out what is buffered and without a failure: a file given up, whose
// room on the disk must be free again before anything else is written.
void TextAbandon(TextFile& file);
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
[[nodiscard]] int TextReadLineSoft(TextFile& file, std::string_view& line);
[[nodiscard]] int TextRewriteNewSoft(TextFile& file, const TextFile& model);

// The calls behind TextEof, TextReadLine and TextWriteLine when the buffer alone cannot
// answer; the error address is that of their caller.
[[nodiscard]] bool TextEofCall(TextFile& file);
void TextReadLineCall(TextFile& file, std::string_view& line);
void TextWriteLineCall(TextFile& file, std::string_view text);
void TextWriteLineCall(TextFile& file, std::string_view head, std::string_view middle,
                       std::string_view tail);

// The offset of the first CR or LF in file's buffer from from on: End when the bytes held have
// none. One scan finds either, 128 bytes at a time where the host has the instructions for it:
// nearly every line of a listing ends within that, so that the test of whether it does is one
// the processor guesses right.
inline std::size_t TextFindLineEnd(const TextFile& file, std::size_t from) {
  const char* data = file.Buffer.data();
  const char* at = data + from;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  auto ends = [&](int offset) {
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + offset));
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf)))));
  };
  for (;; at += 128) {
    std::uint64_t low = ends(0) | ends(16) << 16 | ends(32) << 32 | ends(48) << 48;
    std::uint64_t high = ends(64) | ends(80) << 16 | ends(96) << 32 | ends(112) << 48;
    if ((low | high) != 0) {
      // Picked without a branch: whether a line ends in its first 64 bytes is anyone's guess.
      std::size_t in_high = low == 0;
      std::uint64_t word = in_high ? high : low;
      return static_cast<std::size_t>(at - data) + (in_high << 6) + __builtin_ctzll(word);
    }
  }
#else
  while (*at != '\r' && *at != '\n') ++at;
  return static_cast<std::size_t>(at - data);
#endif
}

// Most tests find a byte waiting in the buffer, most lines end in it before its last byte,
// and most fit the room left in the buffer written: those take no call. A line that goes on
// has used the buffer up, so that its next piece always takes the call.
inline bool TextEof(TextFile& file) {
  if (file.Mode == TextMode::Input && file.Pos < file.End && !file.SkipLf) return false;
  return TextEofCall(file);
}

inline void TextReadLine(TextFile& file, std::string_view& line) {
  if (file.Mode == TextMode::Input && file.Pos < file.End && !file.SkipLf) {
    const char* data = file.Buffer.data();
    std::size_t stop = TextFindLineEnd(file, file.Pos);
    if (stop + 1 < file.End) {
      line = std::string_view(data + file.Pos, stop - file.Pos);
      file.Pos = stop + (data[stop] == '\r' && data[stop + 1] == '\n' ? 2 : 1);
      return;
    }
  }
  TextReadLineCall(file, line);
}

inline void TextWriteLine(TextFile& file, std::string_view text) {
  std::size_t length = text.size() + 2;
  // The next line of the source, as read there, joins the run that waits. Told apart by
  // address alone; the run's room says that the source's bytes go on past the line's, so the
  // CR LF looked at is the source's.
  const char* run_end = file.RunEnd;
  if (reinterpret_cast<std::uintptr_t>(text.data()) == reinterpret_cast<std::uintptr_t>(run_end) &&
      length <= file.RunRoom && run_end[text.size()] == '\r' && run_end[text.size() + 1] == '\n') {
    file.RunEnd += length;
    file.RunRoom -= length;
    return;
  }
  if (file.End + length <= file.FastEnd) {
    char* to = file.Buffer.data() + file.End;
    std::memcpy(to, text.data(), text.size());
    to[text.size()] = '\r';
    to[text.size() + 1] = '\n';
    file.End += length;
    return;
  }
  TextWriteLineCall(file, text);
}

inline void TextWriteLine(TextFile& file, std::string_view head, std::string_view middle,
                          std::string_view tail) {
  // A line read from the source, after the run that waits: its head ends that run, which goes
  // into the buffer with the middle after it, and its tail, with the CR LF after it there,
  // begins the next run. Told apart by address, as a whole line is.
  const char* run_end = file.RunEnd;
  std::uintptr_t head_at = reinterpret_cast<std::uintptr_t>(head.data());
  std::uintptr_t tail_at = reinterpret_cast<std::uintptr_t>(tail.data());
  if (head_at == reinterpret_cast<std::uintptr_t>(run_end) && tail_at >= head_at + head.size() &&
      tail_at - head_at + tail.size() + 2 <= file.RunRoom) {
    const char* tail_end = run_end + (tail_at - head_at) + tail.size();
    std::size_t run = static_cast<std::size_t>(run_end - file.RunStart) + head.size();
    if (tail_end[0] == '\r' && tail_end[1] == '\n' && run < TextDirectRun &&
        file.End + run + middle.size() <= file.Buffer.size()) {
      char* to = file.Buffer.data() + file.End;
      std::memcpy(to, file.RunStart, run);
      std::memcpy(to + run, middle.data(), middle.size());
      file.End += run + middle.size();
      file.RunStart = tail_end - tail.size();
      file.RunEnd = tail_end + 2;
      file.RunRoom -= static_cast<std::size_t>(file.RunEnd - run_end);
      return;
    }
  }
  std::size_t length = head.size() + middle.size() + tail.size() + 2;
  if (file.End + length <= file.FastEnd) {
    char* to = file.Buffer.data() + file.End;
    std::memcpy(to, head.data(), head.size());
    to += head.size();
    std::memcpy(to, middle.data(), middle.size());
    to += middle.size();
    std::memcpy(to, tail.data(), tail.size());
    to[tail.size()] = '\r';
    to[tail.size() + 1] = '\n';
    file.End += length;
    return;
  }
  TextWriteLineCall(file, head, middle, tail);
}
