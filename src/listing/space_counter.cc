#include "listing/space_counter.h"

#include <algorithm>
#include <cstring>

std::int32_t EntriesSpaced = 0;

namespace {
// The counter's ']' must stand at column 14 or later, past a 12-character DOS file name.
constexpr std::size_t kFirstCounterClose = 13;  // as an index from 0
}  // namespace

bool SpaceCounter(std::string& line) {
  std::size_t close = line.find(']');
  if (close == std::string::npos || close < kFirstCounterClose || close + 1 >= line.size()) {
    return false;
  }
  bool changed = false;
  if (line[close + 1] != ' ') {
    line.insert(close + 1, 1, ' ');
    changed = true;
  }
  // Only a '[' before the ']' opens the counter: the search stops there.
  const void* open_at = std::memchr(line.data(), '[', close);
  if (open_at != nullptr) {
    std::size_t open = static_cast<std::size_t>(static_cast<const char*>(open_at) - line.data());
    auto first = line.begin() + static_cast<std::ptrdiff_t>(open) + 1;
    auto last = line.begin() + static_cast<std::ptrdiff_t>(close);
    auto blank = std::find(first, last, ' ');
    if (blank != last) {
      line.erase(std::remove(blank, last, ' '), last);
      changed = true;
    }
  }
  // Counted with wrap-around, as the 32-bit count it is, never as an overflow.
  if (changed)
    EntriesSpaced = static_cast<std::int32_t>(static_cast<std::uint32_t>(EntriesSpaced) + 1u);
  return changed;
}
