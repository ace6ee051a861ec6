// The program's walk over a listing held in the fake host, for the tests and the fuzz targets.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "fakes/fake_dos.h"
#include "listing/line_walk.h"
#include "listing/space_counter.h"
#include "platform/text_file.h"
#include "platform/text_writer.h"

// The listing data walked by SpaceListing, each read asking for at most read_size bytes (0: a
// buffer's worth): what it wrote and how many entries it spaced.
inline std::pair<std::string, std::int32_t> WalkedListing(const std::string& data,
                                                          std::size_t read_size = 0) {
  FakeFiles[FakeKey("IN.TXT")].Data = data;
  TextFile listing;
  TextAssign(listing, "IN.TXT");
  TextReset(listing);
  TextWriter work;
  TextAssign(work, "OUT.TXT");
  TextRewriteNew(work, listing);
  EntriesSpaced = 0;
  SpaceListing(listing, work, read_size);
  TextClose(listing);
  TextClose(work);
  return {FakeFiles[FakeKey("OUT.TXT")].Data, EntriesSpaced};
}
