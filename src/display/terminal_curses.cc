// The virtual screen mirrored onto the controlling terminal through ncursesw. The terminal is
// only taken over while a window is up, so that usage text, the summary and error reports
// land on the shell's normal screen.
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/kd.h>
#endif
// term.h defines its capability names as macros: it comes last, and nothing here is named
// like a capability.
#include <term.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "display/cp437.h"
#include "display/terminal.h"
#include "display/terminal_state.h"
#include "platform/dos.h"

// The terminal's state and its signal flags live here (terminal_state.h says what each is).
TermState Terminal;
volatile sig_atomic_t TermIsHeadless = 1;
volatile sig_atomic_t TermCursesOn = 0;
volatile sig_atomic_t TermContinued = 0;
volatile sig_atomic_t TermResized = 0;
volatile sig_atomic_t TermSpeaker = 0;

namespace {

constexpr std::int64_t kRefreshGapMs = 30;

void EnterGlyphLocale() {
  TermLocales& locales = Terminal.Locales;
  if (locales.Glyphs != static_cast<locale_t>(0)) locales.Outer = uselocale(locales.Glyphs);
}
void LeaveGlyphLocale() {
  TermLocales& locales = Terminal.Locales;
  if (locales.Glyphs != static_cast<locale_t>(0)) uselocale(locales.Outer);
}

// The glyphs need a locale that can encode them. The user's own is taken unless it is the
// plain C locale, which a clean environment gives a UTF-8 terminal.
void ChooseGlyphLocale() {
  locale_t& glyphs = Terminal.Locales.Glyphs;
  glyphs = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (glyphs != static_cast<locale_t>(0)) {
    const char* codeset = nl_langinfo_l(CODESET, glyphs);
    if (std::strcmp(codeset, "ANSI_X3.4-1968") != 0 && std::strcmp(codeset, "ASCII") != 0) return;
    freelocale(glyphs);
  }
  glyphs = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
}

int AppendRestoreByte(int ch) {
  TermHandBack& hand_back = Terminal.HandBack;
  if (hand_back.RestoreLength < sizeof hand_back.Restore) {
    hand_back.Restore[hand_back.RestoreLength++] = static_cast<char>(ch);
  }
  return ch;
}

void AppendRestoreCap(const char* name) {
  char* text = tigetstr(name);
  if (text == nullptr || text == reinterpret_cast<char*>(-1)) return;
  tputs(text, 1, AppendRestoreByte);
}

bool HasCap(const char* name) {
  char* text = tigetstr(name);
  return text != nullptr && text != reinterpret_cast<char*>(-1);
}

// The PC's colour order (blue before red) in the terminal's order.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

short CursesColour(int pc_colour) {
  return static_cast<short>(kCursesColour[pc_colour & 7] + (pc_colour & 8));
}

short PairOf(int fg, int bg) {
  if (Terminal.Colours.OwnPairs) return static_cast<short>(1 + bg * Terminal.Colours.Used + fg);
  // Pair 0 cannot be changed: grey on black takes it.
  return static_cast<short>(bg * Terminal.Colours.Used + (fg ^ 7));
}

void SetUpColours() {
  Terminal.Colours.Used = 0;
  if (Terminal.Device.NoColour || !has_colors() || start_color() != OK || COLORS < 8) return;
  for (int count : {16, 8}) {
    if (count > COLORS) continue;
    if (COLOR_PAIRS < count * count) continue;
    Terminal.Colours.Used = count;
    Terminal.Colours.OwnPairs = COLOR_PAIRS > count * count;
    break;
  }
  for (int bg = 0; bg < Terminal.Colours.Used; ++bg) {
    for (int fg = 0; fg < Terminal.Colours.Used; ++fg) {
      short pair = PairOf(fg, bg);
      if (pair != 0) init_pair(pair, CursesColour(fg), CursesColour(bg));
    }
  }
}

void DrawCell(int row, int col, ScreenCell cell, bool blink_on) {
  wchar_t glyph[2] = {static_cast<wchar_t>(Cp437Glyph(cell.Char)), L'\0'};
  int fg = cell.Attr & 0x0F;
  int bg = (cell.Attr >> 4) & 0x07;
  attr_t attrs = A_NORMAL;
  short pair = 0;
  if ((cell.Attr & 0x80) != 0) {
    if (blink_on) {
      attrs |= A_BLINK;
    } else {
      bg |= 8;
    }
  }
  if (Terminal.Colours.Used != 0) {
    if (Terminal.Colours.Used == 8) {
      if ((fg & 8) != 0) attrs |= A_BOLD;
      fg &= 7;
      bg &= 7;
    }
    pair = PairOf(fg, bg);
  } else {
    // A monochrome screen's reading of the attribute byte.
    if ((fg & 8) != 0) attrs |= A_BOLD;
    if ((fg & 7) == 0 && (bg & 7) == 0) {
      glyph[0] = L' ';
    } else if ((fg & 7) == 0) {
      attrs |= A_REVERSE;
    } else if ((fg & 7) == 1 && (bg & 7) == 0) {
      attrs |= A_UNDERLINE;
    }
  }
  cchar_t wide;
  setcchar(&wide, glyph, attrs, pair, nullptr);
  mvadd_wch(row, col, &wide);
}

// The first virtual row or column shown (from 0), else the one that centres the box, as far
// as the screen reaches. Where the terminal holds the whole screen it is 0, and below 0 by
// half of what the terminal grew past its size at the start: the start's picture, centred.
int ViewOffset(int first, int last, int shown_size, int total, int start_size) {
  if (total <= shown_size) {
    int home = total > start_size ? total : start_size;
    return shown_size > home ? -((shown_size - home) / 2) : 0;
  }
  int offset = first - 1 - (shown_size - (last - first + 1)) / 2;
  if (offset > total - shown_size) offset = total - shown_size;
  return offset < 0 ? 0 : offset;
}

void ApplyCursor(bool visible) {
  Terminal.Mirror.CursorSeen = visible;
  curs_set(visible ? 1 : 0);
}

// Sends the cells that changed since the last time; the curses screen is up.
void Mirror(const TermPicture& picture) {
  const TermSize& size = Terminal.Size;
  TermView& view = Terminal.View;
  TermMirror& mirror = Terminal.Mirror;
  int row_offset = ViewOffset(view.Top, view.Bottom, size.Rows, picture.Rows, size.StartRows);
  int col_offset = ViewOffset(view.Left, view.Right, size.Cols, picture.Cols, size.StartCols);
  if (row_offset != view.Row || col_offset != view.Col) {
    // The margin around a smaller screen holds nothing.
    erase();
    mirror.RepaintAll = true;
  }
  view.Row = row_offset;
  view.Col = col_offset;
  // The terminal's rows and columns that show the screen: [first, end).
  int first_row = row_offset < 0 ? -row_offset : 0;
  int first_col = col_offset < 0 ? -col_offset : 0;
  int end_row = picture.Rows - row_offset < size.Rows ? picture.Rows - row_offset : size.Rows;
  int end_col = picture.Cols - col_offset < size.Cols ? picture.Cols - col_offset : size.Cols;
  if (mirror.Shown.size() != static_cast<std::size_t>(size.Rows) * size.Cols) {
    mirror.Shown.assign(static_cast<std::size_t>(size.Rows) * size.Cols, ScreenCell{});
    mirror.RepaintAll = true;
  }
  bool changed = mirror.RepaintAll;
  for (int row = first_row; row < end_row; ++row) {
    const ScreenCell* source =
        &picture.Cells[static_cast<std::size_t>(row + row_offset) * picture.Cols + col_offset];
    ScreenCell* shown = &mirror.Shown[static_cast<std::size_t>(row) * size.Cols];
    for (int col = first_col; col < end_col; ++col) {
      if (!mirror.RepaintAll && source[col].Char == shown[col].Char &&
          source[col].Attr == shown[col].Attr) {
        continue;
      }
      shown[col] = source[col];
      DrawCell(row, col, source[col], picture.BlinkOn);
      changed = true;
    }
  }
  mirror.RepaintAll = false;
  if (picture.CursorVisible != mirror.CursorSeen) {
    ApplyCursor(picture.CursorVisible);
    changed = true;
  }
  int cursor_row = picture.CursorRow - 1 - row_offset;
  int cursor_col = picture.CursorCol - 1 - col_offset;
  if (picture.CursorVisible && cursor_row >= first_row && cursor_row < end_row &&
      cursor_col >= first_col && cursor_col < end_col) {
    int at_row = 0;
    int at_col = 0;
    getyx(stdscr, at_row, at_col);
    if (at_row != cursor_row || at_col != cursor_col) changed = true;
    move(cursor_row, cursor_col);
  }
  if (changed) refresh();
}

// A terminal too small for the window: cleared (one without an alternate screen keeps what
// it shows), handed back as at an end, and not drawn on again. After a stop it already shows
// the shell's screen, which stays.
void GiveUp() {
  if (TermContinued == 0) {
    erase();
    clearok(curscr, TRUE);
    refresh();
  }
  TermContinued = 0;
  endwin();
  TermCursesOn = 0;
  TermIsHeadless = 1;
  TermSpeaker = 0;
  Terminal.GaveUp = true;
}

// The terminal changed size: where it still holds the window, curses takes the new size and
// every cell is drawn anew, the window centred again; else it is given up.
void TakeNewSize() {
  TermResized = 0;
  struct winsize now = {};
  if (ioctl(Terminal.Device.Fd, TIOCGWINSZ, &now) != 0 || now.ws_row == 0 || now.ws_col == 0) {
    return;
  }
  TermSize& size = Terminal.Size;
  size.Rows = now.ws_row;
  size.Cols = now.ws_col;
  if (size.Cols < size.SmallestCols || size.Rows < size.SmallestRows) {
    GiveUp();
    return;
  }
  resizeterm(size.Rows, size.Cols);
  erase();
  clearok(curscr, TRUE);
  Terminal.Mirror.RepaintAll = true;
}

// After a stop the terminal holds the shell's screen and modes, and curses still believes
// what it sent before: the modes, the alternate screen, the cursor and the colours are taken
// again, and every cell is drawn anew.
void Resume(const TermPicture& picture) {
  TermContinued = 0;
  TermKeepShellModes();
  def_shell_mode();
  reset_prog_mode();
  TermSendResume();
  vidattr(A_NORMAL);
  curs_set(1);
  ApplyCursor(picture.CursorVisible);
  clearok(curscr, TRUE);
  Terminal.Mirror.RepaintAll = true;
  Mirror(picture);
}

int AppendResumeByte(int ch) {
  Terminal.HandBack.Resume += static_cast<char>(ch);
  return ch;
}

}  // namespace

