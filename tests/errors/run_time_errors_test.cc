// The report of a run-time error: its title and message by code, as ExitHandler makes them.
#include "errors/run_time_errors.h"

#include <gtest/gtest.h>

#include "errors/end_capture.h"

namespace {

// Message leaves out the address, which the test adds to each row.
struct ReportCase {
  int Code;
  const char* Title;
  const char* Message;
};

// The rows stand on both sides of each change of title: 99 and 100, 149 and 150, 199 and 200, 255
// and 256, with 0 and the negative codes outside the DOS range.
constexpr ReportCase kReports[] = {
    {0, "RunTime Error 0", "Invalid Control-Break Interrupt"},
    {1, "DOS Error 1", "Invalid function number"},
    {2, "DOS Error 2", "File not found"},
    {5, "DOS Error 5", "File access denied"},
    {7, "DOS Error 7", "Unknown error"},  // not in the table
    {17, "DOS Error 17", "Cannot rename across drives"},
    {99, "DOS Error 99", "Unknown error"},
    {100, "I/O Error 100", "Disk read error"},
    {101, "I/O Error 101", "Disk write error"},
    {106, "I/O Error 106", "Invalid numeric format"},
    {149, "I/O Error 149", "Unknown error"},
    {150, "Critical Error 150", "Disk is write-protected"},
    {157, "Critical Error 157", "Unkown media type"},  // spelt as users have always seen it
    {199, "Critical Error 199", "Unknown error"},
    {200, "Program Error 200", "Division by zero"},
    {209, "Program Error 209", "Overlay file read error"},
    {210, "Program Error 210", "Unknown error"},
    {255, "Program Error 255", "Unknown error"},
    {256, "RunTime Error 256", "Unknown error"},
    {-1, "RunTime Error -1", "Unknown error"},
    {-32768, "RunTime Error -32768", "Unknown error"},  // the longest title, 20 characters
};

TEST(RunTimeErrorsTest, ARunTimeErrorIsReportedByCategoryCodeTextAndAddress) {
  for (const ReportCase& report : kReports) {
    SCOPED_TRACE(report.Code);
    std::string title = report.Title;
    // The address 0x000102A3 is shown as its high word, a colon and its low word, four hex digits
    // each.
    std::string message = std::string(report.Message) + " at 0001:02A3";
    std::string log = "05-Mar-1991  " + title + "\r\n05-Mar-1991  " + message + "\r\n";
    // Whatever code is reported, the process ends with 2. Quiet mode is on, yet title and message
    // must still reach standard error and the log.
    EXPECT_EXIT(
        {
          PrepareEnd();
          RunSettings.QuietMode = true;
          RtRunError(report.Code, 0x000102A3);
        },
        ::testing::ExitedWithCode(2),
        ::testing::Eq(EndCapture("", title + "\n" + message + "\n", &log)))
        << "code " << report.Code;
  }
}

TEST(RunTimeErrorsTest, EveryTitleAndMessageFitsItsString) {
  // The counter is an int, so that it can pass 32767 and end the loop.
  for (int code = -32768; code <= 32767; ++code) {
    ASSERT_LE((ErrorCategory(code) + " " + std::to_string(code)).size(), 20u) << code;
    // The address part takes 13 characters, which leaves 47 of the 60 for the text.
    ASSERT_LE(RunTimeErrorText(code).size() + std::string(" at 0000:0000").size(), 60u) << code;
  }
}

}  // namespace
