// The ends of a run: what reaches the console and the error log, the exit code, the alarm and
// the screen given back.
#include "errors/termination.h"

#include <gtest/gtest.h>

#include "display/display_mode.h"
#include "display/screen.h"
#include "display/video.h"
#include "display/window.h"
#include "errors/end_capture.h"
#include "errors/error_log.h"

namespace {

// Matches the date that PrepareEnd sets; a change to either must be made in both.
const std::string kStamp = "05-Mar-1991  ";

// A read-only log makes DosOpenOwn refuse access, which is how the tests below bring about a
// second failure, with code 5, while a report is being made.
void PutReadOnlyLog(const std::string& data) {
  FakeFiles["QUANDEL.ERR"].Data = data;
  FakeFiles["QUANDEL.ERR"].ReadOnly = true;
}

// Code 0 leaves the number out of the title, and codes without a message of their own, here 0 and
// 255, get "Unknown Error". The exit code is 2 whatever the system error's code.
TEST(TerminationTest, SystemErrorsAreTitledByTheirCode) {
  struct Case {
    std::uint8_t Code;
    const char* Title;
    const char* Message;
  };
  const Case cases[] = {
      {0, "System Error", "Unknown Error"},
      {1, "System Error 1", "Unable to open window"},
      {2, "System Error 2", "Unable to display window"},
      {255, "System Error 255", "Unknown Error"},
  };
  for (const Case& c : cases) {
    std::string title = c.Title;
    std::string message = c.Message;
    // The same two lines are expected twice: ended by a bare line feed on standard error, and with
    // the stamp and CR LF in the log.
    std::string log = kStamp + title + "\r\n" + kStamp + message + "\r\n";
    EXPECT_EXIT(
        {
          PrepareEnd();
          SystemError(c.Code);
        },
        ::testing::ExitedWithCode(2),
        ::testing::Eq(EndCapture("", title + "\n" + message + "\n", &log)))
        << "code " << int{c.Code};
  }
}

// The null log stands for "[no log]", so these cases also check that a normal end does not create
// QUANDEL.ERR.
TEST(TerminationTest, NormalEndPrintsItsMessageOnlyWhenThereIsOne) {
  EXPECT_EXIT(
      {
        PrepareEnd();
        NormalEnd("Elapsed time 00:00:07");
      },
      ::testing::ExitedWithCode(0),
      ::testing::Eq(EndCapture("Elapsed time 00:00:07\n", "", nullptr)))
      << "with a message";
  EXPECT_EXIT(
      {
        PrepareEnd();
        NormalEnd("");
      },
      ::testing::ExitedWithCode(0), ::testing::Eq(EndCapture("", "", nullptr)))
      << "empty message";
}

// An empty title takes its line away from both the console and the log; no blank line is left in
// its place.
TEST(TerminationTest, AFatalErrorWithoutATitleReportsAndLogsTheMessageAlone) {
  std::string log = kStamp + "Something failed\r\n";
  EXPECT_EXIT(
      {
        PrepareEnd();
        FatalError("", "Something failed");
      },
      ::testing::ExitedWithCode(2), ::testing::Eq(EndCapture("", "Something failed\n", &log)));
}

TEST(TerminationTest, AQuietFatalEndIsOtherwiseTheSame) {
  std::string log = kStamp + "T\r\n" + kStamp + "M\r\n";
  EXPECT_EXIT(
      {
        PrepareEnd();
        RunSettings.QuietMode = true;
        FatalError("T", "M");
      },
      ::testing::ExitedWithCode(2), ::testing::Eq(EndCapture("", "T\nM\n", &log)));
}

// A dry run must leave no QUANDEL.ERR behind, though standard error and the exit code are those of
// a real run.
TEST(TerminationTest, ARehearsalsFatalEndIsReportedButNotLogged) {
  EXPECT_EXIT(
      {
        PrepareEnd();
        RunSettings.DryRun = true;
        FatalError("T", "M");
      },
      ::testing::ExitedWithCode(2), ::testing::Eq(EndCapture("", "T\nM\n", nullptr)));
}

// The report stays whole on standard error, with one line after it that says why the log
// has none of it.
TEST(TerminationTest, AFatalEndWithALogNotTheRunnersOwnSaysSoAfterTheReport) {
  // The text ends in Ctrl-Z so that a cut at the mark would show as well as an added line. The
  // link makes DosOpenOwn answer DosNotOwnFile, and that refusal leaves the exit code at 2.
  const std::string planted = "root's\x1A";
  EXPECT_EXIT(
      {
        PrepareEnd();
        FakeFiles["QUANDEL.ERR"].Data = planted;
        FakeFiles["QUANDEL.ERR"].Kind = DosEntry::Link;
        FatalError("T", "M");
      },
      ::testing::ExitedWithCode(2),
      ::testing::Eq(EndCapture("", "T\nM\n" + std::string(LogNotOwnLine) + "\n", &planted)));
}

// The failed write leaves nothing in the fake's standard output, and the run ends with 2, the code
// of a fatal end, not with 101. The address depends on the build, so WithAnyAddress accepts any
// hexadecimal digits in its place.
TEST(TerminationTest, ALineNormalEndCannotWriteIsReportedAsAFatalEnd) {
  std::string log = kStamp + "I/O Error 101\r\n" + kStamp + "Disk write error at SSSS:OOOO\r\n";
  EXPECT_EXIT(
      {
        PrepareEnd();
        FakeFailOn("write", "STDOUT", 101);
        NormalEnd("Elapsed time 00:00:07");
      },
      ::testing::ExitedWithCode(2),
      WithAnyAddress(EndCapture("", "I/O Error 101\nDisk write error at SSSS:OOOO\n", &log)));
}

// A failure while a report is being made is not reported again: the run ends with its code
// and the run-time support's own line, and the report stays partial.
TEST(TerminationTest, ASecondFailureEndsWithItsOwnCodeAndTheRunTimeLine) {
  // Only the first report line reaches standard error, which shows the order of work: a line goes
  // to the console, then to the log, before the next one starts. The log fails with 5 on that
  // first line, so "Disk write error" is never printed and the old log stays as it was.
  const std::string old_log = "01-Jan-1990  DOS Error 2\r\n";
  EXPECT_EXIT(
      {
        PrepareEnd();
        PutReadOnlyLog(old_log);
        RtRunError(101, 0x000102A3);
      },
      ::testing::ExitedWithCode(5),
      WithAnyAddress(EndCapture("Runtime error 005 at SSSS:OOOO.\n", "I/O Error 101\n", &old_log)))
      << "read-only log during a run-time error's report";
  EXPECT_EXIT(
      {
        PrepareEnd();
        PutReadOnlyLog(old_log);
        SystemError(1);
      },
      ::testing::ExitedWithCode(5),
      WithAnyAddress(EndCapture("Runtime error 005 at SSSS:OOOO.\n", "System Error 1\n", &old_log)))
      << "read-only log during a system error's report: the closed streams keep the handle";
  // Here the console fails before the log is reached, so there is no log at all, and the exit code
  // is 101 from the failed write, not 2.
  EXPECT_EXIT(
      {
        PrepareEnd();
        FakeFailOn("write", "STDERR", 101);
        RtRunError(2, 0x000102A3);
      },
      ::testing::ExitedWithCode(101),
      WithAnyAddress(EndCapture("Runtime error 101 at SSSS:OOOO.\n", "", nullptr)))
      << "standard error that cannot be written";
}

// The expected list has the bell first, then the tones, with 0 for silence at the end. Four pauses
// of 200 ms make the alarm 800 ms long.
TEST(TerminationTest, TheAlarmIsFourTonesOf200MsThenSilenceAndOneBell) {
  FakeTerminalReset();
  RunSettings = RunSettingsRec{};
  AlarmBeep();
  EXPECT_EQ(FakeTones, (std::vector<int>{-1, 1200, 600, 1200, 600, 0})) << "tones, bell as -1";
  EXPECT_EQ(FakePauses, (std::vector<int>{200, 200, 200, 200})) << "pauses";

  FakeTerminalReset();
  RunSettings.QuietMode = true;
  AlarmBeep();
  EXPECT_TRUE(FakeTones.empty()) << "quiet: no tone";
  EXPECT_TRUE(FakePauses.empty()) << "quiet: no pause";
  // RunSettings is shared by the tests of this process, so quiet mode must not stay set for the
  // next one.
  RunSettings = RunSettingsRec{};
}

// The display state is global. TearDown runs SetUp again so that a window, cursor or video mode
// changed here does not reach tests outside this fixture.
class RestoreScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ScreenInit(80, 25);
    // Current and saved mode are equal and no change is flagged, so RestoreScreen has no mode to
    // set back and the text on the screen can still be checked afterwards.
    CurrentVideoMode = 3;
    SavedVideoMode = 3;
    VideoModeChanged = false;
    BlinkOn = true;
    CursorNormal();
  }
  void TearDown() override { SetUp(); }
};

