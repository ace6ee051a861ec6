/*
 * Checks where problem lines go: into the status window, and to standard error either at once or
 * gathered until the window comes off. The fixture resets the fakes and the globals, a test opens
 * the window headless or on a terminal, and after each step it compares the window's newest row
 * and the captured standard error. The last test lets a write fault end the run in a child process
 * and checks what was written on the way out.
 */
#include "display/problem_lines.h"

#include <gtest/gtest.h>

#include "display/screen.h"
#include "display/status_window.h"
#include "display/window.h"
#include "errors/end_capture.h"
#include "platform/text_writer.h"

namespace {

class ProblemLinesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fakes and settings are globals that outlive a test, so they are reset before StdErr is
    // bound and the screen made. The table test below also calls this by hand for each case.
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
    // A failed ASSERT leaves only this helper; the test that called it goes on.
    ASSERT_EQ(OpenStatusWindow(), 0);
  }
  static std::string Newest() {
    // Reads the row 12 below the window's top and cuts the blanks that fill it up. On a blank row
    // find_last_not_of gives npos, npos + 1 is 0, and the whole text is erased.
    std::string text = ScreenRowText(WinTop + 12, WinLeft + 2, WinLeft + 56);
    return text.erase(text.find_last_not_of(' ') + 1);
  }
};

TEST_F(ProblemLinesTest, HeadlessTheyGoToStandardErrorAtOnce) {
  OpenWindow(false);
  ShowProblem("AREA\\FILES.BBS not found");
  EXPECT_EQ(Newest(), "AREA\\FILES.BBS not found") << "shown as well";
  EXPECT_EQ(FakeStdErr, "AREA\\FILES.BBS not found\n");
  // The area at work goes to the window only; standard error must stay as the problem left it.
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
  // A second call must find nothing, so the expected text is the same as before.
  WriteGatheredProblems();
  EXPECT_EQ(FakeStdErr, "A\\FILES.BBS not found\nB\\FILES.BBS not found\n") << "written once";
}

// A terminal that shrinks below the window is given up mid-run: what waited for the window to
// come off is written then, so that every line stays in the order it was met.
TEST_F(ProblemLinesTest, ATerminalGivenUpMidRunGetsTheGatheredLinesThenTheNote) {
  OpenWindow(true);
  // The same 58 and 15 appear in the note expected below, so a change of the window's size must
  // change both.
  EXPECT_EQ(FakeTermSmallestCols, 58) << "the window's width";
  EXPECT_EQ(FakeTermSmallestRows, 15) << "the window's height";
  ShowProblem("A\\FILES.BBS not found");
  EXPECT_EQ(FakeStdErr, "") << "gathered";
  // Nothing runs between this and the next ShowProblem, so that call must meet the shrunken
  // terminal, write the gathered A line, then the note, and then its own B line at once.
  FakeTermShrinks = true;
  ShowProblem("B\\FILES.BBS not found");
  EXPECT_EQ(Newest(), "B\\FILES.BBS not found") << "the screen goes on";
  const std::string err =
      "A\\FILES.BBS not found\nTerminal smaller than 58x15: no status window\n"
      "B\\FILES.BBS not found\n";
  EXPECT_EQ(FakeStdErr, err);
  WriteGatheredProblems();
  EXPECT_EQ(FakeStdErr, err) << "nothing left to write at the end";
}

// A control line is the sysop's text: on a terminal its control characters must not act.
TEST_F(ProblemLinesTest, OnATerminalControlCharactersAreShownNotSent) {
  // ESC ]0; up to BEL sets a terminal's title, ESC [2J clears its screen, and 0x9B is ESC [ in one
  // byte. Spelled out, ESC is ^[, BEL is ^G and 0x9B is M-^[, which gives the texts expected for a
  // terminal; a file must get the raw bytes.
  const std::string area = "\x1b]0;pwned\x07\x1b[2J\x9b";
  struct Case {
    const char* label;
    bool err_terminal, window_on_terminal;
    std::string err;
  } cases[] = {
      {"terminal, at once", true, false,
       "^[]0;pwned^G^[[2JM-^[\\FILES.BBS not found\nProcessing ^[]0;pwned^G^[[2JM-^[\\FILES.BBS\n"},
      {"terminal, gathered", true, true,
       "^[]0;pwned^G^[[2JM-^[\\FILES.BBS not found\nProcessing ^[]0;pwned^G^[[2JM-^[\\FILES.BBS\n"},
      {"a file", false, false,
       area + "\\FILES.BBS not found\nProcessing " + area + "\\FILES.BBS\n"},
  };
  for (const Case& c : cases) {
    // The framework has run SetUp once already and will run TearDown once more after the loop, so
    // both must bear being repeated.
    SetUp();
    // SetUp bound StdErr before handle 2 was listed as a terminal, so it is bound again after the
    // listing.
    if (c.err_terminal) FakeTerminals.insert(2);
    (void)BindStdHandle(StdErr, 2);
    OpenWindow(c.window_on_terminal);
    ShowProblem(area + "\\FILES.BBS not found");
    // The window keeps the raw bytes in every case; only standard error differs. Just the area's
    // 15 bytes are compared.
    EXPECT_EQ(Newest().substr(0, area.size()), area) << c.label << ": the window's own glyphs";
    ShowAreaAtWork("Processing " + area + "\\FILES.BBS");
    // Unlike ShowAreaAtWork, this does send the area at work to standard error, after any gathered
    // problems: hence the "Processing" line that ends each expected text.
    WriteProblemsBeforeReport();
    EXPECT_EQ(FakeStdErr, c.err) << c.label;
    TearDown();
  }
}

// Without the fixture, since the statement runs in a child process and sets up its own state
// there. TextWrite only copies three bytes into the buffer, so the write fault is met when
// TextClose flushes them, and that must end the run with exit code 2.
TEST(ProblemLinesEndTest, AFatalEndNamesTheAreaAtWorkBeforeItsReport) {
  // The log gets the dated error lines alone, ended by CR LF; the problem and the area at work
  // belong to standard error, where lines end in LF.
  std::string log = "05-Mar-1991  I/O Error 101\r\n05-Mar-1991  Disk write error at SSSS:OOOO\r\n";
  EXPECT_EXIT(
      {
        PrepareEnd();
        InitProblemLines();
        FakeTermHeadless = false;
        ASSERT_EQ(OpenStatusWindow(), 0);
        ShowProblem("A\\FILES.BBS not found");
        ShowAreaAtWork("Processing B\\FILES.BBS");
        FakeFailOn("write", "B\\FILES.BBS", DosWriteFault);
        TextWriter listing;
        TextAssign(listing, "B\\FILES.BBS");
        TextAppend(listing);
        TextWrite(listing, "X\r\n");
        TextClose(listing);
      },
      ::testing::ExitedWithCode(2),
      WithAnyAddress(EndCapture("",
                                "A\\FILES.BBS not found\nProcessing B\\FILES.BBS\n"
                                "I/O Error 101\nDisk write error at SSSS:OOOO\n",
                                &log)));
}

}  // namespace
