#include "platform/text_file.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "platform/run_time.h"

bool IoChecking = true;

namespace {

// Buffers of closed files, kept for the next open: a run opens several files per area.
constexpr std::size_t kSpareBuffers = 4;
constexpr char kCtrlZ = 0x1A;
constexpr int kFileNotOpen = 103;
constexpr int kNotOpenForInput = 104;
constexpr int kNotOpenForOutput = 105;
// How far from its end an appended file is searched for an end-of-file mark.
constexpr std::int64_t kAppendTailBytes = 128;

int in_out_res = 0;
std::vector<TextBuffer> spare_buffers;

// A failure under checking is a run-time error at the caller's address; otherwise it is
// kept for IoResult.
void Fail(int code, const void* caller) {
  if (IoChecking) RtRunError(code, RtImageOffset(caller));
  in_out_res = code;
}

// Only a file whose lines all end in CR LF and wait in the buffer is written inline, and one
// that passes lines on only takes them into its run.
bool WritesInline(const TextFile& file) {
  return file.Mode == TextMode::Output && !file.Unbuffered && !file.FlushEachLine &&
         file.LineEnd == "\r\n";
}

void SetFastEnd(TextFile& file) {
  bool inline_copies = WritesInline(file) && file.Source == nullptr;
  file.FastEnd = inline_copies ? file.Buffer.size() : 0;
}

// A buffer with room for a whole read, from the spare ones where buffer has none.
void TakeSpareBuffer(TextBuffer& buffer) {
  if (buffer.capacity() < TextBufferSize + TextReadPad && !spare_buffers.empty()) {
    buffer.swap(spare_buffers.back());
    spare_buffers.pop_back();
  }
}

// Keeps buffer among the spare ones, while there is room for it there.
void KeepBuffer(TextBuffer& buffer) {
  if (buffer.capacity() >= TextBufferSize + TextReadPad && spare_buffers.size() < kSpareBuffers) {
    spare_buffers.push_back(std::move(buffer));
    buffer.clear();
  }
}

void Open(TextFile& file, DosHandle handle, TextMode mode) {
  file.Handle = handle;
  file.Mode = mode;
  TakeSpareBuffer(file.Buffer);
  // Writes stay whole pages: only a reader has the room past its bytes.
  file.Buffer.reserve(TextBufferSize + TextReadPad);
  file.Buffer.resize(mode == TextMode::Input ? TextBufferSize + TextReadPad : TextBufferSize);
  SetFastEnd(file);
  file.Pos = 0;
  file.End = 0;
  file.AtEnd = false;
  file.SkipLf = false;
  file.PassLine = false;
  file.LineGoesOn = false;
}

// Runs: the bytes of a reader's buffer that a writer passes on wait there, after the writer's
// own buffer, until something else is to be written after them or the reader needs the room.

// Whether at lies in [begin, end], for pointers that may belong to other memory.
bool Within(const char* at, const char* begin, const char* end) {
  std::less_equal<const char*> not_after;
  return not_after(begin, at) && not_after(at, end);
}

bool Within(const char* at, const TextBuffer& buffer) {
  return Within(at, buffer.data(), buffer.data() + buffer.size());
}

void ForgetRun(TextFile& file) {
  file.RunStart = nullptr;
  file.RunEnd = nullptr;
  file.RunRoom = 0;
  if (!file.RunHold.empty()) {
    KeepBuffer(file.RunHold);
    TextBuffer().swap(file.RunHold);  // not kept: let go of
  }
}

// The run that waits goes into file's own buffer, which grows for it when it must: the reader
// is about to fill or let go of the buffer the run is in, and a read is no place to write.
void TakeRunIn(TextFile& file) {
  std::size_t size = static_cast<std::size_t>(file.RunEnd - file.RunStart);
  if (file.End + size > file.Buffer.size()) file.Buffer.resize(file.End + size);
  std::memcpy(file.Buffer.data() + file.End, file.RunStart, size);
  file.End += size;
  ForgetRun(file);
}

bool RunIn(const TextFile& source, const TextBuffer& buffer) {
  const TextFile* sink = source.Sink;
  return sink != nullptr && sink->RunEnd != nullptr && Within(sink->RunStart, buffer);
}

// Before source's buffer is filled again.
void ReleaseRunIn(TextFile& source, const TextBuffer& buffer) {
  if (RunIn(source, buffer)) TakeRunIn(*source.Sink);
}

// When source lets go of its buffer: the sink keeps the buffer its run is in.
void HandOverRunIn(TextFile& source, TextBuffer& buffer) {
  if (!RunIn(source, buffer)) return;
  if (source.Sink->RunHold.empty()) {
    source.Sink->RunHold.swap(buffer);
  } else {
    TakeRunIn(*source.Sink);
  }
}

void Unlink(TextFile& file) {
  if (file.Sink != nullptr) {
    HandOverRunIn(file, file.Buffer);
    HandOverRunIn(file, file.Spare);
    file.Sink->Source = nullptr;
    file.Sink = nullptr;
    KeepBuffer(file.Spare);
  }
  if (file.Source != nullptr) {
    file.Source->Sink = nullptr;
    file.Source = nullptr;
    SetFastEnd(file);
  }
}

void MarkClosed(TextFile& file) {
  Unlink(file);
  ForgetRun(file);
  file.Mode = TextMode::Closed;
  file.FastEnd = 0;
  file.Handle = DosNoHandle;
  KeepBuffer(file.Buffer);
}

void CloseQuietly(TextFile& file) {
  if (file.Mode == TextMode::Closed) return;
  (void)DosClose(file.Handle);
  MarkClosed(file);
}

// Writes out what the buffer holds. The buffer is emptied even on failure, so that a
// failing device is not written the same bytes again.
bool Flush(TextFile& file, const void* address) {
  if (file.End == 0) return true;
  int code = DosWrite(file.Handle, file.Buffer.data(), file.End);
  file.End = 0;
  if (code != 0) {
    Fail(code, address);
    return false;
  }
  return true;
}

bool Put(TextFile& file, std::string_view text, const void* address) {
  if (file.End + text.size() > file.Buffer.size()) {
    if (!Flush(file, address)) return false;
    if (text.size() > file.Buffer.size()) {
      int code = DosWrite(file.Handle, text.data(), text.size());
      if (code != 0) Fail(code, address);
      return code == 0;
    }
  }
  std::memcpy(file.Buffer.data() + file.End, text.data(), text.size());
  file.End += text.size();
  return true;
}

// Puts the run that waits into the file, after what the buffer holds.
bool SettleRun(TextFile& file, const void* address) {
  if (file.RunEnd == nullptr) return true;
  std::size_t size = static_cast<std::size_t>(file.RunEnd - file.RunStart);
  if (size < TextDirectRun && file.End + size <= file.Buffer.size()) {
    TakeRunIn(file);
    return true;
  }
  const char* start = file.RunStart;
  TextBuffer held;  // the run's bytes stay where they are until written
  held.swap(file.RunHold);
  ForgetRun(file);
  bool written = Flush(file, address);
  if (written) {
    int code = DosWrite(file.Handle, start, size);
    if (code != 0) Fail(code, address);
    written = code == 0;
  }
  KeepBuffer(held);
  return written;
}

// Lets text, with the CR LF after it, wait in the source's buffer as a new run.
bool StartRun(TextFile& file, std::string_view text) {
  const TextFile* source = file.Source;
  if (source == nullptr || source->Mode != TextMode::Input) return false;
  const char* end = source->Buffer.data() + source->End;
  if (!Within(text.data(), source->Buffer.data(), end)) return false;
  std::size_t room = static_cast<std::size_t>(end - text.data());
  std::size_t length = text.size() + 2;
  if (length > room || text.data()[text.size()] != '\r' || text.data()[text.size() + 1] != '\n') {
    return false;
  }
  file.RunStart = text.data();
  file.RunEnd = text.data() + length;
  file.RunRoom = room - length;
  return true;
}

// Refills the read buffer; false at the end of the file or on a failure. A Ctrl-Z cuts the
// buffer short and ends the reading. An LF after the bytes held ends every search.
bool Fill(TextFile& file, const void* address) {
  file.Pos = 0;
  file.End = 0;
  // With a sink, the buffer read before stays as it was while this one is filled: the run
  // that waits in it is written from there when the sink next writes.
  if (file.Sink != nullptr) {
    ReleaseRunIn(file, file.Spare);
    file.Buffer.swap(file.Spare);
  }
  std::size_t got = 0;
  std::size_t room = file.Buffer.size() - TextReadPad;
  if (file.ReadLimit != 0) room = std::min(room, file.ReadLimit);
  int code = DosRead(file.Handle, file.Buffer.data(), room, got);
  if (code != 0) {
    // Not the end: a later read may work again.
    file.PassLine = true;
    Fail(code, address);
    return false;
  }
  if (got == 0) {
    file.AtEnd = true;
    return false;
  }
  const char* mark = static_cast<const char*>(std::memchr(file.Buffer.data(), kCtrlZ, got));
  if (mark != nullptr) {
    file.AtEnd = true;
    got = static_cast<std::size_t>(mark - file.Buffer.data());
  }
  file.End = got;
  // The searches read whole blocks past the sentinel: those bytes are set, never left as the
  // buffer came (its bytes are not cleared when it is made).
  file.Buffer[got] = '\n';
  std::memset(file.Buffer.data() + got + 1, 0, TextReadPad - 1);
  return got > 0;
}

// Makes the next byte available, passing over an LF that ends the previous line. False at
// the end of the file, a Ctrl-Z or a failure.
bool NextByteSlow(TextFile& file, const void* address) {
  for (;;) {
    if (file.AtEnd && file.Pos == file.End) return false;
    if (file.Pos == file.End && !Fill(file, address)) return false;
    if (file.PassLine) {
      std::size_t stop = TextFindLineEnd(file, file.Pos);
      file.Pos = stop;
      if (stop == file.End) continue;
      file.PassLine = false;
      file.SkipLf = file.Buffer[stop] == '\r';
      ++file.Pos;
      continue;
    }
    if (file.SkipLf) {
      file.SkipLf = false;
      if (file.Buffer[file.Pos] == '\n') {
        ++file.Pos;
        continue;
      }
    }
    return true;
  }
}

// Twice a line: the common case, a byte waiting in the buffer, takes no call.
inline bool NextByte(TextFile& file, const void* address) {
  return (file.Pos < file.End && !file.SkipLf) || NextByteSlow(file, address);
}

bool EofAt(TextFile& file, const void* address) {
  if (file.Mode != TextMode::Input) {
    Fail(file.Mode == TextMode::Closed ? kFileNotOpen : kNotOpenForInput, address);
    return true;
  }
  return !file.LineGoesOn && !NextByte(file, address);
}

// Passes over the line end at stop, a CR with the LF after it when that is at hand (else the
// next look passes over it).
void PassLineEnd(TextFile& file, std::size_t stop) {
  file.Pos = stop + 1;
  if (file.Buffer[stop] != '\r') return;
  if (file.Pos == file.End) {
    file.SkipLf = true;
  } else if (file.Buffer[file.Pos] == '\n') {
    ++file.Pos;
  }
}

void ReadViewAt(TextFile& file, std::string_view& line, const void* address) {
  line = std::string_view(file.Carry.data(), 0);
  bool goes_on = file.LineGoesOn;
  file.LineGoesOn = false;
  if (file.Mode != TextMode::Input) {
    Fail(file.Mode == TextMode::Closed ? kFileNotOpen : kNotOpenForInput, address);
    return;
  }
  if (!NextByte(file, address)) return;
  std::size_t stop = TextFindLineEnd(file, file.Pos);
  // A line that ends in the bytes held, more of a line that goes on, or a head held whole.
  if (stop < file.End || goes_on || stop - file.Pos > TextLineHead) {
    line = std::string_view(file.Buffer.data() + file.Pos, stop - file.Pos);
    if (stop < file.End) {
      PassLineEnd(file, stop);
    } else {
      file.Pos = stop;
      file.LineGoesOn = true;
    }
    return;
  }
  // The line goes on past the bytes held: it is gathered aside up to its end, or until the
  // head is there.
  file.Carry.assign(file.Buffer.data() + file.Pos, stop - file.Pos);
  file.Pos = stop;
  while (NextByte(file, address)) {
    stop = TextFindLineEnd(file, file.Pos);
    file.Carry.append(file.Buffer.data() + file.Pos, stop - file.Pos);
    if (stop < file.End) {
      PassLineEnd(file, stop);
      break;
    }
    file.Pos = stop;
    if (file.Carry.size() > TextLineHead) {
      file.LineGoesOn = true;
      break;
    }
  }
  line = file.Carry;
}

// Control lines and the like come whole: the pieces of a long line are put together.
void ReadLineAt(TextFile& file, std::string& line, const void* address) {
  std::string_view view;
  ReadViewAt(file, view, address);
  line.assign(view);
  while (file.LineGoesOn) {
    ReadViewAt(file, view, address);
    line.append(view);
  }
}

void ResetAt(TextFile& file, const void* address) {
  CloseQuietly(file);
  DosHandle handle = DosNoHandle;
  int code = DosOpenRead(file.Name, handle);
  if (code != 0) {
    Fail(code, address);
    return;
  }
  Open(file, handle, TextMode::Input);
}

}  // namespace