void TermInit(bool no_colour) {
  Terminal.Device.NoColour = no_colour;
  const char* type = std::getenv("TERM");
  if (type == nullptr || *type == '\0' || std::strcmp(type, "dumb") == 0) return;
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  int error = 0;
  if (!isatty(fd) || setupterm(type, fd, &error) != OK) {
    close(fd);
    return;
  }
  if (!HasCap("cup")) {
    del_curterm(cur_term);
    close(fd);
    return;
  }
  int count = tigetnum("colors");
  Terminal.Device.Colours = count > 0 ? count : 0;
  struct winsize size = {};
  if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    Terminal.Size.Rows = size.ws_row;
    Terminal.Size.Cols = size.ws_col;
  } else {
    int tinfo_rows = tigetnum("lines");
    int tinfo_cols = tigetnum("cols");
    if (tinfo_rows > 0) Terminal.Size.Rows = tinfo_rows;
    if (tinfo_cols > 0) Terminal.Size.Cols = tinfo_cols;
  }
  Terminal.Size.StartRows = Terminal.Size.Rows;
  Terminal.Size.StartCols = Terminal.Size.Cols;
  Terminal.HandBack.RestoreLength = 0;
  AppendRestoreByte('\x18');
  AppendRestoreCap("sgr0");
  if (!no_colour) AppendRestoreCap("op");
  AppendRestoreCap("cnorm");
  AppendRestoreCap("rmcup");
  char* enter_alternate = tigetstr("smcup");
  Terminal.HandBack.Resume.clear();
  if (enter_alternate != nullptr && enter_alternate != reinterpret_cast<char*>(-1)) {
    tputs(enter_alternate, 1, AppendResumeByte);
  }
  del_curterm(cur_term);
  Terminal.Device.Fd = fd;
  Terminal.Device.Type = type;
