#include "listing/rehearsal.h"

#include "display/problem_lines.h"
#include "display/status_window.h"
#include "listing/listing_diff.h"
#include "listing/rewrite.h"
#include "platform/console.h"
#include "platform/text_file.h"

int ListingsChanged = 0;

void RehearseListing(DosArea& area) {
  static TextFile listing;  // kept with its buffer from area to area
  std::string leaf;
  if (!OpenListing(area, listing, leaf)) return;
  // The run's own decisions on the work name: what it may not remove, or another run's.
  std::string work = WorkNameFor(leaf);
  if (ReportHoles(area, listing) || ReportObstacle(area, work)) {
    TextClose(listing);
    return;
  }
  if (DosAreaWorkFileInUse(area, work)) {
    ShowProblem(area.Dir + "FILES.BBS is in use by another run");
    TextClose(listing);
    return;
  }
  std::string path;
  if (DosAreaHostPath(area, leaf, path) != 0) {
    ShowProblem(area.Dir + "FILES.BBS not found");
    TextClose(listing);
    return;
  }
  if (DiffListing(listing, path)) ++ListingsChanged;
  TextClose(listing);
  // A section goes out whole before any problem line of a later area.
  ConFlush(StdOut);
  TickClock();
}
