// The counter rule: one listing line in, the same line with its download counter spaced.
#pragma once

#include <cstdint>
#include <string>

// Changed listing lines over the whole run.
extern std::int32_t EntriesSpaced;

// Spaces the counter of a file line in place: the first ']' at column 14 or later and not
// last gets a blank after it, and the blanks between the first '[' before it and that ']'
// go. Adds 1 to EntriesSpaced when the line changed; returns whether it did.
bool SpaceCounter(std::string& line);
