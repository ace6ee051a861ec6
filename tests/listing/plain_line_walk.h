// The walk as the rules state it, over a listing held whole in a string: the text up to its
// first Ctrl-Z, lines ended by CR LF, CR or LF, each file line spaced by the plain counter rule
// and every line written with CR LF. The program's walk, which never holds a line whole, is
// held to it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "listing/plain_counter_rule.h"

// What the walk writes of data, and how many entries it spaces.
inline std::pair<std::string, std::int32_t> PlainWalk(const std::string& data) {
  std::string text = data.substr(0, data.find('\x1A'));
  std::string written;
  std::int32_t spaced = 0;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t stop = std::min(text.find_first_of("\r\n", from), text.size());
    std::string line = text.substr(from, stop - from);
    std::string out = line.empty() || line[0] == ' ' ? line : PlainSpaceCounter(line);
    spaced += out != line;
    written += out + "\r\n";
    from = stop + (text.compare(stop, 2, "\r\n") == 0 ? 2 : 1);
  }
  return {written, spaced};
}