#if defined(__linux__)
  char keyboard = 0;
  TermSpeaker = ioctl(fd, KDGKBTYPE, &keyboard) == 0;
#endif
  TermKeepShellModes();
  ChooseGlyphLocale();
  TermIsHeadless = 0;
  TermCatchSignals();
}

bool TermHeadless() {
  return TermIsHeadless != 0;
}
void TermGoHeadless() {
  if (TermCursesOn != 0) return;
  TermIsHeadless = 1;
  TermSpeaker = 0;
}

int TermCols() {
  return Terminal.Size.Cols;
}
int TermRows() {
  return Terminal.Size.Rows;
}
int TermColours() {
  return Terminal.Device.Colours;
}

void TermRefresh(const TermPicture& picture, bool force) {
  if (TermCursesOn == 0) return;
  std::int64_t now = DosTicks();
  if (TermContinued == 0 && TermResized == 0 && !force &&
      now - Terminal.Mirror.LastRefreshMs < kRefreshGapMs)
    return;
  Terminal.Mirror.LastRefreshMs = now;
  EnterGlyphLocale();
  if (TermResized != 0) TakeNewSize();  // which may give the terminal up
  if (TermCursesOn != 0) {
    if (TermContinued != 0) {
      Resume(picture);
    } else {
      Mirror(picture);
    }
  }
  LeaveGlyphLocale();
}

