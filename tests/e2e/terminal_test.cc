// What a person sees on a real terminal: the toolkit's mirror driven by a probe that draws as
// the windows do, and the program itself on a pseudo-terminal, replayed through an emulator.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "display/cp437.h"
#include "e2e/pty_run.h"
#include "e2e/run_binary.h"

namespace {

const char kSummary[] = "1 download entry \"spaced\"";

// A glyph as UTF-8, as the emulator's rows hold it.
std::string Utf8(char32_t glyph) {
  std::string text;
  if (glyph < 0x80) {
    text += static_cast<char>(glyph);
  } else if (glyph < 0x800) {
    text += static_cast<char>(0xC0 | (glyph >> 6));
    text += static_cast<char>(0x80 | (glyph & 0x3F));
  } else {
    text += static_cast<char>(0xE0 | (glyph >> 12));
    text += static_cast<char>(0x80 | ((glyph >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (glyph & 0x3F));
  }
  return text;
}

std::string Glyphs(const std::string& codes) {
  std::string text;
  for (char code : codes) text += Utf8(Cp437Glyph(static_cast<std::uint8_t>(code)));
  return text;
}

// The elapsed time may tick between two runs; everything else must match byte for byte.
std::string MaskElapsed(const std::string& out) {
  return std::regex_replace(out, std::regex("Elapsed time [0-9:]{8}"), "Elapsed time hh:mm:ss");
}

std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = MakeTempDir(); }
  void TearDown() override { (void)!system(("rm -rf " + dir_).c_str()); }

  PtyResult Probe(const std::string& mode, std::map<std::string, std::string> env,
                  bool out_to_file = false) {
    PtyRequest request;
    request.Dir = dir_;
    request.Program = QUANDEL_TERM_PROBE;
    request.Args = {mode};
    request.Env = env;
    request.OutToFile = out_to_file;
    return RunOnPty(request);
  }

  // One area with one counter to space.
  void MakeAreas() {
    MakeDir(dir_ + "/AREA");
    WriteFile(dir_ + "/AREA/FILES.BBS", "TOOLS.ZIP     [ 5]Tools\r\n");
    WriteFile(dir_ + "/AREALIST.CTL", "AREA\r\n");
  }

  PtyResult Quandel(std::map<std::string, std::string> env, bool out_to_file,
                    std::vector<std::string> args = {}) {
    MakeAreas();
    PtyRequest request;
    request.Dir = dir_;
    request.Args = args;
    request.Env = env;
    request.OutToFile = out_to_file;
    return RunOnPty(request);
  }

  // A run to be stopped or broken: 20000 missing areas between the first and the last, which
  // have listings; held just before it opens the last one's, when every problem line was
  // shown. Standard output and error to files.
  PtyRequest LongRun(PtyRequest::Key key) {
    MakeAreas();
    MakeDir(dir_ + "/LAST");
    WriteFile(dir_ + "/LAST/FILES.BBS", "LAST.ZIP      [ 7]Last\r\n");
    std::string control = "AREA\r\n";
    for (int i = 0; i < 20000; ++i) control += "gone\r\n";
    control += "LAST\r\n";
    WriteFile(dir_ + "/AREALIST.CTL", control);
    PtyRequest request;
    request.Dir = dir_;
    request.Args = {"-qp"};
    request.Env = {{"TERM", "xterm-256color"}};
    request.OutToFile = true;
    request.PauseAt = "/LAST/FILES.BBS";
    request.AtPause = key;
    return request;
  }

  // After the run: the normal screen with the summary, a visible cursor, typing echoed.
  static void ExpectHandedBack(const PtyResult& result, const PtyReplay& replay, int summary_row) {
    EXPECT_FALSE(replay.AltScreen) << "normal screen back";
    EXPECT_FALSE(replay.CursorHidden) << "cursor visible";
    EXPECT_TRUE(result.EchoAtEnd) << "terminal modes back";
    ASSERT_GE(replay.Main.size(), static_cast<std::size_t>(summary_row + 1));
    EXPECT_EQ(Trimmed(replay.Main[summary_row - 1]), kSummary) << "summary line";
    EXPECT_EQ(Trimmed(replay.Main[summary_row]).rfind("Elapsed time ", 0), 0u) << "elapsed line";
  }

  std::string dir_;
};

// The status window's place on 80 by 25, as the probe draws it.
void ExpectWindow(const PtyPicture& picture, const std::string& label, bool colour) {
  ASSERT_EQ(picture.Rows.size(), 25u) << label;
  ASSERT_EQ(picture.Attrs.size(), 25u) << label;
  auto attr = [&](int row, int col) { return picture.Attrs[row - 1][col - 1]; };
  int frame = colour ? 0x1F : 0x0F;
  EXPECT_EQ(PictureText(picture, 5, 12, 12), Glyphs("\xC9")) << label << ": top-left corner";
  EXPECT_EQ(PictureText(picture, 5, 69, 69), Glyphs("\xBB")) << label << ": top-right corner";
  EXPECT_EQ(PictureText(picture, 5, 34, 47), Glyphs("\xB5Quandel 1.10\xC6")) << label;
  EXPECT_EQ(PictureText(picture, 19, 12, 12), Glyphs("\xC8")) << label;
  EXPECT_EQ(PictureText(picture, 19, 69, 69), Glyphs("\xBC")) << label;
  for (int row = 6; row <= 18; ++row) {
    EXPECT_EQ(PictureText(picture, row, 12, 12), Glyphs("\xBA")) << label << ": row " << row;
    EXPECT_EQ(attr(row, 12), frame) << label << ": frame colour, row " << row;
  }
  EXPECT_EQ(PictureText(picture, 4, 1, 80), std::string(80, ' ')) << label << ": row above";
  EXPECT_EQ(PictureText(picture, 20, 1, 80), std::string(80, ' ')) << label << ": row below";
  EXPECT_EQ(Trimmed(PictureText(picture, 17, 14, 68)), "Processing AREA\\FILES.BBS")
      << label << ": newest status line";
  EXPECT_EQ(PictureText(picture, 19, 36, 45), Glyphs("\xB5") + "00:00:00" + Glyphs("\xC6"))
      << label << ": clock";
  EXPECT_EQ(attr(5, 12), frame) << label << ": frame";
  EXPECT_EQ(attr(5, 35), colour ? 0x1E : 0x0F) << label << ": title";
  EXPECT_EQ(attr(17, 14), colour ? 0x1B : 0x0F) << label << ": newest status line";
  EXPECT_EQ(attr(16, 14), frame) << label << ": older status line";
  EXPECT_EQ(attr(19, 37), colour ? 0x1A : 0x0F) << label << ": clock digits";
  EXPECT_EQ(attr(10, 40), colour ? 0x1A : 0x0F) << label << ": interior";
  EXPECT_EQ(attr(1, 1), 0x07) << label << ": outside the window";
}

TEST_F(TerminalTest, WindowLooksRightOnEachKindOfTerminal) {
  struct Case {
    const char* label;
    std::map<std::string, std::string> env;
    bool colour;
    int summary_row;  // without an alternate screen the summary comes at the bottom
  } cases[] = {
      {"xterm-256color", {{"TERM", "xterm-256color"}}, true, 1},
      {"xterm, 8 colours", {{"TERM", "xterm"}}, true, 1},
      {"inside tmux", {{"TERM", "tmux-256color"}}, true, 1},
      {"screen", {{"TERM", "screen"}}, true, 1},
      {"Linux console, no alternate screen", {{"TERM", "linux"}}, true, 23},
      {"NO_COLOR", {{"TERM", "xterm-256color"}, {"NO_COLOR", "1"}}, false, 1},
      {"monochrome terminal", {{"TERM", "xterm-mono"}}, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PtyResult result = Probe("window", c.env);
    EXPECT_EQ(result.ExitCode, 0);
    PtyReplay replay = ReplayTerminal(result.Terminal, 80, 25);
    ASSERT_EQ(replay.Snaps.count("shown"), 1u);
    ExpectWindow(replay.Snaps["shown"], c.label, c.colour);
    EXPECT_EQ(replay.ColourSgr, c.colour) << "colour escapes";
    ExpectHandedBack(result, replay, c.summary_row);
  }
}

TEST_F(TerminalTest, UnforcedRefreshesComeAtMostEvery30Ms) {
  PtyReplay replay = ReplayTerminal(Probe("window", {{"TERM", "xterm-256color"}}).Terminal, 80, 25,
                                    5, "Quandel 1.10");
  EXPECT_EQ(PictureText(replay.Snaps["held"], 19, 37, 44), "00:00:00") << "right after one";
  EXPECT_EQ(PictureText(replay.Snaps["later"], 19, 37, 44), "00:00:01") << "40 ms later";
  // The last picture with the window up, found without any mark: as it was when it came off.
  EXPECT_EQ(PictureText(replay.Snaps["last"], 19, 37, 44), "00:00:01") << "clock at the end";
  EXPECT_EQ(PictureText(replay.Snaps["last"], 17, 14, 23), "Processing") << "newest line";
}

TEST_F(TerminalTest, DrawsOnTheTerminalWhenOutputIsRedirected) {
  PtyResult result = Probe("window", {{"TERM", "xterm-256color"}}, true);
  EXPECT_EQ(result.Out, std::string(kSummary) + "\nElapsed time 00:00:01\n");
  EXPECT_EQ(result.Terminal.find("spaced"), std::string::npos) << "summary not on the tty";
  PtyReplay replay = ReplayTerminal(result.Terminal, 80, 25);
  ExpectWindow(replay.Snaps["shown"], "redirected", true);
  EXPECT_FALSE(replay.AltScreen);
  EXPECT_FALSE(replay.CursorHidden);
}

TEST_F(TerminalTest, EveryCodeShowsItsGlyphAndEveryColourItsColour) {
  struct Case {
    const char* term;
    int colours;
  } cases[] = {{"xterm-256color", 16}, {"xterm", 8}};
  for (const Case& c : cases) {
    PtyReplay replay = ReplayTerminal(Probe("glyphs", {{"TERM", c.term}}).Terminal, 80, 25);
    const PtyPicture& picture = replay.Snaps["glyphs"];
    ASSERT_EQ(picture.Attrs.size(), 25u) << c.term;
    for (int row = 1; row <= 8; ++row) {
      std::string codes;
      for (int code = (row - 1) * 32; code < row * 32; ++code) codes += static_cast<char>(code);
      EXPECT_EQ(PictureText(picture, row, 1, 32), Glyphs(codes)) << c.term << ": row " << row;
    }
    for (int colour = 0; colour < 16; ++colour) {
      EXPECT_EQ(picture.Attrs[9][colour], colour) << c.term << ": foreground " << colour;
      // With blink off, bit 7 is a bright background where the terminal has one.
      int background = (colour << 4 | 0x07) & (c.colours == 16 ? 0xFF : 0x7F);
      EXPECT_EQ(picture.Attrs[10][colour], background) << c.term << ": background " << colour;
    }
  }
}

TEST_F(TerminalTest, RowsBeyondTheTerminalAreNotShown) {
  PtyReplay replay = ReplayTerminal(Probe("tall", {{"TERM", "xterm-256color"}}).Terminal, 80, 25);
  const PtyPicture& picture = replay.Snaps["tall"];
  EXPECT_EQ(Trimmed(PictureText(picture, 1, 1, 80)), "ROW 1") << "no scrolling";
  EXPECT_EQ(Trimmed(PictureText(picture, 25, 1, 80)), "ROW 25") << "last row shown";
  for (const auto& row : picture.Rows) {
    EXPECT_EQ(row.find("ROW 26"), std::string::npos) << "row 26 drawn";
    EXPECT_EQ(row.find("ROW 66"), std::string::npos) << "row 66 drawn";
  }
}

TEST_F(TerminalTest, ASecondWindowTakesTheTerminalAgain) {
  PtyResult result = Probe("twice", {{"TERM", "xterm-256color"}});
  PtyReplay replay = ReplayTerminal(result.Terminal, 80, 25);
  EXPECT_EQ(PictureText(replay.Snaps["again"], 19, 37, 44), "00:00:02") << "drawn again";
  EXPECT_EQ(PictureText(replay.Snaps["again"], 5, 12, 12), Glyphs("\xC9")) << "fully drawn";
  EXPECT_EQ(Trimmed(replay.Main[0]), "between") << "between the two windows";
  ExpectHandedBack(result, replay, 2);
}

TEST_F(TerminalTest, ASignalHandsTheTerminalBack) {
  PtyResult result = Probe("signal", {{"TERM", "xterm-256color"}});
  EXPECT_EQ(result.ExitCode, 255);
  PtyReplay replay = ReplayTerminal(result.Terminal, 80, 25);
  ASSERT_EQ(replay.Snaps.count("shown"), 1u);
  EXPECT_FALSE(replay.AltScreen) << "normal screen back";
  EXPECT_FALSE(replay.CursorHidden) << "cursor visible";
  EXPECT_TRUE(result.EchoAtEnd) << "terminal modes back";
  std::size_t reset = result.Terminal.rfind("\x1b[39;49m");
  std::size_t colour = result.Terminal.rfind("\x1b[44m");
  EXPECT_TRUE(reset != std::string::npos && reset > colour) << "default colours last";
}

TEST_F(TerminalTest, TheBellRingsOnlyOnATerminal) {
  EXPECT_EQ(Probe("sound", {{"TERM", "xterm-256color"}}, true).Terminal, "\a")
      << "one bell, no tone bytes";
  EXPECT_EQ(Probe("sound", {{"TERM", "dumb"}}, true).Terminal, "") << "dumb: silent";
}

TEST_F(TerminalTest, HeadlessDrawsNothing) {
  struct Case {
    const char* label;
    std::map<std::string, std::string> env;
  } cases[] = {
      {"TERM=dumb", {{"TERM", "dumb"}}},
      {"TERM unset", {}},
      {"TERM empty", {{"TERM", ""}}},
      {"unknown terminal", {{"TERM", "no-such-terminal"}}},
  };
  for (const Case& c : cases) {
    for (const char* mode : {"window", "glyphs", "twice"}) {
      PtyResult result = Probe(mode, c.env, true);
      EXPECT_EQ(result.ExitCode, 0) << c.label << " " << mode;
      EXPECT_EQ(result.Terminal, "") << c.label << " " << mode << ": nothing drawn";
    }
  }
}

TEST_F(TerminalTest, ProgramHandsTheTerminalBackWithTheSummary) {
  PtyResult result = Quandel({{"TERM", "xterm-256color"}}, false);
  EXPECT_EQ(result.ExitCode, 0);
  ExpectHandedBack(result, ReplayTerminal(result.Terminal, 80, 25), 1);
}

TEST_F(TerminalTest, ProgramPrintsTheSameWithOrWithoutATerminal) {
  PtyResult terminal = Quandel({{"TERM", "xterm-256color"}}, true);
  ASSERT_EQ(terminal.ExitCode, 0);
  ASSERT_EQ(terminal.Err, "");
  ASSERT_EQ(MaskElapsed(terminal.Out).rfind(kSummary, 0), 0u) << terminal.Out;
  struct Case {
    const char* label;
    std::map<std::string, std::string> env;
  } cases[] = {
      {"TERM=dumb", {{"TERM", "dumb"}}},
      {"TERM unset", {}},
      {"NO_COLOR", {{"TERM", "xterm-256color"}, {"NO_COLOR", "1"}}},
  };
  for (const Case& c : cases) {
    PtyResult result = Quandel(c.env, true);
    EXPECT_EQ(result.ExitCode, 0) << c.label;
    EXPECT_EQ(MaskElapsed(result.Out), MaskElapsed(terminal.Out)) << c.label;
    EXPECT_EQ(result.Err, "") << c.label;
    if (c.env.count("NO_COLOR") != 0) {
      EXPECT_FALSE(ReplayTerminal(result.Terminal, 80, 25).ColourSgr) << "no colour";
    } else {
      EXPECT_EQ(result.Terminal, "") << c.label << ": nothing drawn";
    }
  }
  MakeAreas();
  RunResult no_tty = RunQuandel({dir_, {}, {{"TERM", "xterm-256color"}}, ""});
  EXPECT_EQ(no_tty.ExitCode, 0) << "no controlling terminal";
  EXPECT_EQ(MaskElapsed(no_tty.Out), MaskElapsed(terminal.Out)) << "no controlling terminal";
}

TEST_F(TerminalTest, ARehearsalDrawsNothingOnTheTerminal) {
  PtyResult result = Quandel({{"TERM", "xterm-256color"}}, true, {"--dry-run"});
  EXPECT_EQ(result.ExitCode, 1) << "a listing would change";
  EXPECT_EQ(result.Terminal, "") << "no window";
  EXPECT_EQ(result.Err, "1 download entry would be spaced\n");
  EXPECT_EQ(result.Out,
            "--- AREA/FILES.BBS\n+++ AREA/FILES.BBS\n@@ -1 +1 @@\n"
            "-TOOLS.ZIP     [ 5]Tools\r\n+TOOLS.ZIP     [5] Tools\r\n");
}

// Needs the status window drawn by the toolkit's windows: the window as a person saw it just
// before it came off, on the terminal although standard output is redirected.
TEST_F(TerminalTest, ProgramShowsTheStatusWindowToTheEnd) {
  PtyResult result = Quandel({{"TERM", "xterm-256color"}}, true, {"-q"});
  EXPECT_EQ(result.ExitCode, 0);
  // The last picture whose bottom border still ends in the window's corner.
  PtyReplay replay = ReplayTerminal(result.Terminal, 80, 25, 19, Glyphs("\xBC"));
  ASSERT_EQ(replay.Snaps.count("last"), 1u) << "the window was drawn";
  const PtyPicture& picture = replay.Snaps["last"];
  auto attr = [&](int row, int col) { return picture.Attrs[row - 1][col - 1]; };
  EXPECT_EQ(PictureText(picture, 5, 12, 12), Glyphs("\xC9")) << "top-left corner";
  EXPECT_EQ(PictureText(picture, 19, 69, 69), Glyphs("\xBC")) << "lower-right corner";
  EXPECT_EQ(PictureText(picture, 5, 34, 47), Glyphs("\xB5Quandel 1.10\xC6")) << "title";
  EXPECT_EQ(Trimmed(PictureText(picture, 17, 14, 68)), "Processing AREA\\FILES.BBS")
      << "newest status line";
  EXPECT_TRUE(
      std::regex_match(PictureText(picture, 19, 37, 44), std::regex("\\d\\d:\\d\\d:\\d\\d")))
      << "clock";
  EXPECT_EQ(attr(5, 12), 0x1F) << "frame";
  EXPECT_EQ(attr(5, 35), 0x1E) << "title";
  EXPECT_EQ(attr(17, 14), 0x1B) << "newest status line";
  EXPECT_EQ(attr(19, 37), 0x1A) << "clock digits";
  EXPECT_FALSE(replay.AltScreen);
  EXPECT_FALSE(replay.CursorHidden);
}

// Missing areas are told on standard error in the same words whether a window was drawn or
// not; on a terminal they come once the window is off, so that the shell's screen keeps them
// above the summary.
TEST_F(TerminalTest, ProblemLinesReachStandardErrorWithOrWithoutATerminal) {
  const std::string unmapped =
      "drive C: is not mapped: set QUANDEL_DRIVE_C to the directory that stands for it";
  const std::string problems =
      "GONE\\FILES.BBS not found\n" + unmapped + "\nC:\\X\\FILES.BBS not found\n";
  auto run = [this](std::map<std::string, std::string> env, bool out_to_file) {
    MakeAreas();
    WriteFile(dir_ + "/AREALIST.CTL", "AREA\r\ngone\r\nc:\\x\r\n");
    PtyRequest request;
    request.Dir = dir_;
    request.Env = env;
    request.OutToFile = out_to_file;
    return RunOnPty(request);
  };
  PtyResult terminal = run({{"TERM", "xterm-256color"}}, true);
  EXPECT_EQ(terminal.ExitCode, 0);
  EXPECT_EQ(terminal.Err, problems) << "on a terminal";
  EXPECT_EQ(MaskElapsed(terminal.Out), std::string(kSummary) + "\nElapsed time hh:mm:ss\n")
      << "standard output as ever";
  PtyResult headless = run({{"TERM", "dumb"}}, true);
  EXPECT_EQ(headless.Err, problems) << "headless";
  EXPECT_EQ(MaskElapsed(headless.Out), MaskElapsed(terminal.Out)) << "headless";
  RunResult no_tty = RunQuandel({dir_, {}, {{"TERM", "xterm-256color"}}, ""});
  EXPECT_EQ(no_tty.Err, problems) << "no controlling terminal";

  PtyResult shown = run({{"TERM", "xterm-256color"}}, false);
  PtyReplay replay = ReplayTerminal(shown.Terminal, 80, 25);
  EXPECT_FALSE(replay.AltScreen);
  ASSERT_GE(replay.Main.size(), 5u);
  EXPECT_EQ(Trimmed(replay.Main[0]), "GONE\\FILES.BBS not found") << "kept on the normal screen";
  EXPECT_EQ(Trimmed(replay.Main[1]), unmapped);
  EXPECT_EQ(Trimmed(replay.Main[2]), "C:\\X\\FILES.BBS not found");
  EXPECT_EQ(Trimmed(replay.Main[3]), kSummary) << "the summary below them";
  EXPECT_EQ(Trimmed(replay.Main[4]).rfind("Elapsed time ", 0), 0u);
}

// A control line that holds escape sequences: on the terminal its problem line shows them and
// never sends them; in a file the bytes stay as they are.
TEST_F(TerminalTest, ControlCharactersOfAProblemLineNeverReachTheTerminal) {
  // Within the first word: blanks and controls at its ends are trimmed, and the name is upper
  // case by the time it is told.
  const std::string title = "\x1b]0;PWNED\x07";
  const std::string clear = "\x1b[2J";
  auto run = [&](bool out_to_file) {
    MakeAreas();
    WriteFile(dir_ + "/AREALIST.CTL",
              "AREA\r\nA\x1b]0;pwned\x07"
              "B\r\nC" +
                  clear + "D  a comment\r\n");
    PtyRequest request;
    request.Dir = dir_;
    request.Args = {"-qp"};
    request.Env = {{"TERM", "xterm-256color"}};
    request.OutToFile = out_to_file;
    return RunOnPty(request);
  };
  PtyResult shown = run(false);
  EXPECT_EQ(shown.ExitCode, 0);
  // The window draws its status lines with escape sequences of its own, and ESC and BEL as
  // glyphs: the problem lines come once it is off, and from them on no ESC is sent.
  std::size_t lines = shown.Terminal.find(
      "A^[]0;PWNED^GB\\FILES.BBS not found\r\nC^[[2JD\\FILES.BBS not found\r\n");
  ASSERT_NE(lines, std::string::npos) << "shown as cat -v shows them";
  EXPECT_EQ(shown.Terminal.find('\x1b', lines), std::string::npos) << "no ESC sent with them";
  EXPECT_EQ(shown.Terminal.find(title), std::string::npos) << "no title sequence sent";
  EXPECT_EQ(shown.Terminal.find(clear + "D"), std::string::npos) << "no clear sent";
  PtyReplay replay = ReplayTerminal(shown.Terminal, 80, 25);
  EXPECT_EQ(replay.Snaps.count("PWNED"), 0u) << "the window title left alone";
  ASSERT_GE(replay.Main.size(), 4u);
  EXPECT_EQ(Trimmed(replay.Main[0]), "A^[]0;PWNED^GB\\FILES.BBS not found") << "not cleared";
  EXPECT_EQ(Trimmed(replay.Main[1]), "C^[[2JD\\FILES.BBS not found");
  EXPECT_EQ(Trimmed(replay.Main[2]), kSummary);

  PtyResult file = run(true);
  EXPECT_EQ(file.ExitCode, 0);
  EXPECT_EQ(file.Err,
            "A" + title + "B\\FILES.BBS not found\nC" + clear + "D\\FILES.BBS not found\n")
      << "a file gets the bytes as they are";
}

// Every cell of the frame and the title of a window whose top-left corner is (top, left).
void ExpectWholeFrame(const PtyPicture& picture, int top, int left, const std::string& label) {
  EXPECT_EQ(PictureText(picture, top, left, left + 57),
            Glyphs("\xC9" + std::string(21, '\xCD') + "\xB5Quandel 1.10\xC6" +
                   std::string(21, '\xCD') + "\xBB"))
      << label << ": top border";
  for (int row = top + 1; row <= top + 13; ++row) {
    EXPECT_EQ(PictureText(picture, row, left, left), Glyphs("\xBA")) << label << ": row " << row;
    EXPECT_EQ(PictureText(picture, row, left + 57, left + 57), Glyphs("\xBA"))
        << label << ": row " << row;
  }
  EXPECT_EQ(PictureText(picture, top + 14, left, left + 23),
            Glyphs("\xC8" + std::string(23, '\xCD')))
      << label << ": bottom border";
  EXPECT_EQ(PictureText(picture, top + 14, left + 57, left + 57), Glyphs("\xBC")) << label;
}

TEST_F(TerminalTest, AStopHandsTheTerminalBackAndContinuingRedrawsTheWholeWindow) {
  PtyResult result = RunOnPty(LongRun(PtyRequest::Key::Stop));
  ASSERT_TRUE(result.Paused) << "held after the problem lines";
  EXPECT_EQ(result.ExitCode, 0);
  EXPECT_EQ(std::count(result.Err.begin(), result.Err.end(), '\n'), 20000) << "every problem";
  // The last picture with the title: the window as it was just before it came off at once.
  PtyReplay replay = ReplayTerminal(result.Terminal, 80, 25, 5, "Quandel 1.10");
  ASSERT_EQ(replay.Snaps.count("stopped-noecho"), 0u) << "typing not echoed while stopped";
  ASSERT_EQ(replay.Snaps.count("stopped-echo"), 1u) << "the run was stopped";
  const PtyPicture& stopped = replay.Snaps["stopped-echo"];
  EXPECT_FALSE(stopped.AltScreen) << "the shell's screen while stopped";
  EXPECT_FALSE(stopped.CursorHidden) << "the cursor while stopped";
  EXPECT_EQ(replay.AltEntries, 2) << "the window taken up again on continuing";
  ASSERT_EQ(replay.Snaps.count("last"), 1u);
  EXPECT_EQ(replay.Snaps["last"].AltEntries, 2) << "a picture from after the stop";
  ExpectWholeFrame(replay.Snaps["last"], 5, 12, "the window just before it came off");
  EXPECT_FALSE(replay.AltScreen);
  EXPECT_FALSE(replay.CursorHidden);
  EXPECT_TRUE(result.EchoAtEnd);
}

// Ctrl-C hands the terminal back at once and ends the run at its next step: the problem lines
// gathered for later are written, and nothing else.
TEST_F(TerminalTest, ABreakWritesTheGatheredProblemLinesAndNothingMore) {
  PtyResult result = RunOnPty(LongRun(PtyRequest::Key::Break));
  ASSERT_TRUE(result.Paused) << "held after the problem lines";
  EXPECT_EQ(result.ExitCode, 255);
  EXPECT_EQ(std::count(result.Err.begin(), result.Err.end(), '\n'), 20000) << "every problem";
  EXPECT_EQ(result.Out, "");
  PtyReplay replay = ReplayTerminal(result.Terminal, 80, 25);
  EXPECT_FALSE(replay.AltScreen) << "the terminal still handed back";
  EXPECT_TRUE(result.EchoAtEnd);
}

// A terminal without an alternate screen keeps what it shows: the window must be gone from it
// by the time the run ends, with or without the shrinking.
TEST_F(TerminalTest, WithoutAnAlternateScreenNoCellOfTheWindowIsLeft) {
  for (const char* term : {"linux", "vt100"}) {
    for (const char* option : {"-q", "-qp"}) {
      std::string label = std::string(term) + " " + option;
      PtyResult result = Quandel({{"TERM", term}}, false, {option});
      EXPECT_EQ(result.ExitCode, 0) << label;
      PtyReplay replay = ReplayTerminal(result.Terminal, 80, 25);
      ASSERT_EQ(replay.Main.size(), 25u);
      for (int row = 1; row <= 25; ++row) {
        std::string text = Trimmed(replay.Main[row - 1]);
        if (row == 23) {
          EXPECT_EQ(text, kSummary) << label << ": the summary at the bottom";
        } else if (row == 24) {
          EXPECT_EQ(text.rfind("Elapsed time ", 0), 0u) << label;
        } else {
          EXPECT_EQ(text, "") << label << ": row " << row << " left behind";
        }
      }
    }
  }
}

// The whole window, centred in what the terminal shows, or none of it and a note.
TEST_F(TerminalTest, ATerminalShowsTheWholeWindowOrNoneOfIt) {
  struct Case {
    const char* label;
    int cols, rows;
    std::vector<std::string> args;
    int top, left;  // of the window on the terminal; 0: none
  } cases[] = {
      {"80x25", 80, 25, {"-qp"}, 5, 12},
      {"60x20", 60, 20, {"-qp"}, 3, 2},
      {"58x15", 58, 15, {"-qp"}, 1, 1},
      {"-g on 25 rows, as without it", 80, 25, {"-qpg"}, 5, 12},
      {"-g on 70 rows, centred for 66", 80, 70, {"-qpg"}, 26, 12},
      {"70 rows", 80, 70, {"-qp"}, 28, 12},
      {"40x12", 40, 12, {"-qp"}, 0, 0},
      {"57x25", 57, 25, {"-qp"}, 0, 0},
  };
  for (const Case& c : cases) {
    MakeAreas();
    PtyRequest request;
    request.Dir = dir_;
    request.Args = c.args;
    request.Env = {{"TERM", "xterm-256color"}};
    request.Cols = c.cols;
    request.Rows = c.rows;
    request.OutToFile = true;
    PtyResult result = RunOnPty(request);
    EXPECT_EQ(result.ExitCode, 0) << c.label;
    EXPECT_EQ(MaskElapsed(result.Out), std::string(kSummary) + "\nElapsed time hh:mm:ss\n")
        << c.label;
    if (c.top == 0) {
      EXPECT_EQ(result.Err, "Terminal smaller than 58x15: no status window\n") << c.label;
      EXPECT_EQ(result.Terminal, "") << c.label << ": nothing drawn";
      continue;
    }
    EXPECT_EQ(result.Err, "") << c.label;
    // Taken off at once: the last picture with the title shows the window whole.
    PtyReplay replay = ReplayTerminal(result.Terminal, c.cols, c.rows, c.top, "Quandel 1.10");
    if (replay.Snaps.count("last") != 1) {
      ADD_FAILURE() << c.label << ": the window's title never shown";
      continue;
    }
    ExpectWholeFrame(replay.Snaps["last"], c.top, c.left, c.label);
  }
}

// The clock in the bottom border of a window whose top-left corner is (top, left).
void ExpectClock(const PtyPicture& picture, int top, int left, const std::string& label) {
  EXPECT_EQ(PictureText(picture, top + 14, left + 24, left + 24), Glyphs("\xB5")) << label;
  EXPECT_TRUE(std::regex_match(PictureText(picture, top + 14, left + 25, left + 32),
                               std::regex("\\d\\d:\\d\\d:\\d\\d")))
      << label << ": clock";
  EXPECT_EQ(PictureText(picture, top + 14, left + 33, left + 33), Glyphs("\xC6")) << label;
}

// A run held at the open of R1's listing and then of R2's, where the terminal changes size.
PtyRequest ResizedRun(const std::string& dir, int cols, int rows,
                      const std::vector<PtyRequest::Size>& sizes) {
  MakeDir(dir + "/AREA");
  WriteFile(dir + "/AREA/FILES.BBS", "TOOLS.ZIP     [ 5]Tools\r\n");
  for (const char* area : {"R1", "R2"}) {
    MakeDir(dir + "/" + area);
    WriteFile(dir + "/" + area + "/FILES.BBS", "DONE.ZIP      [1] Spaced\r\n");
  }
  WriteFile(dir + "/AREALIST.CTL", "AREA\r\ngone\r\nR1\r\nR2\r\n");
  PtyRequest request;
  request.Dir = dir;
  request.Args = {"-qp"};
  request.Env = {{"TERM", "xterm-256color"}};
  request.Cols = cols;
  request.Rows = rows;
  request.OutToFile = true;
  request.PauseAt = sizes.size() == 1 ? "/R1/FILES.BBS" : "/R1/FILES.BBS\n/R2/FILES.BBS";
  request.AtPause = PtyRequest::Key::Resize;
  request.Sizes = sizes;
  return request;
}

// Each new size shows the whole window again, centred in it: frame, title, clock, and nothing
// left of where it stood before.
TEST_F(TerminalTest, AResizedTerminalShowsTheWholeWindowCentredAgain) {
  struct Step {
    int cols, rows;
    int top, left;  // of the window on the terminal at that size
  };
  struct Case {
    const char* label;
    int cols, rows, top, left;  // at the start
    std::vector<Step> steps;
  } cases[] = {
      {"100x30 to 70x20 and back", 100, 30, 8, 22, {{70, 20, 3, 7}, {100, 30, 8, 22}}},
      {"80x25 to 120x40", 80, 25, 5, 12, {{120, 40, 12, 32}}},
  };
  for (const Case& c : cases) {
    SetUp();
    std::vector<PtyRequest::Size> sizes;
    for (const Step& step : c.steps) sizes.push_back({step.cols, step.rows});
    PtyResult result = RunOnPty(ResizedRun(dir_, c.cols, c.rows, sizes));
    ASSERT_EQ(result.Resized, static_cast<int>(c.steps.size())) << c.label;
    EXPECT_EQ(result.ExitCode, 0) << c.label;
    EXPECT_EQ(result.Err, "GONE\\FILES.BBS not found\n") << c.label;
    EXPECT_EQ(MaskElapsed(result.Out), std::string(kSummary) + "\nElapsed time hh:mm:ss\n")
        << c.label;
    const Step& last = c.steps.back();
    PtyReplay replay = ReplayTerminal(result.Terminal, c.cols, c.rows, last.top, "Quandel 1.10");
    // Just before the first change, the window at the start; just before each later one, the
    // window at the size before it; at the end, the last picture with the title.
    std::vector<std::pair<std::string, Step>> pictures = {
        {"resize-1", {c.cols, c.rows, c.top, c.left}}};
    for (std::size_t i = 1; i < c.steps.size(); ++i) {
      pictures.push_back({"resize-" + std::to_string(i + 1), c.steps[i - 1]});
    }
    pictures.push_back({"last", last});
    for (const auto& [name, step] : pictures) {
      std::string label = std::string(c.label) + ", " + name + " at " + std::to_string(step.cols) +
                          "x" + std::to_string(step.rows);
      ASSERT_EQ(replay.Snaps.count(name), 1u) << label;
      const PtyPicture& picture = replay.Snaps[name];
      ASSERT_EQ(picture.Rows.size(), static_cast<std::size_t>(step.rows)) << label;
      ExpectWholeFrame(picture, step.top, step.left, label);
      // Drawn whole after a change; before the first, the clock may still wait for an
      // unforced refresh.
      if (name != "resize-1") ExpectClock(picture, step.top, step.left, label);
      for (int row = 1; row <= step.rows; ++row) {
        if (row >= step.top && row < step.top + 15) {
          EXPECT_EQ(PictureText(picture, row, 1, step.left - 1), std::string(step.left - 1, ' '))
              << label << ": left of the window, row " << row;
          continue;
        }
        EXPECT_EQ(PictureText(picture, row, 1, step.cols), std::string(step.cols, ' '))
            << label << ": row " << row;
      }
    }
    EXPECT_FALSE(replay.AltScreen) << c.label;
    EXPECT_FALSE(replay.CursorHidden) << c.label;
    EXPECT_TRUE(result.EchoAtEnd) << c.label;
    TearDown();
  }
}

// A terminal made smaller than the window gives it up: handed back, and the run goes on
// headless to its normal end.
TEST_F(TerminalTest, ATerminalShrunkBelowTheWindowIsHandedBack) {
  PtyResult result = RunOnPty(ResizedRun(dir_, 80, 25, {{40, 12}}));
  ASSERT_EQ(result.Resized, 1);
  EXPECT_EQ(result.ExitCode, 0);
  EXPECT_EQ(result.Err,
            "GONE\\FILES.BBS not found\nTerminal smaller than 58x15: no status window\n")
      << "the line gathered for after the window, then the note";
  EXPECT_EQ(MaskElapsed(result.Out), std::string(kSummary) + "\nElapsed time hh:mm:ss\n");
  std::size_t mark = result.Terminal.find(ResizeMark(40, 12));
  ASSERT_NE(mark, std::string::npos);
  EXPECT_EQ(result.Terminal.find("Quandel 1.10", mark), std::string::npos) << "not drawn again";
  PtyReplay replay = ReplayTerminal(result.Terminal, 80, 25);
  ASSERT_EQ(replay.Snaps.count("resize-1"), 1u);
  ExpectWholeFrame(replay.Snaps["resize-1"], 5, 12, "before the change");
  EXPECT_FALSE(replay.AltScreen) << "normal screen back";
  EXPECT_FALSE(replay.CursorHidden) << "cursor visible";
  EXPECT_TRUE(result.EchoAtEnd) << "terminal modes back";
  ASSERT_EQ(replay.Main.size(), 12u) << "the size at the end";
}

}  // namespace
