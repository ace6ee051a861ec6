#include "display/window.h"

bool ScrollByBios = true;
bool BreakCheck = true;
bool ExplodeOn = false;
int ExplodeStepMs = 0;
bool WindowTones = false;
bool ShadowOn = false;
bool MonoColourMap = true;
std::string FrameGlyphs = "\xB3\xC4\xD9\xBF\xC0\xDA";

// Stand-in: windows are records only until the window layer is built.
bool WinCreate(Window*& window, int left, int top, int right, int bottom, bool framed, bool clear,
               bool keep_contents, std::uint8_t window_attr, std::uint8_t frame_attr,
               std::uint8_t title_attr, const std::string& title) {
  window = new Window;
  window->Left = left;
  window->Top = top;
  window->Right = right;
  window->Bottom = bottom;
  window->Framed = framed;
  window->Clear = clear;
  window->KeepContents = keep_contents;
  window->WindowAttr = window_attr;
  window->FrameAttr = frame_attr;
  window->TitleAttr = title_attr;
  window->Title = title;
  return true;
}
bool WinShow(Window*) {
  return true;
}
void WinScroll(bool, int) {}
Window* WinRemoveTop() {
  return nullptr;
}
void WinFree(Window* window) {
  delete window;
}
Window* TopmostWindow() {
  return nullptr;
}
void SetFrame(std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t) {}