int IoResult() {
  int code = in_out_res;
  in_out_res = 0;
  return code;
}

void TextAssign(TextFile& file, const std::string& name) {
  CloseQuietly(file);
  file.Name = name;
}

[[gnu::noinline]] void TextReset(TextFile& file) {
  ResetAt(file, RT_CALLER());
}

[[gnu::noinline]] void TextRewrite(TextFile& file) {
  const void* address = RT_CALLER();
  CloseQuietly(file);
  DosHandle handle = DosNoHandle;
  int code = DosCreate(file.Name, handle);
  if (code != 0) {
    Fail(code, address);
    return;
  }
  Open(file, handle, TextMode::Output);
}

[[gnu::noinline]] void TextRewriteNew(TextFile& file, const TextFile& model) {
  const void* address = RT_CALLER();
  CloseQuietly(file);
  DosHandle handle = DosNoHandle;
  int code = DosCreateNew(file.Name, model.Handle, handle);
  if (code != 0) {
    Fail(code, address);
    return;
  }
  Open(file, handle, TextMode::Output);
}

[[gnu::noinline]] void TextAppend(TextFile& file) {
  const void* address = RT_CALLER();
  CloseQuietly(file);
  DosHandle handle = DosNoHandle;
  int code = DosOpenReadWrite(file.Name, handle);
  std::int64_t size = 0;
  if (code == 0) code = DosFileSize(handle, size);
  if (code == 0 && size > 0) {
    std::int64_t from = std::max<std::int64_t>(0, size - kAppendTailBytes);
    char tail[kAppendTailBytes];
    std::size_t got = 0;
    code = DosSeek(handle, from);
    if (code == 0) code = DosRead(handle, tail, static_cast<std::size_t>(size - from), got);
    if (code == 0) {
      const char* mark = static_cast<const char*>(std::memchr(tail, kCtrlZ, got));
      if (mark != nullptr) {
        size = from + (mark - tail);
        code = DosTruncate(handle, size);
      }
    }
  }
  if (code == 0) code = DosSeek(handle, size);
  if (code != 0) {
    if (handle != DosNoHandle) (void)DosClose(handle);
    Fail(code, address);
    return;
  }
  Open(file, handle, TextMode::Output);
}

