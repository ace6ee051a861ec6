// The walk over a listing against the walk as the rules state it: whatever the bytes, both
// write the same listing and space the same entries, read in whole buffers or in reads of any
// size.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fakes/fake_dos.h"
#include "listing/plain_line_walk.h"
#include "listing/walked_listing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the size of the reads: a buffer's worth, or a few bytes.
  std::size_t read_size = bytes[0] & 0x3F;
  std::string data(reinterpret_cast<const char*>(bytes) + 1, size - 1);
  FakeLogOff = true;
  FakeReset();
  if (WalkedListing(data, read_size) != PlainWalk(data)) std::abort();
  return 0;
}
