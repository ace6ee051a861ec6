// The line walk written the plain way, a line read at a time and the counter rule on each, to
// hold the program's walk by masks to.
#pragma once

#include <string_view>

#include "listing/space_counter.h"
#include "platform/text_file.h"
#include "platform/text_writer.h"

inline void PlainSpaceListing(TextFile& listing, TextWriter& work) {
  SpacedLine spaced;
  std::string_view line;
  while (!TextEof(listing)) {
    TextReadLine(listing, line);
    // Of a long line the rule sees the first piece, which holds the head; the rest is copied.
    bool spaced_line = (line.empty() || line[0] != ' ') && SpaceCounter(line, spaced);
    if (spaced_line) {
      TextWrite(work, spaced.Head);
      TextWrite(work, spaced.Middle);
      TextWrite(work, spaced.Tail);
    } else {
      TextWrite(work, line);
    }
    while (listing.LineGoesOn) {
      TextReadLine(listing, line);
      TextWrite(work, line);
    }
    TextWrite(work, "\r\n");
  }
}