[[gnu::noinline]] void TextReadLine(TextFile& file, std::string& line) {
  ReadLineAt(file, line, RT_CALLER());
}

[[gnu::noinline]] void TextReadLineCall(TextFile& file, std::string_view& line) {
  ReadViewAt(file, line, RT_CALLER());
}

[[gnu::noinline]] bool TextEofCall(TextFile& file) {
  return EofAt(file, RT_CALLER());
}

[[gnu::noinline]] void TextWrite(TextFile& file, std::string_view text) {
  const void* address = RT_CALLER();
  if (file.Mode != TextMode::Output) {
    Fail(file.Mode == TextMode::Closed ? kFileNotOpen : kNotOpenForOutput, address);
    return;
  }
  if (SettleRun(file, address) && Put(file, text, address) && file.Unbuffered) {
    Flush(file, address);
  }
}

[[gnu::noinline]] void TextWriteLineCall(TextFile& file, std::string_view text) {
  const void* address = RT_CALLER();
  if (file.Mode != TextMode::Output) {
    Fail(file.Mode == TextMode::Closed ? kFileNotOpen : kNotOpenForOutput, address);
    return;
  }
  if (!SettleRun(file, address) || StartRun(file, text)) return;
  if (!Put(file, text, address) || !Put(file, file.LineEnd, address)) return;
  if (file.Unbuffered || file.FlushEachLine) Flush(file, address);
}

