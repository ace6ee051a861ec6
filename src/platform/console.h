// The console streams. Console lines end in LF; standard error is unbuffered and standard
// output is written out at every line end, so the two interleave in the order written.
#pragma once

#include "platform/text_file.h"

extern TextFile StdOut;
extern TextFile StdErr;

// Binds stream to DOS handle 0, 1, 2 or 4 for writing; false for any other handle.
bool BindStdHandle(TextFile& stream, int handle);
// Writes a line that holds text from the sysop's files: on a terminal with its control
// characters shown as `cat -v` does (VisibleControls), so that none of them acts there (a
// window title set, the screen cleared); elsewhere (a file, a pipe, cron's mail) as it is.
void ConsoleWriteLine(TextFile& stream, std::string_view line);
