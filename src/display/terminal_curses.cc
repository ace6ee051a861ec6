// The virtual screen mirrored onto the controlling terminal through ncursesw. The terminal is
// only taken over while a window is up, so that usage text, the summary and error reports
// land on the shell's normal screen.
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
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

namespace {

constexpr long kRefreshGapNs = 30'000'000;

volatile sig_atomic_t headless = 1;
int tty_fd = -1;
std::string term_type;
int term_cols = 80;
int term_rows = 25;
int start_cols = 80;  // the size when the run began, which the screen was made for
int start_rows = 25;
// A terminal that shrinks below this while a window is up is given up.
int smallest_cols = 1;
int smallest_rows = 1;
bool gave_up = false;   // for TermGaveUp
int term_colours = 16;  // what a headless run pretends, like a colour card
bool console_speaker = false;
locale_t glyph_locale = static_cast<locale_t>(0);
locale_t outer_locale = static_cast<locale_t>(0);

SCREEN* curses_screen = nullptr;
volatile sig_atomic_t curses_on = 0;
// Set when the run continues after a stop: the terminal then shows what the shell left.
volatile sig_atomic_t continued = 0;
// Set when the terminal changed size: the next refresh takes the size and draws anew.
volatile sig_atomic_t resized = 0;

// What the signal handler writes: cancel a half-sent sequence, default colours and
// attributes, normal cursor, normal screen.
char restore_bytes[256];
std::size_t restore_length = 0;
// What takes the terminal again after a stop: the alternate screen.
std::string resume_bytes;
struct termios shell_modes;
bool have_shell_modes = false;

int colours_used = 0;    // 0: attributes only; else 8 or 16
bool own_pairs = false;  // one pair per colour combination from 1; else pair 0 is grey on black

std::vector<ScreenCell> shown;  // what the terminal shows, term_rows by term_cols
bool repaint_all = true;
// The box kept in view, and the virtual cell shown at the terminal's top left (from 0).
int view_left = 1, view_top = 1, view_right = 80, view_bottom = 25;
int view_row = 0, view_col = 0;
bool cursor_seen = true;
std::int64_t last_refresh_ns = 0;

void EnterGlyphLocale() {
  if (glyph_locale != static_cast<locale_t>(0)) outer_locale = uselocale(glyph_locale);
}
void LeaveGlyphLocale() {
  if (glyph_locale != static_cast<locale_t>(0)) uselocale(outer_locale);
}

// The glyphs need a locale that can encode them. The user's own is taken unless it is the
// plain C locale, which a clean environment gives a UTF-8 terminal.
void ChooseGlyphLocale() {
  glyph_locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (glyph_locale != static_cast<locale_t>(0)) {
    const char* codeset = nl_langinfo_l(CODESET, glyph_locale);
    if (std::strcmp(codeset, "ANSI_X3.4-1968") != 0 && std::strcmp(codeset, "ASCII") != 0) return;
    freelocale(glyph_locale);
  }
  glyph_locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
}

bool NoColourAsked() {
  const char* value = std::getenv("NO_COLOR");
  return value != nullptr && *value != '\0';
}

int AppendRestoreByte(int ch) {
  if (restore_length < sizeof restore_bytes)
    restore_bytes[restore_length++] = static_cast<char>(ch);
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

std::int64_t MonotonicNs() {
  struct timespec now;
#if defined(CLOCK_MONOTONIC_COARSE)
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
#else
  clock_gettime(CLOCK_MONOTONIC, &now);
#endif
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The PC's colour order (blue before red) in the terminal's order.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

short CursesColour(int pc_colour) {
  return static_cast<short>(kCursesColour[pc_colour & 7] + (pc_colour & 8));
}

short PairOf(int fg, int bg) {
  if (own_pairs) return static_cast<short>(1 + bg * colours_used + fg);
  // Pair 0 cannot be changed: grey on black takes it.
  return static_cast<short>(bg * colours_used + (fg ^ 7));
}

void SetUpColours() {
  colours_used = 0;
  if (NoColourAsked() || !has_colors() || start_color() != OK || COLORS < 8) return;
  for (int count : {16, 8}) {
    if (count > COLORS) continue;
    if (COLOR_PAIRS < count * count) continue;
    colours_used = count;
    own_pairs = COLOR_PAIRS > count * count;
    break;
  }
  for (int bg = 0; bg < colours_used; ++bg) {
    for (int fg = 0; fg < colours_used; ++fg) {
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
  if (colours_used != 0) {
    if (colours_used == 8) {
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
  cursor_seen = visible;
  curs_set(visible ? 1 : 0);
}

// Sends the cells that changed since the last time; the curses screen is up.
void Mirror(const TermPicture& picture) {
  int row_offset = ViewOffset(view_top, view_bottom, term_rows, picture.Rows, start_rows);
  int col_offset = ViewOffset(view_left, view_right, term_cols, picture.Cols, start_cols);
  if (row_offset != view_row || col_offset != view_col) {
    // The margin around a smaller screen holds nothing.
    erase();
    repaint_all = true;
  }
  view_row = row_offset;
  view_col = col_offset;
  // The terminal's rows and columns that show the screen: [first, end).
  int first_row = row_offset < 0 ? -row_offset : 0;
  int first_col = col_offset < 0 ? -col_offset : 0;
  int end_row = picture.Rows - row_offset < term_rows ? picture.Rows - row_offset : term_rows;
  int end_col = picture.Cols - col_offset < term_cols ? picture.Cols - col_offset : term_cols;
  if (shown.size() != static_cast<std::size_t>(term_rows) * term_cols) {
    shown.assign(static_cast<std::size_t>(term_rows) * term_cols, ScreenCell{});
    repaint_all = true;
  }
  bool changed = repaint_all;
  for (int row = first_row; row < end_row; ++row) {
    const ScreenCell* source =
        &picture.Cells[static_cast<std::size_t>(row + row_offset) * picture.Cols + col_offset];
    ScreenCell* mirror = &shown[static_cast<std::size_t>(row) * term_cols];
    for (int col = first_col; col < end_col; ++col) {
      if (!repaint_all && source[col].Char == mirror[col].Char &&
          source[col].Attr == mirror[col].Attr) {
        continue;
      }
      mirror[col] = source[col];
      DrawCell(row, col, source[col], picture.BlinkOn);
      changed = true;
    }
  }
  repaint_all = false;
  if (picture.CursorVisible != cursor_seen) {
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
  if (continued == 0) {
    erase();
    clearok(curscr, TRUE);
    refresh();
  }
  continued = 0;
  endwin();
  curses_on = 0;
  headless = true;
  console_speaker = false;
  gave_up = true;
}

// The terminal changed size: where it still holds the window, curses takes the new size and
// every cell is drawn anew, the window centred again; else it is given up.
void TakeNewSize() {
  resized = 0;
  struct winsize size = {};
  if (ioctl(tty_fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return;
  term_rows = size.ws_row;
  term_cols = size.ws_col;
  if (term_cols < smallest_cols || term_rows < smallest_rows) {
    GiveUp();
    return;
  }
  resizeterm(term_rows, term_cols);
  erase();
  clearok(curscr, TRUE);
  repaint_all = true;
}

// After a stop the terminal holds the shell's screen and modes, and curses still believes
// what it sent before: the modes, the alternate screen, the cursor and the colours are taken
// again, and every cell is drawn anew.
void Resume(const TermPicture& picture) {
  continued = 0;
  have_shell_modes = tcgetattr(tty_fd, &shell_modes) == 0;
  def_shell_mode();
  reset_prog_mode();
  (void)!write(tty_fd, resume_bytes.data(), resume_bytes.size());
  vidattr(A_NORMAL);
  curs_set(1);
  ApplyCursor(picture.CursorVisible);
  clearok(curscr, TRUE);
  repaint_all = true;
  Mirror(picture);
}

void OnContinue(int) {
  if (curses_on != 0) continued = 1;
}

void OnResize(int) {
  resized = 1;
}

// A stop hands the terminal back as an end does, then stops as it would have without this
// handler; the run goes on here when it is continued.
void OnStop(int) {
  int saved_errno = errno;
  TermRestoreFromSignal();
  struct sigaction stop = {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction mine = {};
  sigaction(SIGTSTP, &stop, &mine);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(SIGTSTP);
  sigaction(SIGTSTP, &mine, nullptr);
  if (curses_on != 0) continued = 1;
  errno = saved_errno;
}

// Installed before curses starts, which then leaves stopping and size changes to these
// handlers. A stop ignored at start stays ignored.
void CatchStops() {
  struct sigaction action = {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  action.sa_handler = OnResize;
  sigaction(SIGWINCH, &action, nullptr);
  struct sigaction before = {};
  if (sigaction(SIGTSTP, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) return;
  action.sa_handler = OnStop;
  sigaction(SIGTSTP, &action, nullptr);
  action.sa_handler = OnContinue;
  sigaction(SIGCONT, &action, nullptr);
}

int AppendResumeByte(int ch) {
  resume_bytes += static_cast<char>(ch);
  return ch;
}

}  // namespace

void TermInit() {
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
  term_colours = count > 0 ? count : 0;
  struct winsize size = {};
  if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    term_rows = size.ws_row;
    term_cols = size.ws_col;
  } else {
    int tinfo_rows = tigetnum("lines");
    int tinfo_cols = tigetnum("cols");
    if (tinfo_rows > 0) term_rows = tinfo_rows;
    if (tinfo_cols > 0) term_cols = tinfo_cols;
  }
  start_rows = term_rows;
  start_cols = term_cols;
  restore_length = 0;
  AppendRestoreByte('\x18');
  AppendRestoreCap("sgr0");
  if (!NoColourAsked()) AppendRestoreCap("op");
  AppendRestoreCap("cnorm");
  AppendRestoreCap("rmcup");
  char* enter_alternate = tigetstr("smcup");
  resume_bytes.clear();
  if (enter_alternate != nullptr && enter_alternate != reinterpret_cast<char*>(-1)) {
    tputs(enter_alternate, 1, AppendResumeByte);
  }
  del_curterm(cur_term);
#if defined(__linux__)
  char keyboard = 0;
  console_speaker = ioctl(fd, KDGKBTYPE, &keyboard) == 0;
#endif
  have_shell_modes = tcgetattr(fd, &shell_modes) == 0;
  ChooseGlyphLocale();
  term_type = type;
  tty_fd = fd;
  headless = false;
  CatchStops();
}

bool TermHeadless() {
  return headless;
}
void TermGoHeadless() {
  if (curses_on != 0) return;
  headless = true;
  console_speaker = false;
}

int TermCols() {
  return term_cols;
}
int TermRows() {
  return term_rows;
}
int TermColours() {
  return term_colours;
}

void TermRefresh(const TermPicture& picture, bool force) {
  if (curses_on == 0) return;
  std::int64_t now = MonotonicNs();
  if (continued == 0 && resized == 0 && !force && now - last_refresh_ns < kRefreshGapNs) return;
  last_refresh_ns = now;
  EnterGlyphLocale();
  if (resized != 0) TakeNewSize();  // which may give the terminal up
  if (curses_on != 0) {
    if (continued != 0) {
      Resume(picture);
    } else {
      Mirror(picture);
    }
  }
  LeaveGlyphLocale();
}

void TermSmallest(int cols, int rows) {
  smallest_cols = cols;
  smallest_rows = rows;
}

bool TermGaveUp() {
  bool was = gave_up;
  gave_up = false;
  return was;
}

void TermKeepInView(int left, int top, int right, int bottom) {
  view_left = left;
  view_top = top;
  view_right = right;
  view_bottom = bottom;
}

void TermAlternateScreenOff() {
  if (headless || curses_on == 0) return;
  EnterGlyphLocale();
  endwin();
  curses_on = 0;
  LeaveGlyphLocale();
}

void TermAlternateScreenOn(const TermPicture& picture) {
  if (headless || curses_on != 0) return;
  EnterGlyphLocale();
  if (curses_screen == nullptr) {
    int out_fd = fcntl(tty_fd, F_DUPFD_CLOEXEC, 3);
    int in_fd = fcntl(tty_fd, F_DUPFD_CLOEXEC, 3);
    FILE* out = out_fd >= 0 ? fdopen(out_fd, "w") : nullptr;
    FILE* in = in_fd >= 0 ? fdopen(in_fd, "r") : nullptr;
    if (out != nullptr && in != nullptr) curses_screen = newterm(term_type.c_str(), out, in);
    if (curses_screen == nullptr) {
      // No drawing after all: the run goes on headless.
      if (out != nullptr) fclose(out);
      if (in != nullptr) fclose(in);
      headless = true;
      LeaveGlyphLocale();
      return;
    }
    set_term(curses_screen);
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    SetUpColours();
  }
  curses_on = 1;
  // A size change while no window was up is taken before the first cell is drawn.
  if (resized != 0) TakeNewSize();
  if (curses_on != 0) {
    clearok(curscr, TRUE);
    repaint_all = true;
    ApplyCursor(picture.CursorVisible);
    Mirror(picture);
  }
  LeaveGlyphLocale();
}

void TermCursor(bool visible) {
  if (curses_on == 0) return;
  EnterGlyphLocale();
  ApplyCursor(visible);
  refresh();
  LeaveGlyphLocale();
}

void TermTone(int hertz) {
#if defined(__linux__)
  if (!console_speaker) return;
  // The PC timer's clock divided by the pitch; 0 silences.
  int divisor = hertz > 0 ? 1193180 / hertz : 0;
  (void)ioctl(tty_fd, KIOCSOUND, divisor);
#else
  (void)hertz;
#endif
}

void TermBell() {
  if (headless || console_speaker) return;
  (void)!write(tty_fd, "\a", 1);
}

void TermPause(int milliseconds) {
  if (headless || milliseconds <= 0) return;
  struct timespec wait = {milliseconds / 1000, (milliseconds % 1000) * 1'000'000L};
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

void TermRestore() {
  TermTone(0);
  TermAlternateScreenOff();
}

void TermGiveUpFromSignal() {
  TermRestoreFromSignal();
  curses_on = 0;
  headless = 1;
}

void TermRestoreFromSignal() {
#if defined(__linux__)
  if (console_speaker) (void)ioctl(tty_fd, KIOCSOUND, 0);
#endif
  if (curses_on == 0) return;
  (void)!write(tty_fd, restore_bytes, restore_length);
  if (have_shell_modes) tcsetattr(tty_fd, TCSANOW, &shell_modes);
}
