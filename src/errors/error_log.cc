#include "errors/error_log.h"

// Stand-ins until the error log is built.
std::string DateStampOf(const DosDate&) {
  return std::string();
}
std::string DateStamp() {
  return DateStampOf(DosGetDate());
}
void LogError(const std::string&) {}
