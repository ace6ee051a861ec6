// The area directory of any control line: empty or ending in ':' or '\', free of blanks and
// TABs, upper case, made from the line's first word up to a TAB, and unchanged when
// normalised again.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "listing/control_walk.h"
#include "text/text_ops.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string line(reinterpret_cast<const char*>(bytes), size);
  std::string dir = AreaDirOf(line);
  if (!dir.empty() && dir.back() != ':' && dir.back() != '\\') std::abort();
  if (dir.find(' ') != std::string::npos || dir.find('\t') != std::string::npos) std::abort();
  if (UpperCase437(dir) != dir) std::abort();
  std::string word = UpperCase437(TrimBlanks(line.substr(0, line.find(' '))));
  word = word.substr(0, word.find('\t'));
  if (dir.compare(0, word.size(), word) != 0 || dir.size() > word.size() + 1) std::abort();
  if (!dir.empty() && (static_cast<unsigned char>(dir.front()) <= 0x20)) std::abort();
  if (AreaDirOf(dir) != dir) std::abort();
  return 0;
}