void TermSmallest(int cols, int rows) {
  Terminal.Size.SmallestCols = cols;
  Terminal.Size.SmallestRows = rows;
}

bool TermGaveUp() {
  bool was = Terminal.GaveUp;
  Terminal.GaveUp = false;
  return was;
}

void TermKeepInView(int left, int top, int right, int bottom) {
  Terminal.View.Left = left;
  Terminal.View.Top = top;
  Terminal.View.Right = right;
  Terminal.View.Bottom = bottom;
}

void TermAlternateScreenOff() {
  if (TermIsHeadless != 0 || TermCursesOn == 0) return;
  EnterGlyphLocale();
  endwin();
  TermCursesOn = 0;
  LeaveGlyphLocale();
}

void TermAlternateScreenOn(const TermPicture& picture) {
  if (TermIsHeadless != 0 || TermCursesOn != 0) return;
  EnterGlyphLocale();
  if (Terminal.Curses == nullptr) {
    int out_fd = fcntl(Terminal.Device.Fd, F_DUPFD_CLOEXEC, 3);
    int in_fd = fcntl(Terminal.Device.Fd, F_DUPFD_CLOEXEC, 3);
    FILE* out = out_fd >= 0 ? fdopen(out_fd, "w") : nullptr;
    FILE* in = in_fd >= 0 ? fdopen(in_fd, "r") : nullptr;
    if (out != nullptr && in != nullptr)
      Terminal.Curses = newterm(Terminal.Device.Type.c_str(), out, in);
    if (Terminal.Curses == nullptr) {
      // No drawing after all: the run goes on headless.
      if (out != nullptr) fclose(out);
      if (in != nullptr) fclose(in);
      TermIsHeadless = 1;
      LeaveGlyphLocale();
      return;
    }
    set_term(Terminal.Curses);
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    SetUpColours();
  }
  TermCursesOn = 1;
  // A size change while no window was up is taken before the first cell is drawn.
  if (TermResized != 0) TakeNewSize();
  if (TermCursesOn != 0) {
    clearok(curscr, TRUE);
    Terminal.Mirror.RepaintAll = true;
    ApplyCursor(picture.CursorVisible);
    Mirror(picture);
  }
  LeaveGlyphLocale();
}

void TermCursor(bool visible) {
  if (TermCursesOn == 0) return;
  EnterGlyphLocale();
  ApplyCursor(visible);
  refresh();
  LeaveGlyphLocale();
}

void TermTone(int hertz) {
#if defined(__linux__)
  if (TermSpeaker == 0) return;
  // The PC timer's clock divided by the pitch; 0 silences.
  int divisor = hertz > 0 ? 1193180 / hertz : 0;
  (void)ioctl(Terminal.Device.Fd, KIOCSOUND, divisor);
#else
  (void)hertz;
#endif
}

void TermBell() {
  if (TermIsHeadless != 0 || TermSpeaker != 0) return;
  (void)!write(Terminal.Device.Fd, "\a", 1);
}

void TermPause(int milliseconds) {
  if (TermIsHeadless != 0 || milliseconds <= 0) return;
  DosWait(milliseconds);
}

void TermRestore() {
  TermTone(0);
  TermAlternateScreenOff();
}
