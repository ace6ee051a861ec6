#include "listing/space_counter.h"

#include <algorithm>

std::int32_t EntriesSpaced = 0;

namespace {
// The counter's ']' must stand at column 14 or later, past a 12-character DOS file name.
constexpr std::size_t kFirstCounterClose = 13;  // as an index from 0
}  // namespace

void SpaceCounterAt(std::string_view line, std::size_t open, std::size_t close, bool insert,
                    SpacedLine& spaced) {
  spaced.Head = line.substr(0, open);
  spaced.Tail = line.substr(close + 1);
  spaced.Room.clear();
  for (char byte : line.substr(open, close - open)) {
    if (byte != ' ') spaced.Room += byte;
  }
  spaced.Room += insert ? "] " : "]";
  spaced.Middle = spaced.Room;
  // Counted with wrap-around, as the 32-bit count it is, never as an overflow.
  EntriesSpaced = static_cast<std::int32_t>(static_cast<std::uint32_t>(EntriesSpaced) + 1u);
}

bool SpaceCounter(std::string_view line, SpacedLine& spaced) {
  std::size_t close = line.substr(0, std::min(line.size(), CounterHead)).find(']');
  if (close == std::string_view::npos || close < kFirstCounterClose || close + 1 >= line.size()) {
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
