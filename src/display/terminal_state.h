// What the real terminal keeps between calls: the curses side (terminal_curses.cc) owns it,
// and the stop and continue side (terminal_stop_posix.cc) hands the terminal back and takes
// it again from it. The host's own: the logic sees terminal.h.
#pragma once

#include <locale.h>
#include <signal.h>
#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "display/screen_cell.h"

struct screen;  // ncurses's SCREEN, which only terminal_curses.cc looks into

// The controlling terminal as found at the start.
struct TermDevice {
  int Fd = -1;            // /dev/tty
  std::string Type;       // TERM
  int Colours = 16;       // its colour count; a headless run pretends a colour card's
  bool NoColour = false;  // the sysop asked for none
};

struct TermSize {
  int Cols = 80;
  int Rows = 25;
  // The size when the run began, which the screen was made for.
  int StartCols = 80;
  int StartRows = 25;
  // A terminal that shrinks below this while a window is up is given up.
  int SmallestCols = 1;
  int SmallestRows = 1;
};

// The locale that encodes the glyphs while curses draws, and the one it stands in for.
struct TermLocales {
  locale_t Glyphs = static_cast<locale_t>(0);
  locale_t Outer = static_cast<locale_t>(0);
};

// The colours chosen for the terminal.
struct TermColourChoice {
  int Used = 0;           // 0: attributes only; else 8 or 16
  bool OwnPairs = false;  // one pair per colour combination from 1; else pair 0 is grey on black
};

// The box kept in view, and the virtual cell shown at the terminal's top left (from 0).
struct TermView {
  int Left = 1, Top = 1, Right = 80, Bottom = 25;
  int Row = 0, Col = 0;
};

// What the terminal shows, so that a refresh sends only the cells that changed.
struct TermMirror {
  std::vector<ScreenCell> Shown;  // Size.Rows by Size.Cols
  bool RepaintAll = true;
  bool CursorSeen = true;
  std::int64_t LastRefreshMs = 0;
};

// Made at the start, before the terminal is first taken; a handler only reads it, and only
// while the terminal is taken (TermCursesOn). The run takes the shell's modes again after a stop.
struct TermHandBack {
  // What a signal handler writes: cancel a half-sent sequence, default colours and
  // attributes, normal cursor, normal screen.
  char Restore[256] = {};
  std::size_t RestoreLength = 0;
  // What takes the terminal again after a stop: the alternate screen.
  std::string Resume;
  // The shell's modes, put back with Restore; taken again after each stop.
  struct termios ShellModes = {};
  bool HaveShellModes = false;
};

struct TermState {
  TermDevice Device;
  TermSize Size;
  TermLocales Locales;
  TermColourChoice Colours;
  TermView View;
  TermMirror Mirror;
  TermHandBack HandBack;
  screen* Curses = nullptr;  // made when a window first comes up, and kept
  bool GaveUp = false;       // for TermGaveUp
};

extern TermState Terminal;

// What a signal handler sets, or reads while the run changes it, is each a volatile
// sig_atomic_t of its own: the only objects a handler may share with the run it interrupts.
extern volatile sig_atomic_t TermIsHeadless;
extern volatile sig_atomic_t TermCursesOn;  // the curses screen is up
// Set when the run continues after a stop: the terminal then shows what the shell left.
extern volatile sig_atomic_t TermContinued;
// Set when the terminal changed size: the next refresh takes the size and draws anew.
extern volatile sig_atomic_t TermResized;
// A Linux console's speaker sounds the tones; a handler silences it.
extern volatile sig_atomic_t TermSpeaker;

// Installed before curses starts, which then leaves stopping and size changes to these
// handlers. A stop ignored at start stays ignored.
void TermCatchSignals();
// The shell's modes as they are now, for the next hand-back.
void TermKeepShellModes();
// Takes the terminal again after a stop: the bytes of HandBack.Resume.
void TermSendResume();
