#include "display/toolkit.h"

#include <string>

#include "display/screen.h"
#include "display/terminal.h"
#include "display/video.h"
#include "platform/dos.h"

void ToolkitInit() {
  // NO_COLOR set to any text asks for no colour: neither shown nor reset at the end.
  std::string value;
  bool no_colour = DosGetEnv("NO_COLOR", value) && !value.empty();
  TermInit(no_colour);
  ScreenInit(TermCols(), TermRows());
  // The host has no video modes: the mode word only says whether colour can be shown.
  bool colour = !no_colour && TermColours() >= 8;
  CurrentVideoMode = colour ? 3 : 7;
  HerculesType = 0;
}
