// Framed windows over the virtual screen. A shown window saves the cells beneath it and the
// cursor, and puts both back when it comes off; the windows on screen form a stack.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "display/screen.h"

struct Window {
  int Left = 1, Top = 1, Right = 1, Bottom = 1;
  bool Framed = false;
  bool Clear = false;
  bool KeepContents = false;
  std::uint8_t WindowAttr = 0x07, FrameAttr = 0x07, TitleAttr = 0x07;
  std::string Title;
  std::string Frame;  // the six frame glyphs in SetFrame's order
  bool Explode = false;
  int ExplodeMs = 0;
  bool Tones = false;
  bool Shown = false;
  std::vector<ScreenCell> Beneath;
  int SavedCursorRow = 1, SavedCursorCol = 1;
};

// Settings taken by a window when it is created, and screen behaviour.
extern bool ScrollByBios;
extern bool BreakCheck;
extern bool ExplodeOn;
extern int ExplodeStepMs;
extern bool WindowTones;
extern bool ShadowOn;
extern bool MonoColourMap;
extern std::string FrameGlyphs;  // vertical, horizontal, lower-right, upper-right, lower-left,
                                 // upper-left
inline constexpr char TitleBrackets[2] = {'\xB5', '\xC6'};  // ╡ ╞

// Makes a window record; false when it cannot be made (memory short, or it does not fit the
// screen).
[[nodiscard]] bool WinCreate(Window*& window, int left, int top, int right, int bottom, bool framed,
                             bool clear, bool keep_contents, std::uint8_t window_attr,
                             std::uint8_t frame_attr, std::uint8_t title_attr,
                             const std::string& title);
// Saves what lies beneath, grows if exploding, draws frame and title (centred between the
// TitleBrackets), clears the interior; the window becomes the top one. False when it cannot
// be shown.
[[nodiscard]] bool WinShow(Window* window);
// Scrolls the interior of the top window by rows; vacated rows blank in its attribute.
void WinScroll(bool up, int rows);
// Takes the top window off, restoring the screen beneath and the cursor; nullptr when no
// window was up.
Window* WinRemoveTop();
// Releases a window record; nullptr, or a window still on screen, does nothing.
void WinFree(Window* window);
Window* TopmostWindow();
void SetFrame(std::uint8_t vertical, std::uint8_t horizontal, std::uint8_t lower_right,
              std::uint8_t upper_right, std::uint8_t lower_left, std::uint8_t upper_left);
