#include "listing/rehearsal.h"

#include "display/status_window.h"
#include "listing/rewrite.h"
#include "listing/space_counter.h"
#include "platform/console.h"
#include "platform/text_file.h"

void RehearseListing(const std::string& dir) {
  TextFile listing;
  std::string leaf;
  if (!OpenListing(dir, listing, leaf)) return;
  // The run would leave this area as it is: nothing of it would change.
  if (ReportObstacle(dir, WorkNameFor(dir, leaf))) {
    TextClose(listing);
    return;
  }
  static SpacedLine spaced;  // kept between areas, as the run keeps its own
  std::string_view line;
  bool named = false;
  while (!TextEof(listing)) {
    // Checked: a line that cannot be read ends the rehearsal as it would end the run.
    TextReadLine(listing, line);
    TickClock();
    if ((line.empty() || line[0] != ' ') && SpaceCounter(line, spaced)) {
      if (!named) TextWriteLine(StdOut, dir + "FILES.BBS");
      named = true;
      TextWriteLine(StdOut, "-", line, {});
      TextWrite(StdOut, "+");
      TextWriteLine(StdOut, spaced.Head, spaced.Middle, spaced.Tail);
    }
  }
  TextClose(listing);
  TickClock();
}
