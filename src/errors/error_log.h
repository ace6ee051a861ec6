// The error log QUANDEL.ERR: dated lines appended at every fatal end.
#pragma once

#include <string>

#include "platform/dos.h"

// Day, month name and year: 05-Mar-1991; "XXX" for a month outside 1 to 12.
std::string DateStampOf(const DosDate& date);
std::string DateStamp();
// Appends the date stamp, two blanks and text as one line; true when written. Only the
// runner's own log is written (DosOpenOwn): false, with nothing written, where something else
// holds its name. Other failures are run-time errors.
[[nodiscard]] bool LogError(const std::string& text);
// The line that says a report went to standard error alone.
inline constexpr const char* LogNotOwnLine =
    "QUANDEL.ERR is not the runner's own file: the report is not logged";
