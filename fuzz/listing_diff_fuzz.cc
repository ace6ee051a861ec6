// The rehearsal's diff against the run's walk: whatever the bytes, the diff applied to the
// listing gives what the run writes, and both count the same entries.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fakes/fake_dos.h"
#include "listing/apply_diff.h"
#include "listing/listing_diff.h"
#include "listing/walked_listing.h"
#include "platform/console.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  std::string data(reinterpret_cast<const char*>(bytes), size);
  FakeLogOff = true;
  FakeReset();
  auto [written, spaced] = WalkedListing(data);
  (void)BindStdHandle(StdOut, 1);
  FakeFiles[FakeKey("IN.TXT")].Data = data;
  TextFile listing;
  TextAssign(listing, "IN.TXT");
  TextReset(listing);
  EntriesSpaced = 0;
  bool shown = DiffListing(listing, "IN.TXT");
  TextClose(listing);
  ConFlush(StdOut);
  std::string patched, why;
  if (shown != (written != data) || EntriesSpaced != spaced) std::abort();
  if (shown && (!ApplyDiff(data, FakeStdOut, patched, why) || patched != written)) std::abort();
  return 0;
}
