#include "display/toolkit.h"

#include "display/screen.h"
#include "display/terminal.h"

void ToolkitInit() {
  TermInit();
  ScreenInit(TermCols(), TermRows());
}
