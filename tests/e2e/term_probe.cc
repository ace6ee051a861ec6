// Draws through the virtual screen and the terminal mirror as the windows do, for the
// pseudo-terminal tests. Marks each moment worth a picture by setting the window title.
// Usage: term_probe window|glyphs|tall|twice|signal|sound|ticks COUNT
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "display/screen.h"
#include "display/screen_picture.h"
#include "display/terminal.h"
#include "display/toolkit.h"
#include "display/video.h"
#include "platform/run_time.h"

namespace {

// Writes the title sequence to the controlling terminal itself, so a mark gets there even when
// standard output is redirected.
void Mark(const char* name) {
  if (TermHeadless()) return;
  int fd = open("/dev/tty", O_WRONLY | O_NOCTTY);
  std::string title = std::string("\x1b]2;") + name + "\x07";
  (void)!write(fd, title.data(), title.size());
  close(fd);
}

// Takes less than 1000 ms: the whole wait goes into the nanosecond field, and nanosleep rejects
// 1000000000 or more there. 40 gives 40000000.
void Sleep(int milliseconds) {
  struct timespec wait = {0, milliseconds * 1000000L};
  nanosleep(&wait, nullptr);
}

void Say(const char* text) {
  (void)!write(1, text, std::strlen(text));
}

// The status window's layout on 80 by 25.
void DrawWindow(const char* clock) {
  // Row, column, then attribute. The corner at column 12 and 56 bars put the right corner at
  // column 69, where the sides below must stand too.
  PutText("\xC9" + std::string(56, '\xCD') + "\xBB", 5, 12, 0x1F);
  PutText("\xB5", 5, 34, 0x1F);
  PutText("Quandel 1.10", 5, 35, 0x1E);
  PutText("\xC6", 5, 47, 0x1F);
  for (int row = 6; row <= 18; ++row) {
    PutText("\xBA", row, 12, 0x1F);
    PutText(std::string(56, ' '), row, 13, 0x1A);
    PutText("\xBA", row, 69, 0x1F);
  }
  PutText("Reading AREALIST.CTL", 16, 14, 0x1F);
  PutText("Processing AREA\\FILES.BBS", 17, 14, 0x1B);
  PutText("\xC8" + std::string(56, '\xCD') + "\xBC", 19, 12, 0x1F);
  PutText("\xB5", 19, 36, 0x1F);
  // Eight characters fill columns 37 to 44, just up to the closing piece at 45; a longer clock
  // would be cut by it.
  PutText(clock, 19, 37, 0x1A);
  PutText("\xC6", 19, 45, 0x1F);
}

void Show() {
  CursorHidden();
  BlinkSwitch(false);
  TermAlternateScreenOn(ScreenPicture());
  TermRefresh(ScreenPicture(), true);
}

// The last picture is put out before the clearing, and the alternate screen is left only at the
// end, so text that follows lands on the normal screen.
void TakeOff() {
  TermRefresh(ScreenPicture(), true);
  ScreenClear();
  CursorNormal();
  TermRefresh(ScreenPicture(), true);
  TermAlternateScreenOff();
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  ToolkitInit();
  RtInstallSignalHandlers(TermGiveUpFromSignal);
  if (mode == "window" || mode == "signal") {
    DrawWindow("00:00:00");
    Show();
    Mark("shown");
    if (mode == "signal") {
      raise(SIGTERM);
      RtCheckBreak();  // as the program does after its next file step
    }
    // Within 30 ms of the last refresh: held back.
    PutText("00:00:01", 19, 37, 0x1A);
    TermRefresh(ScreenPicture(), false);
    Mark("held");
    // Outlasts the 30 ms, so the next refresh can show the clock drawn above without drawing it
    // again.
    Sleep(40);
    TermRefresh(ScreenPicture(), false);
    Mark("later");
    TakeOff();
  } else if (mode == "glyphs") {
    for (int code = 0; code < 256; ++code) {
      // Eight rows of 32, counted from 1: code 65 lands in row 3, column 2.
      ScreenAt(1 + code / 32, 1 + code % 32) = {static_cast<std::uint8_t>(code), 0x07};
    }
    for (int colour = 0; colour < 16; ++colour) {
      ScreenAt(10, 1 + colour) = {'X', static_cast<std::uint8_t>(colour)};
      // Colours 8 to 15 set the attribute's top bit, as 9 gives 0x97; Show turns blinking off so
      // that it means a bright background.
      ScreenAt(11, 1 + colour) = {'X', static_cast<std::uint8_t>((colour << 4) | 0x07)};
    }
    Show();
    Mark("glyphs");
    TakeOff();
  } else if (mode == "tall") {
    ScreenSetRows(66);
    PutText("ROW 1", 1, 1, 0x07);
    PutText("ROW 25", 25, 1, 0x07);
    PutText("ROW 26", 26, 1, 0x07);
    // Six characters from column 75 end in column 80, the last cell of the last row.
    PutText("ROW 66", 66, 75, 0x07);
    Show();
    Mark("tall");
    TakeOff();
  } else if (mode == "twice") {
    DrawWindow("00:00:00");
    Show();
    TakeOff();
    Say("between\n");
    DrawWindow("00:00:02");
    Show();
    Mark("again");
    TakeOff();
  } else if (mode == "ticks") {
    // The clock redrawn after every line of a long run: it changes now and then.
    long count = argc > 2 ? std::atol(argv[2]) : 0;
    DrawWindow("00:00:00");
    Show();
    for (long tick = 0; tick < count; ++tick) {
      char clock[16];
      // 10000 ticks make a second: tick 610000 gives 00:01:01, and the refreshes between see an
      // unchanged picture.
      std::snprintf(clock, sizeof clock, "00:%02ld:%02ld", tick / 600000 % 60, tick / 10000 % 60);
      PutText(clock, 19, 37, 0x1A);
      TermRefresh(ScreenPicture(), false);
    }
    TakeOff();
  } else if (mode == "sound") {
    TermTone(440);
    TermPause(5);
    TermTone(0);
    TermBell();
  }
  // An unknown or missing mode comes straight here without drawing.
  Say("1 download entry \"spaced\"\nElapsed time 00:00:01\n");
  return 0;
}
