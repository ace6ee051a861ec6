/*
 * Turns a run-time error number into a category, chosen by range, and a message, looked up in a
 * table. The two work independently, so a code without a table entry still gets its range's
 * category: 13 gives "DOS Error" and "Unknown error".
 */
#include "errors/run_time_errors.h"

#include <cstdint>

namespace {

struct ErrorText {
  std::int16_t Code;
  const char* Text;
};

// The texts stand as users have always seen them, the misspelt 157 included.
constexpr ErrorText kRunTimeErrorTable[] = {
    {0, "Invalid Control-Break Interrupt"},
    {1, "Invalid function number"},
    {2, "File not found"},
    {3, "Path not found"},
    {4, "Too many open files"},
    {5, "File access denied"},
    {6, "Invalid file handle"},
    {12, "Invalid file access code"},
    {15, "Invalid drive number"},
    {16, "Cannot remove current directory"},
    {17, "Cannot rename across drives"},
    {100, "Disk read error"},
    {101, "Disk write error"},
    {102, "File not assigned"},
    {103, "File not open"},
    {104, "File not open for input"},
    {105, "File not open for output"},
    {106, "Invalid numeric format"},
    {150, "Disk is write-protected"},
    {151, "Unknown unit"},
    {152, "Drive not ready"},
    {153, "Unknown command"},
    {154, "CRC error in data"},
    {155, "Bad drive request structure length"},
    {156, "Disk seek error"},
    {157, "Unkown media type"},
    {158, "Sector not found"},
    {159, "Printer out of paper"},
    {160, "Device write fault"},
    {161, "Device read fault"},
    {162, "Hardware failure"},
    {200, "Division by zero"},
    {201, "Range check error"},
    {202, "Stack overflow error"},
    {203, "Heap overflow error"},
    {204, "Invalid pointer operation"},
    {205, "Floating point overflow"},
    {206, "Floating point underflow"},
    {207, "Invalid floating point operation"},
    {208, "Overlay manager not installed"},
    {209, "Overlay file read error"},
};

}  // namespace

// The ranges join without a gap from 1 to 255. Zero, negative codes and those above 255 reach the
// last return, so 0 is a "RunTime Error" although the table has a text for it.
std::string ErrorCategory(int code) {
  if (code >= 1 && code <= 99) return "DOS Error";
  if (code >= 100 && code <= 149) return "I/O Error";
  if (code >= 150 && code <= 199) return "Critical Error";
  if (code >= 200 && code <= 255) return "Program Error";
  return "RunTime Error";
}

// Searches from the top and returns the first match, so entries need no order and gaps no filler,
// but a second entry for the same code would never be reached.
std::string RunTimeErrorText(int code) {
  for (const ErrorText& entry : kRunTimeErrorTable) {
    // Code widens to int here, so 65538 does not wrap round to match 2.
    if (entry.Code == code) return entry.Text;
  }
  return "Unknown error";
}
