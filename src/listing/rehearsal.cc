#include "listing/rehearsal.h"

#include "display/status_window.h"
#include "listing/rewrite.h"
#include "listing/space_counter.h"
#include "platform/console.h"
#include "platform/text_file.h"

namespace {

// The rule looks at the first piece of a long line alone: it holds the head and the byte after it.
static_assert(TextLineHead >= CounterHead);

// Reads the rest of a line that goes on past the piece read, passing each piece to show.
template <typename Show>
void RestOfLine(TextFile& file, Show show) {
  std::string_view piece;
  do {
    TextReadLine(file, piece);
    TickClock();
    show(piece);
  } while (file.LineGoesOn);
}

void SkipLine(TextFile& file) {
  std::string_view piece;
  TextReadLine(file, piece);
  if (file.LineGoesOn) RestOfLine(file, [](std::string_view) {});
}

}  // namespace

void RehearseListing(const std::string& dir) {
  TextFile listing;
  std::string leaf;
  if (!OpenListing(dir, listing, leaf)) return;
  // The run would leave this area as it is: nothing of it would change.
  if (ReportObstacle(dir, WorkNameFor(dir, leaf))) {
    TextClose(listing);
    return;
  }
  // The same listing a line behind: a line too long to hold is shown old from the one and new
  // from the other, each read as it goes.
  TextFile again;
  TextAssign(again, listing.Name);
  if (TextResetSoft(again) != 0) {
    TextClose(listing);
    return;
  }
  static SpacedLine spaced;  // kept between areas, as the run keeps its own
  std::string_view line;
  bool named = false;
  auto show = [](std::string_view piece) { TextWrite(StdOut, piece); };
  while (!TextEof(listing)) {
    // Checked: a line that cannot be read ends the rehearsal as it would end the run.
    TextReadLine(listing, line);
    TickClock();
    bool goes_on = listing.LineGoesOn;
    if ((line.empty() || line[0] != ' ') && SpaceCounter(line, spaced)) {
      if (!named) TextWriteLine(StdOut, dir + "FILES.BBS");
      named = true;
      // Kept before the listing reads on: the rule looks at the first piece alone.
      std::string spaced_head =
          std::string(spaced.Head) + std::string(spaced.Middle) + std::string(spaced.Tail);
      TextWrite(StdOut, "-");
      TextWrite(StdOut, line);
      if (goes_on) RestOfLine(listing, show);
      TextWriteLine(StdOut, "");
      TextWrite(StdOut, "+");
      TextWrite(StdOut, spaced_head);
      std::string_view first;
      TextReadLine(again, first);
      if (again.LineGoesOn) RestOfLine(again, show);
      TextWriteLine(StdOut, "");
      continue;
    }
    if (goes_on) RestOfLine(listing, [](std::string_view) {});
    SkipLine(again);
  }
  TextClose(again);
  TextClose(listing);
  TickClock();
}
