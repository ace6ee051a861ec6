/*
 * Squeezes the blanks out of a line's bracketed counter, giving three views that the string
 * overload joins into a new line.
 */
#include "listing/space_counter.h"

#include <algorithm>

std::int32_t EntriesSpaced = 0;

void SpaceCounterAt(std::string_view line, std::size_t open, std::size_t close, bool insert,
                    SpacedLine& spaced) {
  spaced.Head = line.substr(0, open);
  spaced.Tail = line.substr(close + 1);
  if (spaced.Room.size() < close - open + 2) spaced.Room.resize(close - open + 2);
  char* middle = spaced.Room.data();
  std::size_t kept = 0;
  for (std::size_t at = open; at < close; ++at) {
    // A blank is written too, but the next character overwrites it: "[ 5]" becomes "[5]".
    middle[kept] = line[at];
    kept += line[at] != ' ';
  }
  middle[kept++] = ']';
  middle[kept] = ' ';
  // As a number, insert is 1 or 0, taking in the blank after the bracket or not.
  spaced.Middle = std::string_view(middle, kept + insert);
  CountEntrySpaced();
}

bool SpaceCounter(std::string& line) {
  SpacedLine spaced;
  if (!SpaceCounter(std::string_view(line), spaced)) return false;
  // Built apart, since Head and Tail still point into line.
  std::string whole;
  whole.reserve(spaced.Head.size() + spaced.Middle.size() + spaced.Tail.size());
  whole.append(spaced.Head).append(spaced.Middle).append(spaced.Tail);
  line = std::move(whole);
  return true;
}
