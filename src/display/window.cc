#include "display/window.h"

#include <algorithm>
#include <new>

#include "display/screen.h"
#include "display/screen_picture.h"
#include "display/sound.h"
#include "display/terminal.h"

bool ScrollByBios = true;
bool BreakCheck = true;
bool ExplodeOn = false;
int ExplodeStepMs = 0;
bool WindowTones = false;
bool ShadowOn = false;
bool MonoColourMap = true;
std::string FrameGlyphs = "\xB3\xC4\xD9\xBF\xC0\xDA";

namespace {

// Indexes into FrameGlyphs, in SetFrame's order.
enum { kVertical, kHorizontal, kLowerRight, kUpperRight, kLowerLeft, kUpperLeft };

// Pitch of a growing window at full size; earlier steps climb to it in even steps from here.
constexpr int kTopToneHz = 1320;
constexpr int kBottomToneHz = 440;

std::vector<Window*> stack;

struct Box {
  int Left, Top, Right, Bottom;
};

int Width(const Window& window) {
  return window.Right - window.Left + 1;
}
int Height(const Window& window) {
  return window.Bottom - window.Top + 1;
}

bool FitsScreen(const Window& window) {
  return window.Left >= 1 && window.Top >= 1 && window.Right <= ScreenCols &&
         window.Bottom <= ScreenRows;
}

// The interior: inside the frame of a framed window, the whole window otherwise.
Box Interior(const Window& window) {
  int inset = window.Framed ? 1 : 0;
  return {window.Left + inset, window.Top + inset, window.Right - inset, window.Bottom - inset};
}

void FillBox(const Box& box, std::uint8_t attr) {
  for (int row = box.Top; row <= box.Bottom; ++row) {
    for (int col = box.Left; col <= box.Right; ++col) ScreenAt(row, col) = {' ', attr};
  }
}

void DrawFrame(const Window& window, const Box& box) {
  auto glyph = [&](std::size_t which) -> std::uint8_t {
    return which < window.Frame.size() ? static_cast<std::uint8_t>(window.Frame[which]) : ' ';
  };
  for (int col = box.Left + 1; col < box.Right; ++col) {
    ScreenAt(box.Top, col) = {glyph(kHorizontal), window.FrameAttr};
    ScreenAt(box.Bottom, col) = {glyph(kHorizontal), window.FrameAttr};
  }
  for (int row = box.Top + 1; row < box.Bottom; ++row) {
    ScreenAt(row, box.Left) = {glyph(kVertical), window.FrameAttr};
    ScreenAt(row, box.Right) = {glyph(kVertical), window.FrameAttr};
  }
  ScreenAt(box.Top, box.Left) = {glyph(kUpperLeft), window.FrameAttr};
  ScreenAt(box.Top, box.Right) = {glyph(kUpperRight), window.FrameAttr};
  ScreenAt(box.Bottom, box.Left) = {glyph(kLowerLeft), window.FrameAttr};
  ScreenAt(box.Bottom, box.Right) = {glyph(kLowerRight), window.FrameAttr};
}

// The title sits between the brackets, centred by p = (width - n) div 2; a title too long
// for the border between the corners is cut so that both brackets stay inside it.
void DrawTitle(const Window& window) {
  int width = Width(window);
  if (window.Title.empty() || width < 5) return;
  std::string title = window.Title.substr(0, static_cast<std::size_t>(width - 4));
  int n = static_cast<int>(title.size());
  int p = (width - n) / 2;
  ScreenAt(window.Top, window.Left + p - 1) = {static_cast<std::uint8_t>(TitleBrackets[0]),
                                               window.FrameAttr};
  PutText(title, window.Top, window.Left + p, window.TitleAttr);
  ScreenAt(window.Top, window.Left + p + n) = {static_cast<std::uint8_t>(TitleBrackets[1]),
                                               window.FrameAttr};
}

// Steps of growing or shrinking: one row above and one below per step.
int ExplodeSteps(const Window& window) {
  return (Height(window) + 1) / 2;
}

// The box of step (1 to steps), centred on the window; the last step is the full window.
Box StepBox(const Window& window, int step, int steps) {
  int width = Width(window) * step / steps;
  int height = Height(window) * step / steps;
  if (width < 2) width = Width(window) < 2 ? Width(window) : 2;
  if (height < 2) height = Height(window) < 2 ? Height(window) : 2;
  int left = window.Left + (Width(window) - width) / 2;
  int top = window.Top + (Height(window) - height) / 2;
  return {left, top, left + width - 1, top + height - 1};
}

int StepTone(int step, int steps) {
  return kBottomToneHz + (kTopToneHz - kBottomToneHz) * step / steps;
}

void DrawStep(const Window& window, int step, int steps) {
  Box box = StepBox(window, step, steps);
  if (window.Framed && box.Right > box.Left && box.Bottom > box.Top) {
    FillBox({box.Left + 1, box.Top + 1, box.Right - 1, box.Bottom - 1}, window.WindowAttr);
    DrawFrame(window, box);
  } else {
    FillBox(box, window.WindowAttr);
  }
  if (window.Tones) ToneOn(StepTone(step, steps));
  TermRefresh(ScreenPicture(), true);
  DelayMs(window.ExplodeMs);
}

void SaveBeneath(Window& window) {
  window.Beneath.clear();
  for (int row = window.Top; row <= window.Bottom; ++row) {
    for (int col = window.Left; col <= window.Right; ++col) {
      window.Beneath.push_back(ScreenAt(row, col));
    }
  }
}

void RestoreBeneath(const Window& window) {
  std::size_t i = 0;
  for (int row = window.Top; row <= window.Bottom; ++row) {
    for (int col = window.Left; col <= window.Right; ++col)
      ScreenAt(row, col) = window.Beneath[i++];
  }
}

}  // namespace

