// The walk over a listing's lines: each line read, its counter spaced, written to the work file.
#pragma once

#include <cstddef>

#include "platform/text_file.h"
#include "platform/text_writer.h"

// Reads listing, open for reading, to its end and writes each of its lines to work, spaced by
// SpaceCounter (a line that begins with a blank continues the entry above and stays as it is),
// every line ending in CR LF. Each read asks for at most read_size bytes (0: a buffer's worth).
// Ticks the clock as it goes.
void SpaceListing(TextFile& listing, TextWriter& work, std::size_t read_size = 0);
