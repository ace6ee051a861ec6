// The terminal that mirrors the virtual screen. The program links the ncursesw side
// (terminal_curses.cc); unit tests link a fake that records what was asked of it.
#pragma once

#include <cstdint>

#include "display/screen_cell.h"

// What a refresh shows: the virtual screen's cells (row-major, Rows by Cols), the cursor (row
// and column from 1) and how attribute bit 7 reads. The terminal reads no other screen state.
struct TermPicture {
  const ScreenCell* Cells = nullptr;
  int Cols = 0;
  int Rows = 0;
  int CursorRow = 1;
  int CursorCol = 1;
  bool CursorVisible = true;
  bool BlinkOn = true;  // bit 7 blinks; off, it is a bright background
};

// Finds the controlling terminal; headless without one, or with TERM unset or "dumb".
// Gives the terminal's size and colour count. With no_colour (the sysop asked for none) no
// colour is set up, nor reset at the end.
void TermInit(bool no_colour);
[[nodiscard]] bool TermHeadless();
// Gives the terminal up before anything was drawn: the rest of the run is headless.
void TermGoHeadless();
int TermCols();
int TermRows();
int TermColours();
// Brings the terminal up to date with the picture: at once when forced, otherwise at most
// every 30 ms.
void TermRefresh(const TermPicture& picture, bool force);
// The box of the virtual screen to keep in view: where the virtual screen is larger than the
// terminal, the terminal shows the part of it that centres the box. A terminal made larger
// than it was at the start shows the start's picture in its middle.
void TermKeepInView(int left, int top, int right, int bottom);
// The smallest terminal that can show the window. When the terminal changes size while a
// window is up, the next refresh takes the new size and draws every cell anew, the box kept in
// view centred again; a terminal now smaller than this is given up instead: cleared, handed
// back as TermRestore does, and headless for the rest of the run.
void TermSmallest(int cols, int rows);
// True once after a refresh gave the terminal up for its size.
[[nodiscard]] bool TermGaveUp();
// The alternate screen while a window is up, showing the picture at once; off hands the normal
// screen back. While it is on, a stop (Ctrl-Z) hands the terminal back as an end does, and
// continuing redraws it; so does a change of the terminal's size (see TermSmallest).
void TermAlternateScreenOn(const TermPicture& picture);
void TermAlternateScreenOff();
void TermCursor(bool visible);
void TermTone(int hertz);  // 0 silences; only a Linux console has a speaker
void TermBell();
void TermPause(int milliseconds);
// Hands the terminal back usable: normal screen, visible cursor, default colours.
void TermRestore();
// The same from a signal handler: async-signal-safe.
void TermRestoreFromSignal();
// For a break: the terminal handed back from a signal handler, and nothing drawn after it.
void TermGiveUpFromSignal();