bool WinCreate(Window*& window, int left, int top, int right, int bottom, bool framed, bool clear,
               bool keep_contents, std::uint8_t window_attr, std::uint8_t frame_attr,
               std::uint8_t title_attr, const std::string& title) {
  window = nullptr;
  int min_size = framed ? 2 : 1;
  if (right - left + 1 < min_size || bottom - top + 1 < min_size) return false;
  Window* made = new (std::nothrow) Window;
  if (made == nullptr) return false;
  made->Left = left;
  made->Top = top;
  made->Right = right;
  made->Bottom = bottom;
  if (!FitsScreen(*made)) {
    delete made;
    return false;
  }
  made->Framed = framed;
  made->Clear = clear;
  made->KeepContents = keep_contents;
  made->WindowAttr = window_attr;
  made->FrameAttr = frame_attr;
  made->TitleAttr = title_attr;
  made->Title = title;
  made->Frame = FrameGlyphs;
  made->Explode = ExplodeOn;
  made->ExplodeMs = ExplodeStepMs;
  made->Tones = WindowTones;
  window = made;
  return true;
}

bool WinShow(Window* window) {
  // The screen may have changed size since the window was made.
  if (window == nullptr || window->Shown || !FitsScreen(*window)) return false;
  SaveBeneath(*window);
  window->SavedCursorRow = CursorRow;
  window->SavedCursorCol = CursorCol;
  // The terminal changes screens first, so that a growing window is seen on the new one.
  if (stack.empty()) TermAlternateScreenOn(ScreenPicture());
  if (window->Explode) {
    int steps = ExplodeSteps(*window);
    for (int step = 1; step <= steps; ++step) DrawStep(*window, step, steps);
    if (window->Tones) ToneOff();
  }
  Box interior = Interior(*window);
  if (window->Clear) FillBox(interior, window->WindowAttr);
  if (window->Framed) {
    DrawFrame(*window, {window->Left, window->Top, window->Right, window->Bottom});
    DrawTitle(*window);
  }
  window->Shown = true;
  stack.push_back(window);
  TermRefresh(ScreenPicture(), true);
  return true;
}

void WinScroll(bool up, int rows) {
  if (stack.empty() || rows < 1) return;
  const Window& window = *stack.back();
  Box box = Interior(window);
  int height = box.Bottom - box.Top + 1;
  if (rows > height) rows = height;
  int left = std::max(box.Left, 1);
  int right = std::min(box.Right, ScreenCols);
  for (int i = 0; i < height - rows; ++i) {
    int to = up ? box.Top + i : box.Bottom - i;
    int from = up ? to + rows : to - rows;
    // A status line scrolls the whole window: rows on the screen move in one copy each.
    if (to >= 1 && to <= ScreenRows && from >= 1 && from <= ScreenRows && left == box.Left &&
        right == box.Right) {
      std::copy_n(&ScreenAt(from, left), right - left + 1, &ScreenAt(to, left));
      continue;
    }
    for (int col = box.Left; col <= box.Right; ++col) ScreenAt(to, col) = ScreenAt(from, col);
  }
  if (up) {
    FillBox({box.Left, box.Bottom - rows + 1, box.Right, box.Bottom}, window.WindowAttr);
  } else {
    FillBox({box.Left, box.Top, box.Right, box.Top + rows - 1}, window.WindowAttr);
  }
}

Window* WinRemoveTop() {
  if (stack.empty()) return nullptr;
  Window* window = stack.back();
  // The window's last state (newest line, clock) reaches the terminal before it goes.
  TermRefresh(ScreenPicture(), true);
  if (window->Explode) {
    int steps = ExplodeSteps(*window);
    for (int step = steps - 1; step >= 1; --step) {
      RestoreBeneath(*window);
      DrawStep(*window, step, steps);
    }
    if (window->Tones && steps > 1) ToneOff();
  }
  RestoreBeneath(*window);
  CursorRow = window->SavedCursorRow;
  CursorCol = window->SavedCursorCol;
  window->Shown = false;
  stack.pop_back();
  // Drawn before the terminal leaves the alternate screen: a terminal without one keeps
  // what it shows then, and no cell of the window may stay.
  TermRefresh(ScreenPicture(), true);
  if (stack.empty()) TermAlternateScreenOff();
  return window;
}

void WinFree(Window* window) {
  // A window still on screen stays allocated: the stack still points at it.
  if (window != nullptr && window->Shown) return;
  delete window;
}

Window* TopmostWindow() {
  return stack.empty() ? nullptr : stack.back();
}

void SetFrame(std::uint8_t vertical, std::uint8_t horizontal, std::uint8_t lower_right,
              std::uint8_t upper_right, std::uint8_t lower_left, std::uint8_t upper_left) {
  FrameGlyphs = {static_cast<char>(vertical),    static_cast<char>(horizontal),
                 static_cast<char>(lower_right), static_cast<char>(upper_right),
                 static_cast<char>(lower_left),  static_cast<char>(upper_left)};
}