[[gnu::noinline]] void TextWriteLineCall(TextFile& file, std::string_view head,
                                         std::string_view middle, std::string_view tail) {
  const void* address = RT_CALLER();
  if (file.Mode != TextMode::Output) {
    Fail(file.Mode == TextMode::Closed ? kFileNotOpen : kNotOpenForOutput, address);
    return;
  }
  // The head of a line read from the source goes on the run that waits; its tail may begin
  // the next one.
  if (head.data() == file.RunEnd && head.size() <= file.RunRoom) {
    file.RunEnd += head.size();
    file.RunRoom -= head.size();
    head = {};
  }
  if (!SettleRun(file, address) || (!head.empty() && !Put(file, head, address)) ||
      !Put(file, middle, address)) {
    return;
  }
  if (StartRun(file, tail)) return;
  if (!Put(file, tail, address) || !Put(file, file.LineEnd, address)) return;
  if (file.Unbuffered || file.FlushEachLine) Flush(file, address);
}

void TextPassRuns(TextFile& file, TextFile& source) {
  if (!WritesInline(file) || source.Mode != TextMode::Input) return;
  Unlink(file);
  Unlink(source);
  file.Source = &source;
  source.Sink = &file;
  SetFastEnd(file);
  TakeSpareBuffer(source.Spare);
  source.Spare.resize(TextBufferSize + TextReadPad);
}

