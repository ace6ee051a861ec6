// The terminal that mirrors the virtual screen. The program links the ncursesw side
// (terminal_curses.cc); unit tests link a fake that records what was asked of it.
#pragma once

#include <cstdint>

// Finds the controlling terminal; headless without one, or with TERM unset or "dumb".
// Gives the terminal's size and colour count.
void TermInit();
[[nodiscard]] bool TermHeadless();
int TermCols();
int TermRows();
int TermColours();
// Brings the terminal up to date with the virtual screen: at once when forced, otherwise at
// most every 30 ms.
void TermRefresh(bool force);
// The alternate screen while a window is up; off hands the normal screen back.
void TermAlternateScreen(bool on);
void TermCursor(bool visible);
void TermTone(int hertz);  // 0 silences; only a Linux console has a speaker
void TermBell();
void TermPause(int milliseconds);
// Hands the terminal back usable: normal screen, visible cursor, default colours.
void TermRestore();
// The same from a signal handler: async-signal-safe.
void TermRestoreFromSignal();
