// The counter rule on any line: it only takes out blanks between the first '[' and the
// first ']' and puts at most one blank after that ']'; it is idempotent; it counts exactly
// the lines it changed.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "listing/plain_counter_rule.h"
#include "listing/space_counter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string line(reinterpret_cast<const char*>(bytes), size);
  std::string spaced = line;
  std::int32_t before = EntriesSpaced;
  bool changed = SpaceCounter(spaced);
  if (changed != (spaced != line)) std::abort();
  if (EntriesSpaced - before != (changed ? 1 : 0)) std::abort();
  if (spaced != PlainSpaceCounter(line)) std::abort();

  if (changed) {
    std::size_t close = line.find(']');
    std::size_t open = line.find('[');
    std::size_t from = open != std::string::npos && open < close ? open + 1 : close;
    // Up to the '[': as it was.
    if (spaced.compare(0, from, line, 0, from) != 0) std::abort();
    // Between the brackets: the same characters without the blanks.
    std::string inside;
    for (std::size_t i = from; i < close; ++i) {
      if (line[i] != ' ') inside += line[i];
    }
    if (spaced.compare(from, inside.size(), inside) != 0) std::abort();
    std::size_t at = from + inside.size();
    if (at >= spaced.size() || spaced[at] != ']') std::abort();
    // After the ']': as it was, with at most one blank put in front.
    std::string rest = line.substr(close + 1);
    std::string now = spaced.substr(at + 1);
    if (now != rest && now != " " + rest) std::abort();
  }

  std::string again = spaced;
  before = EntriesSpaced;
  if (SpaceCounter(again) || again != spaced || EntriesSpaced != before) std::abort();
  return 0;
}