[[gnu::noinline]] void TextSync(TextFile& file) {
  const void* address = RT_CALLER();
  if (file.Mode != TextMode::Output) {
    Fail(file.Mode == TextMode::Closed ? kFileNotOpen : kNotOpenForOutput, address);
    return;
  }
  if (!SettleRun(file, address) || !Flush(file, address)) return;
  int code = DosSync(file.Handle);
  if (code != 0) Fail(code, address);
}

[[gnu::noinline]] void TextClose(TextFile& file) {
  const void* address = RT_CALLER();
  if (file.Mode == TextMode::Closed) {
    Fail(kFileNotOpen, address);
    return;
  }
  bool flushed =
      file.Mode != TextMode::Output || (SettleRun(file, address) && Flush(file, address));
  // A console stream lets go of its standard handle but leaves it open, as DOS's run-time
  // did, so that the run-time support can still write its report there.
  int code = file.Name.empty() ? 0 : DosClose(file.Handle);
  MarkClosed(file);
  if (flushed && code != 0) Fail(code, address);
}

[[gnu::noinline]] void FileErase(const std::string& name) {
  const void* address = RT_CALLER();
  int code = DosDelete(name);
  if (code != 0) Fail(code, address);
}

[[gnu::noinline]] void FileRename(const std::string& from, const std::string& to) {
  const void* address = RT_CALLER();
  int code = DosRename(from, to);
  if (code != 0) Fail(code, address);
}

[[gnu::noinline]] bool FileLink(const std::string& from, const std::string& to) {
  const void* address = RT_CALLER();
  int code = DosLink(from, to);
  if (code == DosInvalidFunction) return false;
  if (code != 0) Fail(code, address);
  return true;
}

[[gnu::noinline]] void FileReplace(const std::string& from, const std::string& to) {
  const void* address = RT_CALLER();
  int code = DosReplace(from, to);
  if (code != 0) Fail(code, address);
}

[[gnu::noinline]] void FileSyncDir(const std::string& name) {
  const void* address = RT_CALLER();
  int code = DosSyncDir(name);
  if (code != 0) Fail(code, address);
}

[[gnu::noinline]] int TextResetSoft(TextFile& file) {
  const void* address = RT_CALLER();
  bool checking = IoChecking;
  IoChecking = false;
  (void)IoResult();
  ResetAt(file, address);
  IoChecking = checking;
  return IoResult();
}

void TextAbandon(TextFile& file) {
  file.End = 0;
  CloseQuietly(file);
}

[[gnu::noinline]] int TextRewriteNewSoft(TextFile& file, const TextFile& model) {
  bool checking = IoChecking;
  IoChecking = false;
  (void)IoResult();
  TextRewriteNew(file, model);
  IoChecking = checking;
  return IoResult();
}

[[gnu::noinline]] int TextReadLineSoft(TextFile& file, std::string& line) {
  const void* address = RT_CALLER();
  bool checking = IoChecking;
  IoChecking = false;
  (void)IoResult();
  ReadLineAt(file, line, address);
  IoChecking = checking;
  return IoResult();
}

[[gnu::noinline]] int TextReadLineSoft(TextFile& file, std::string_view& line) {
  const void* address = RT_CALLER();
  bool checking = IoChecking;
  IoChecking = false;
  (void)IoResult();
  ReadViewAt(file, line, address);
  IoChecking = checking;
  return IoResult();
}
