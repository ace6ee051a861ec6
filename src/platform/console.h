// The console streams. Console lines end in LF; standard error is unbuffered and standard
// output is written out at every line end, so the two interleave in the order written.
#pragma once

#include "platform/text_file.h"

extern TextFile StdOut;
extern TextFile StdErr;

// Binds stream to DOS handle 0, 1, 2 or 4 for writing; false for any other handle. A handle
// that a terminal shows makes a Terminal stream, whose bytes are shown as `cat -v` shows them,
// so that no byte of the sysop's files acts there (a window title set, the screen cleared);
// Utf8 when the locale (LC_ALL, else LC_CTYPE, else LANG) names UTF-8. Elsewhere (a file, a
// pipe, cron's mail) bytes go as they are.
bool BindStdHandle(TextFile& stream, int handle);