TEST_F(RestoreScreenTest, EveryWindowComesOffAndCursorAndBlinkComeBack) {
  // The seven letters fill columns 30 to 36 of row 12, which both windows cover: columns 10 to 70
  // of rows 5 to 20, then columns 15 to 65 of rows 10 to 15.
  PutText("beneath", 12, 30, 0x07);
  // Two nested windows are shown so that taking off only the topmost would fail the test.
  for (int inset : {0, 5}) {
    Window* window = nullptr;
    ASSERT_TRUE(WinCreate(window, 10 + inset, 5 + inset, 70 - inset, 20 - inset, true, true, false,
                          0x1A, 0x1F, 0x1E, "Quandel 1.10"));
    ASSERT_TRUE(WinShow(window));
    ASSERT_EQ(TopmostWindow(), window);
  }
  HideCursor();
  BlinkSwitch(false);
  RestoreScreen();
  EXPECT_EQ(TopmostWindow(), nullptr) << "no window left";
  EXPECT_EQ(ScreenRowText(12, 30, 36), "beneath") << "screen beneath the windows";
  EXPECT_TRUE(CursorVisible) << "cursor shown";
  EXPECT_EQ(CursorStartLine, 6) << "cursor start line";
  EXPECT_EQ(CursorEndLine, 7) << "cursor end line";
  EXPECT_TRUE(BlinkOn) << "blink on";
  RestoreScreen();
  EXPECT_EQ(TopmostWindow(), nullptr) << "a second restore does no harm";
  EXPECT_EQ(ScreenRowText(12, 30, 36), "beneath") << "no mode change, no clearing";
}

TEST_F(RestoreScreenTest, TheModeOfTheStartComesBackEachTime) {
  CurrentVideoMode = 1;
  SelectTextMode(false);
  ASSERT_EQ(CurrentVideoMode, 3) << "mode for the run";
  RestoreScreen();
  EXPECT_EQ(CurrentVideoMode, 1) << "first restore";
  // The mode is changed behind RestoreScreen's back. The second call must still set 1, so the
  // first may not forget the mode of the start.
  CurrentVideoMode = 3;
  RestoreScreen();
  EXPECT_EQ(CurrentVideoMode, 1) << "second restore sets it again";
}

}  // namespace
