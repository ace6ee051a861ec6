#include "listing/space_counter.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

std::int32_t EntriesSpaced = 0;

namespace {
// The counter's ']' must stand at column 14 or later, past a 12-character DOS file name.
constexpr std::size_t kFirstCounterClose = 13;  // as an index from 0

#if defined(__SSE2__)
// The bytes of block equal to byte, one bit each.
inline std::uint32_t Matches16(__m128i block, char byte) {
  return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8(byte))));
}
#endif

// The offset of the first byte in data[from, size), or size; data[0, readable) may be read.
// Counters stand near the start of a line, where a call of memchr costs more than the search.
std::size_t FindByte(const char* data, std::size_t from, std::size_t size, std::size_t readable,
                     char byte) {
#if defined(__SSE2__)
  auto hits_at = [&](std::size_t at) {
    return Matches16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at)), byte);
  };
  if (readable >= 16) {
    for (; from < size; from += 16) {
      // Near the end, the last 16 bytes that may be read, less those before from.
      unsigned hits = from + 16 <= readable ? hits_at(from)
                                            : hits_at(readable - 16) >> (from - (readable - 16));
      if (hits != 0) {
        std::size_t at = from + static_cast<std::size_t>(__builtin_ctz(hits));
        return at < size ? at : size;
      }
    }
    return size;
  }
#endif
  while (from < size && data[from] != byte) ++from;
  return from;
}

[[gnu::noinline, gnu::cold]] void GrowRoom(SpacedLine& spaced, std::size_t size) {
  spaced.Room.resize(std::max<std::size_t>(size, 32));
}

// Puts the spaced line together; the search has found what to change. open is the counter's
// '[', or its ']' when no '[' comes before it: what stands between goes into the middle without
// its blanks (when there are none, it is only copied there). Returns true, so that the search
// ends with a jump to it, keeping nothing of its own to save and restore.
[[gnu::noinline]] bool MakeSpaced(std::string_view line, std::size_t open, std::size_t close,
                                  bool insert, SpacedLine& spaced) {
  // The search keeps open <= close < line.size().
  spaced.Head = std::string_view(line.data(), open);
  spaced.Tail = std::string_view(line.data() + close + 1, line.size() - close - 1);
  std::size_t width = close - open;
  if (spaced.Room.size() < width + 2) GrowRoom(spaced, width + 2);
  char* middle = spaced.Room.data();
  const char* counter = line.data() + open;
  std::size_t kept = 0;
#if defined(__SSE2__)
  // Written without a test a byte: which of a counter's bytes are blanks is anyone's guess,
  // and so is its width, up to 8.
  if (width <= 8 && open + 16 <= line.size()) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(counter));
    unsigned keep = ~Matches16(bytes, ' ') & ((1u << width) - 1);
    for (std::size_t at = 0; at < 8; ++at) {
      middle[kept] = counter[at];
      kept += (keep >> at) & 1;
    }
  } else
#endif
  {
    for (std::size_t at = 0; at < width; ++at) {
      middle[kept] = counter[at];
      kept += counter[at] != ' ';
    }
  }
  middle[kept++] = ']';
  middle[kept] = ' ';
  kept += insert;
  spaced.Middle = std::string_view(middle, kept);
  // Counted with wrap-around, as the 32-bit count it is, never as an overflow.
  EntriesSpaced = static_cast<std::int32_t>(static_cast<std::uint32_t>(EntriesSpaced) + 1u);
  return true;
}

#if defined(__SSE2__)
// The bytes of data[0, 32) equal to byte, one bit each.
inline std::uint32_t Matches32(__m128i low, __m128i high, char byte) {
  return Matches16(low, byte) | Matches16(high, byte) << 16;
}
#endif

// The rule by searches, for short lines and counters that close past the bytes looked at in
// one go; no ']' stands before none_before. The search for the ']' ends with the head.
[[gnu::noinline]] bool SearchCounter(std::string_view line, std::size_t none_before,
                                     SpacedLine& spaced) {
  std::size_t size = line.size();
  const char* data = line.data();
  std::size_t head = std::min(size, CounterHead);
  std::size_t close = FindByte(data, none_before, head, size, ']');
  if (close < kFirstCounterClose || close == head || close + 1 >= size) return false;
  bool insert = data[close + 1] != ' ';
  // Only a '[' before the ']' opens the counter: the search stops there.
  std::size_t open = FindByte(data, 0, close, size, '[');
  bool squeeze = open < close && FindByte(data, open + 1, close, size, ' ') < close;
  if (!insert && !squeeze) return false;
  return MakeSpaced(line, open, close, insert, spaced);
}

#if defined(__SSE2__)
// The rule once the first ']' is known to stand at close, among the bytes of which opens and
// blanks mark the '[' and the blanks.
inline bool SpaceByMasks(std::string_view line, std::size_t close, std::uint64_t opens,
                         std::uint64_t blanks, SpacedLine& spaced) {
  if (close < kFirstCounterClose || close + 1 >= line.size()) return false;
  std::uint64_t before = (std::uint64_t{1} << close) - 1;
  // No '[' before the ']': the search for it stops at the ']', and nothing is squeezed.
  std::size_t open =
      static_cast<std::size_t>(__builtin_ctzll((opens & before) | (std::uint64_t{1} << close)));
  std::uint64_t inside = before & ~((std::uint64_t{2} << open) - 1);
  bool squeeze = (blanks & inside) != 0;
  bool insert = line[close + 1] != ' ';
  if (!insert && !squeeze) return false;
  return MakeSpaced(line, open, close, insert, spaced);
}
#endif
}  // namespace

bool SpaceCounter(std::string_view line, SpacedLine& spaced) {
  // Most lines leave the rule unchanged: they are looked at, never copied.
  std::size_t size = line.size();
  if (size <= kFirstCounterClose + 1) return false;
  std::size_t none_before = 0;
#if defined(__SSE2__)
  // Most counters close within a line's first 32 bytes, nearly all within 64 (past a size and a
  // date): there the rule is a few tests of bits, with no branch on where the brackets and
  // blanks fall.
  const char* data = line.data();
  if (size >= 32) {
    __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
    __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16));
    std::uint32_t closes = Matches32(low, high, ']');
    if (closes != 0) {
      return SpaceByMasks(line, static_cast<std::size_t>(__builtin_ctz(closes)),
                          Matches32(low, high, '['), Matches32(low, high, ' '), spaced);
    }
    none_before = 32;
    if (size >= 64) {
      __m128i third = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 32));
      __m128i fourth = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 48));
      std::uint32_t far = Matches32(third, fourth, ']');
      if (far != 0) {
        auto both = [&](char byte) {
          return Matches32(low, high, byte) | std::uint64_t{Matches32(third, fourth, byte)} << 32;
        };
        return SpaceByMasks(line, 32 + static_cast<std::size_t>(__builtin_ctz(far)), both('['),
                            both(' '), spaced);
      }
      none_before = 64;
    }
  }
#endif
  return SearchCounter(line, none_before, spaced);
}

bool SpaceCounter(std::string& line) {
  SpacedLine spaced;
  if (!SpaceCounter(std::string_view(line), spaced)) return false;
  std::string whole;
  whole.reserve(spaced.Head.size() + spaced.Middle.size() + spaced.Tail.size());
  whole.append(spaced.Head).append(spaced.Middle).append(spaced.Tail);
  line = std::move(whole);
  return true;
}
