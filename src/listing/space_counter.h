// The counter rule: one listing line in, the same line with its download counter spaced.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Changed listing lines over the whole run.
extern std::int32_t EntriesSpaced;

// A spaced line, told as the two parts of the line read that it keeps and what goes between
// them, so that it can be written out without being put together first.
struct SpacedLine {
  std::string_view Head;    // before the counter's '[' (or its ']' when no '[' opens it)
  std::string_view Middle;  // the counter from there without its blanks, and a blank put after it
  std::string_view Tail;    // what follows the ']'
  std::string Room;         // holds Middle; kept from line to line
};

// Spaces the counter of a file line in place: the first ']' at column 14 or later and not
// last gets a blank after it, and the blanks between the first '[' before it and that ']'
// go. Adds 1 to EntriesSpaced when the line changed; returns whether it did.
bool SpaceCounter(std::string& line);
// The same for a line that stays as it is: when its counter needs spacing, spaced receives the
// spaced line in its parts, which view line; otherwise spaced is left alone.
bool SpaceCounter(std::string_view line, SpacedLine& spaced);
