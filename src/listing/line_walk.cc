// Each line of the listing goes to the counter rule by its head; what the rule keeps is written
// on from the read block as it stands, so that a run of lines that stay as they are and end in
// CR LF, most of a listing, goes out in one piece, and a long line streams through.
#include "listing/line_walk.h"

#include "display/status_window.h"
#include "listing/line_splitter.h"
#include "listing/space_counter.h"
#include "platform/run_time.h"

void SpaceListing(TextFile& listing, TextWriter& work, std::size_t read_size) {
  LineSplitter split;
  static SpacedLine spaced;  // its room is kept from line to line
  SplitStart(split, listing, read_size);
  // A read that failed with checking off ends the walk with the rest unwritten.
  while (SplitRead(split)) {
    // The bytes of the block from written on wait to go out in one piece.
    const char* written = split.Bytes.data() + split.At;
    LinePiece piece;
    while (SplitNext(split, piece)) {
      const char* text = piece.Text.data();
      // A line that begins with a blank continues the entry above and stays as it is.
      if (piece.Head && !piece.Text.empty() && text[0] != ' ' && SpaceCounter(piece.Text, spaced)) {
        TextWrite(work, std::string_view(written, spaced.Head.size() + (text - written)));
        TextWrite(work, spaced.Middle);
        written = spaced.Tail.data();
      }
      if (piece.End == LineEnd::CrLf || piece.End == LineEnd::GoesOn) continue;
      // Every line is written with CR LF, whatever it ended in.
      const char* end = text + piece.Text.size();
      TextWrite(work, std::string_view(written, static_cast<std::size_t>(end - written)));
      TextWrite(work, "\r\n");
      written = split.Bytes.data() + split.At;
    }
    const char* held = split.Bytes.data() + split.At;
    TextWrite(work, std::string_view(written, static_cast<std::size_t>(held - written)));
    TickClock();
    // A break is noticed at every block, so that even a big listing ends at once.
    RtCheckBreak();
    // With checking off, a write that failed leaves nothing worth writing after it.
    if (IoFailed()) return;
  }
}
