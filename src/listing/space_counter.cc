#include "listing/space_counter.h"

#include <algorithm>

std::int32_t EntriesSpaced = 0;

namespace {

// The spaced line once the counter is found: open is its '[' (or its ']' when no '[' opens it),
// close its ']', and insert says whether a blank goes after it.
void SpaceCounterAt(std::string_view line, std::size_t open, std::size_t close, bool insert,
                    SpacedLine& spaced) {
  spaced.Head = line.substr(0, open);
  spaced.Tail = line.substr(close + 1);
  if (spaced.Room.size() < close - open + 2) spaced.Room.resize(close - open + 2);
  char* middle = spaced.Room.data();
  std::size_t kept = 0;
  for (std::size_t at = open; at < close; ++at) {
    middle[kept] = line[at];
    kept += line[at] != ' ';
  }
  middle[kept++] = ']';
  middle[kept] = ' ';
  spaced.Middle = std::string_view(middle, kept + insert);
  CountEntrySpaced();
}

}  // namespace

bool SpaceCounter(std::string_view line, SpacedLine& spaced) {
  std::size_t close = line.substr(0, std::min(line.size(), CounterHead)).find(']');
  if (close == std::string_view::npos || close < CounterFirstClose || close + 1 >= line.size()) {
    return false;
  }
  // Only a '[' before the ']' opens the counter; without one, nothing is squeezed.
  std::size_t open = std::min(line.substr(0, close).find('['), close);
  bool squeeze =
      open < close && line.substr(open + 1, close - open - 1).find(' ') != std::string_view::npos;
  bool insert = line[close + 1] != ' ';
  if (!insert && !squeeze) return false;
  SpaceCounterAt(line, open, close, insert, spaced);
  return true;
}

bool SpaceCounter(std::string& line) {
  SpacedLine spaced;
  if (!SpaceCounter(std::string_view(line), spaced)) return false;
  std::string whole;
  whole.reserve(spaced.Head.size() + spaced.Middle.size() + spaced.Tail.size());
  whole.append(spaced.Head).append(spaced.Middle).append(spaced.Tail);
  line = std::move(whole);
  return true;
}
