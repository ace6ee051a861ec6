#include "display/toolkit.h"

#include <string>

#include "display/screen.h"
#include "display/terminal.h"
#include "display/video.h"
#include "platform/dos.h"

void ToolkitInit() {
  TermInit();
  ScreenInit(TermCols(), TermRows());
  // The host has no video modes: the mode word only says whether colour can be shown.
  std::string no_colour;
  bool colour = !(DosGetEnv("NO_COLOR", no_colour) && !no_colour.empty()) && TermColours() >= 8;
  CurrentVideoMode = colour ? 3 : 7;
  HerculesType = 0;
}
