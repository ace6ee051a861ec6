// The error log QUANDEL.ERR: dated lines appended at every fatal end.
#pragma once

#include <string>

#include "platform/dos.h"

// Day, month name and year: 05-Mar-1991; "XXX" for a month outside 1 to 12.
std::string DateStampOf(const DosDate& date);
std::string DateStamp();
// Appends the date stamp, two blanks and text as one line. Failures are run-time errors, but
// for a log that is a link the host does not follow: nothing is written then.
void LogError(const std::string& text);
