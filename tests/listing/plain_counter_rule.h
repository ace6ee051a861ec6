// The counter rule written the plain way, one string search after another, to hold the
// program's quicker searches to.
#pragma once

#include <string>

#include "listing/space_counter.h"

// The head is the line's first head_size bytes: a line whose first ']' is not among them is left
// as it is, however it goes on. A ']' that ends the head is not the line's last character
// when the line goes on, and what follows it decides the blank.
inline std::string PlainSpaceCounter(const std::string& line, std::size_t head_size = CounterHead) {
  std::size_t close = line.find(']');
  if (close == std::string::npos || close >= head_size || close < 13 || close + 1 >= line.size()) {
    return line;
  }
  std::size_t open = line.find('[');
  std::string head;
  std::string inside;
  if (open < close) {
    head = line.substr(0, open + 1);
    for (std::size_t at = open + 1; at < close; ++at) {
      if (line[at] != ' ') inside += line[at];
    }
  } else {
    head = line.substr(0, close);
  }
  std::string tail = line.substr(close + 1);
  if (tail[0] != ' ') tail = " " + tail;
  return head + inside + "]" + tail;
}
