// The counter rule: one listing line in, the same line with its download counter spaced.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Changed listing lines over the whole run.
extern std::int32_t EntriesSpaced;

// Spaces the counter of a file line in place: the first ']' at column 14 or later and not
// last gets a blank after it, and the blanks between the first '[' before it and that ']'
// go. Adds 1 to EntriesSpaced when the line changed; returns whether it did.
bool SpaceCounter(std::string& line);
// The same for a line that stays as it is: when its counter needs spacing, spaced receives the
// spaced line; otherwise spaced is left alone.
bool SpaceCounter(std::string_view line, std::string& spaced);
