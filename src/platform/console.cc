/*
 * Sets up the console streams and writes lines to them; the Terminal flag, set at binding, decides
 * whether control characters are made visible.
 */
#include "platform/console.h"

#include "text/text_ops.h"

TextFile StdOut;
TextFile StdErr;

bool BindStdHandle(TextFile& stream, int handle) {
  // Checked before stream is touched, so a refused handle leaves it as it was.
  if (handle != 0 && handle != 1 && handle != 2 && handle != 4) return false;
  stream = TextFile{};
  stream.Handle = handle;
  stream.Mode = TextMode::Output;
  stream.LineEnd.assign(1, '\n');
  stream.FlushEachLine = true;
  stream.Unbuffered = handle == 2;
  stream.Terminal = DosIsTerminal(handle);
  stream.Buffer.reset(new char[TextBufferSize]);
  return true;
}

void ConsoleWriteLine(TextFile& stream, std::string_view line) {
  if (stream.Terminal) {
    TextWriteLine(stream, VisibleControls(line));
  } else {
    TextWriteLine(stream, line);
  }
}
