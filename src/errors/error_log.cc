#include "errors/error_log.h"

#include <algorithm>
#include <cstring>

#include "platform/io_result.h"
#include "platform/run_time.h"
#include "platform/text_writer.h"
#include "text/text_ops.h"

namespace {

constexpr const char* kLogName = "QUANDEL.ERR";
constexpr const char* kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::size_t kMaxLineText = 255;
constexpr char kCtrlZ = 0x1A;
// How far from its end the log is searched for an end-of-file mark.
constexpr std::int64_t kTailBytes = 128;

// Cuts the open file at the first Ctrl-Z of its last kTailBytes, which a DOS editor may have
// left, so that the lines added after it are not hidden behind it; the file position is left
// at the end.
int CutAtEndMark(DosHandle handle) {
  std::int64_t size = 0;
  if (int code = DosFileSize(handle, size); code != 0 || size == 0) return code;
  std::int64_t from = std::max<std::int64_t>(0, size - kTailBytes);
  char tail[kTailBytes];
  std::size_t got = 0;
  int code = DosSeek(handle, from);
  if (code == 0) code = DosRead(handle, tail, static_cast<std::size_t>(size - from), got);
  const char* mark = static_cast<const char*>(std::memchr(tail, kCtrlZ, got));
  if (code != 0 || mark == nullptr) return code;
  size = from + (mark - tail);
  code = DosTruncate(handle, size);
  return code != 0 ? code : DosSeek(handle, size);
}

// Opens the log at its end, cut at its end mark; a failure is the run-time error at the
// caller's address.
[[gnu::noinline]] void OpenLog(TextWriter& log) {
  const void* address = RT_CALLER();
  TextAppend(log);
  if (log.Handle != DosNoHandle) IoCheck(CutAtEndMark(log.Handle), address);
}

}  // namespace

std::string DateStampOf(const DosDate& date) {
  std::string year = PadLeft(IntToText(date.Year), '0', 2).substr(0, 4);
  std::string day = PadLeft(IntToText(date.Day), '0', 2);
  std::string month = date.Month >= 1 && date.Month <= 12 ? kMonthNames[date.Month - 1] : "XXX";
  return day + "-" + month + "-" + year;
}

std::string DateStamp() {
  return DateStampOf(DosGetDate());
}

bool LogError(const std::string& text) {
  TextWriter log;
  TextAssign(log, kLogName);
  int code = IoSoft([&] { OpenLog(log); });
  // A link, a FIFO, another's file or a second name of one, planted where others can write:
  // none is opened, and the report stays on standard error alone.
  if (code == DosNotOwnFile) return false;
  // Any other failure is tried once more under checking, so that it ends the run with its own
  // code instead of losing the report quietly.
  if (code != 0) OpenLog(log);
  TextWrite(log, DateStamp());
  TextWrite(log, ("  " + text).substr(0, kMaxLineText));
  TextWrite(log, "\r\n");
  TextClose(log);
  return true;
}
