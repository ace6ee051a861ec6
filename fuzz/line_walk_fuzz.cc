// The walk over a listing by masks against the plain walk a line at a time: whatever the
// bytes, both write the same listing and space the same entries, read in whole buffers or in
// reads of any size.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>

#include "fakes/fake_dos.h"
#include "listing/line_walk.h"
#include "listing/plain_line_walk.h"
#include "listing/space_counter.h"
#include "platform/text_file.h"

namespace {

template <typename Walk>
std::pair<std::string, std::int32_t> Walked(const std::string& data, Walk walk,
                                            std::size_t read_limit) {
  FakeReset();
  FakeFiles[FakeKey("IN.TXT")].Data = data;
  TextFile listing;
  TextAssign(listing, "IN.TXT");
  listing.ReadLimit = read_limit;
  if (TextResetSoft(listing) != 0) std::abort();
  TextFile work;
  TextAssign(work, "OUT.TXT");
  TextRewrite(work);
  EntriesSpaced = 0;
  walk(listing, work);
  TextClose(listing);
  TextClose(work);
  return {FakeFiles[FakeKey("OUT.TXT")].Data, EntriesSpaced};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the size of the reads: a buffer's worth, or a few bytes.
  std::size_t read_limit = bytes[0] & 0x3F;
  std::string data(reinterpret_cast<const char*>(bytes) + 1, size - 1);
  if (Walked(data, SpaceListing, read_limit) != Walked(data, PlainSpaceListing, 0)) std::abort();
  return 0;
}
