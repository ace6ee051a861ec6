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
  // One pass over the head up to the first ']': only a '[' before it opens the counter, and
  // only blanks after that '[' are squeezed out.
  std::size_t head = std::min(line.size(), CounterHead);
  std::size_t open = std::string_view::npos;
  bool squeeze = false;
  std::size_t close = 0;
  for (; close < head && line[close] != ']'; ++close) {
    if (line[close] == '[' && open == std::string_view::npos) open = close;
    squeeze |= line[close] == ' ' && open != std::string_view::npos;
  }
  if (close == head || close < CounterFirstClose || close + 1 >= line.size()) return false;
  bool insert = line[close + 1] != ' ';
  if (!insert && !squeeze) return false;
  SpaceCounterAt(line, std::min(open, close), close, insert, spaced);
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
