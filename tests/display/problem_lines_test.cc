#include "display/problem_lines.h"

#include <gtest/gtest.h>

#include "display/screen.h"
#include "display/status_window.h"
#include "display/window.h"
#include "errors/end_capture.h"

namespace {

class ProblemLinesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeReset();
    FakeTerminalReset();
    InitProblemLines();
    IoChecking = true;
    (void)BindStdHandle(StdErr, 2);
    RunSettings = RunSettingsRec{};
    RunSettings.PopUpMode = true;
    ScreenInit(80, 25);
    WindowUp = false;
  }
  void TearDown() override {
    while (Window* window = WinRemoveTop()) WinFree(window);
    WindowUp = false;
  }
  static void OpenWindow(bool on_terminal) {
    FakeTermHeadless = !on_terminal;
    OpenStatusWindow();
  }
  static std::string Newest() {
    std::string text = ScreenRowText(WinTop + 12, WinLeft + 2, WinLeft + 56);
    return text.erase(text.find_last_not_of(' ') + 1);
  }
};

TEST_F(ProblemLinesTest, HeadlessTheyGoToStandardErrorAtOnce) {
  OpenWindow(false);
  ShowProblem("AREA\\FILES.BBS not found");
  EXPECT_EQ(Newest(), "AREA\\FILES.BBS not found") << "shown as well";
  EXPECT_EQ(FakeStdErr, "AREA\\FILES.BBS not found\n");
  ShowAreaAtWork("Processing B\\FILES.BBS");
  EXPECT_EQ(FakeStdErr, "AREA\\FILES.BBS not found\n") << "work is no problem";
  WriteGatheredProblems();
  EXPECT_EQ(FakeStdErr, "AREA\\FILES.BBS not found\n") << "nothing was gathered";
}

TEST_F(ProblemLinesTest, OnATerminalTheyWaitForTheWindowToComeOff) {
  OpenWindow(true);
  ShowProblem("A\\FILES.BBS not found");
  ShowProblem("B\\FILES.BBS not found");
  EXPECT_EQ(Newest(), "B\\FILES.BBS not found");
  EXPECT_EQ(FakeStdErr, "") << "the alternate screen would swallow them";
  WriteGatheredProblems();
  EXPECT_EQ(FakeStdErr, "A\\FILES.BBS not found\nB\\FILES.BBS not found\n");
  WriteGatheredProblems();
  EXPECT_EQ(FakeStdErr, "A\\FILES.BBS not found\nB\\FILES.BBS not found\n") << "written once";
}

TEST_F(ProblemLinesTest, AReportGetsTheGatheredLinesThenTheAreaAtWork) {
  struct Case {
    const char* label;
    bool end_work;
    const char* err;
  } cases[] = {
      {"area at work", false, "A\\FILES.BBS not found\nProcessing B\\FILES.BBS\n"},
      {"area done", true, "A\\FILES.BBS not found\n"},
  };
  for (const Case& c : cases) {
    SetUp();
    OpenWindow(true);
    ShowProblem("A\\FILES.BBS not found");
    ShowAreaAtWork("Processing B\\FILES.BBS");
    if (c.end_work) EndAreaAtWork();
    WriteProblemsBeforeReport();
    EXPECT_EQ(FakeStdErr, c.err) << c.label;
    TearDown();
  }
}

TEST(ProblemLinesEndTest, AFatalEndNamesTheAreaAtWorkBeforeItsReport) {
  std::string log = "05-Mar-1991  I/O Error 101\r\n05-Mar-1991  Disk write error at SSSS:OOOO\r\n";
  EXPECT_EXIT(
      {
        PrepareEnd();
        InitProblemLines();
        FakeTermHeadless = false;
        OpenStatusWindow();
        ShowProblem("A\\FILES.BBS not found");
        ShowAreaAtWork("Processing B\\FILES.BBS");
        FakeFailOn("write", "B\\FILES.BBS", DosWriteFault);
        TextFile listing;
        TextAssign(listing, "B\\FILES.BBS");
        TextRewrite(listing);
        TextWriteLine(listing, "X");
        TextClose(listing);
      },
      ::testing::ExitedWithCode(2),
      WithAnyAddress(EndCapture("",
                                "A\\FILES.BBS not found\nProcessing B\\FILES.BBS\n"
                                "I/O Error 101\nDisk write error at SSSS:OOOO\n",
                                &log)));
}

}  // namespace
