// Toolkit start: before the program's own start-up it learns the terminal, the video mode
// and the screen size.
#pragma once

void ToolkitInit();
