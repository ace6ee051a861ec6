#include "errors/error_log.h"

#include "platform/text_file.h"
#include "text/text_ops.h"

namespace {

constexpr const char* kLogName = "QUANDEL.ERR";
constexpr const char* kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::size_t kMaxLineText = 255;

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
  TextFile log;
  TextAssign(log, kLogName);
  IoChecking = false;
  (void)IoResult();
  TextAppend(log);
  int code = IoResult();
  IoChecking = true;
  // A link, a FIFO, another's file or a second name of one, planted where others can write:
  // none is opened, and the report stays on standard error alone.
  if (code == DosNotOwnFile) return false;
  // Any other failure is tried once more under checking, so that it ends the run with its own
  // code instead of losing the report quietly.
  if (code != 0) TextAppend(log);
  TextWrite(log, DateStamp());
  TextWriteLine(log, ("  " + text).substr(0, kMaxLineText));
  TextClose(log);
  return true;
}
