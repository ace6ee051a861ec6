// The console streams. Console lines end in LF; standard error is unbuffered and standard
// output is written out at every line end, so the two interleave in the order written. A
// failed write is the run-time error at the caller's address (io_result.h).
#pragma once

#include <string>
#include <string_view>

#include "platform/dos.h"

struct ConStream {
  DosHandle Handle = DosNoHandle;  // none until bound, and after ConClose
  bool Unbuffered = false;         // standard error: written out at every write
  // Written out at every line end; else in whole blocks, for a diff that goes to a file.
  bool FlushEachLine = true;
  bool Terminal = false;  // bytes but the line end shown as `cat -v` does (VisibleControls)
  bool Utf8 = false;      // that terminal's locale is UTF-8: printable UTF-8 is shown as it is
  std::string Waiting;    // written, not yet handed to the host
};

extern ConStream StdOut;
extern ConStream StdErr;

// Binds stream to DOS handle 0, 1, 2 or 4 for writing; false for any other handle. A handle
// that a terminal shows makes a Terminal stream, so that no byte of the sysop's files acts there
// (a window title set, the screen cleared); Utf8 when the locale (LC_ALL, else LC_CTYPE, else
// LANG) names UTF-8. Elsewhere (a file, a pipe, cron's mail) bytes go as they are.
bool BindStdHandle(ConStream& stream, int handle);
void ConWrite(ConStream& stream, std::string_view text);
// Writes text and the line end.
void ConWriteLine(ConStream& stream, std::string_view text);
// Writes out what waits.
void ConFlush(ConStream& stream);
// Writes out what waits and lets go of the handle, which stays open, as DOS's run-time left
// it, so that the run-time support can still write its report there.
void ConClose(ConStream& stream);
