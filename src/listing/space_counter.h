// The counter rule: one listing line in, the same line with its download counter spaced.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Changed listing lines over the whole run.
extern std::int32_t EntriesSpaced;

// Counts one more changed line, with wrap-around, as the 32-bit count it is, never as an
// overflow.
inline void CountEntrySpaced() {
  EntriesSpaced = static_cast<std::int32_t>(static_cast<std::uint32_t>(EntriesSpaced) + 1u);
}

// The rule looks for the counter in a line's head, its first bytes: a line whose first ']'
// stands past them is left alone. So a line of any length can be read in pieces, and only
// the first piece, the head and the byte after it, is ever looked at.
#if defined(QUANDEL_SMALL_BUFFERS)
inline constexpr std::size_t CounterHead = 64;  // the fuzz build's, beside its small buffers
#else
inline constexpr std::size_t CounterHead = 1 << 16;
#endif

// The counter's ']' must stand at column 14 or later, past a 12-character DOS file name: this
// is that column as an index from 0.
inline constexpr std::size_t CounterFirstClose = 13;

// A spaced line, told as the two parts of the line read that it keeps and what goes between
// them, so that it can be written out without being put together first.
struct SpacedLine {
  std::string_view Head;    // before the counter's '[' (or its ']' when no '[' opens it)
  std::string_view Middle;  // the counter from there without its blanks, and a blank put after it
  std::string_view Tail;    // what follows the ']'
  std::string Room;         // holds Middle; kept from line to line
};

// Spaces the counter of a file line in place: the first ']', when it stands in the head at
// column 14 or later and is not last, gets a blank after it, and the blanks between the
// first '[' before it and that ']' go. Adds 1 to EntriesSpaced when the line changed; returns
// whether it did.
bool SpaceCounter(std::string& line);
// The same for a line that stays as it is: when its counter needs spacing, spaced receives the
// spaced line in its parts, which view line; otherwise spaced is left alone. line may be the
// first piece of a longer line when it holds more than CounterHead bytes: the parts are then
// those of that piece, and the rest of the line follows the tail unchanged.
inline bool SpaceCounter(std::string_view line, SpacedLine& spaced);

// The spaced line once the counter is found: open is its '[' (or its ']' when no '[' opens it),
// close its ']', and insert says whether a blank goes after it.
void SpaceCounterAt(std::string_view line, std::size_t open, std::size_t close, bool insert,
                    SpacedLine& spaced);

// Inline: the walk asks it of nearly every line.
inline bool SpaceCounter(std::string_view line, SpacedLine& spaced) {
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
