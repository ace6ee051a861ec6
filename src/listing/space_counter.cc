#include "listing/space_counter.h"

#include <cstring>

std::int32_t EntriesSpaced = 0;

namespace {
// The counter's ']' must stand at column 14 or later, past a 12-character DOS file name.
constexpr std::size_t kFirstCounterClose = 13;  // as an index from 0
}  // namespace

bool SpaceCounter(std::string_view line, std::string& spaced) {
  // Most lines leave the rule unchanged: they are looked at, never copied.
  if (line.size() <= kFirstCounterClose + 1) return false;
  const char* data = line.data();
  const char* close_at = static_cast<const char*>(std::memchr(data, ']', line.size()));
  if (close_at == nullptr) return false;
  std::size_t close = static_cast<std::size_t>(close_at - data);
  if (close < kFirstCounterClose || close + 1 >= line.size()) return false;
  bool insert = data[close + 1] != ' ';
  // Only a '[' before the ']' opens the counter: the search stops there.
  const char* open_at = static_cast<const char*>(std::memchr(data, '[', close));
  bool squeeze = false;
  if (open_at != nullptr) {
    for (const char* at = open_at + 1; at < close_at && !squeeze; ++at) squeeze = *at == ' ';
  }
  if (!insert && !squeeze) return false;
  std::size_t kept = squeeze ? static_cast<std::size_t>(open_at - data) + 1 : close;
  spaced.assign(data, kept);
  if (squeeze) {
    for (const char* at = open_at + 1; at < close_at; ++at) {
      if (*at != ' ') spaced.push_back(*at);
    }
  }
  spaced.push_back(']');
  if (insert) spaced.push_back(' ');
  spaced.append(data + close + 1, line.size() - close - 1);
  // Counted with wrap-around, as the 32-bit count it is, never as an overflow.
  EntriesSpaced = static_cast<std::int32_t>(static_cast<std::uint32_t>(EntriesSpaced) + 1u);
  return true;
}

bool SpaceCounter(std::string& line) {
  std::string spaced;
  if (!SpaceCounter(std::string_view(line), spaced)) return false;
  line = std::move(spaced);
  return true;
}
