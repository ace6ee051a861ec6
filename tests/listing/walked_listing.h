// A walk over a listing held in the fake host, for the tests and the fuzz target that hold the
// walks to each other.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "fakes/fake_dos.h"
#include "listing/space_counter.h"
#include "platform/text_file.h"
#include "platform/text_writer.h"

// The listing data walked by walk, each read asking for at most read_limit bytes (0: a
// buffer's worth): what it wrote and how many entries it spaced.
template <typename Walk>
std::pair<std::string, std::int32_t> WalkedListing(const std::string& data, Walk walk,
                                                   std::size_t read_limit = 0) {
  FakeFiles[FakeKey("IN.TXT")].Data = data;
  TextFile listing;
  TextAssign(listing, "IN.TXT");
  listing.ReadLimit = read_limit;
  TextReset(listing);
  TextWriter work;
  TextAssign(work, "OUT.TXT");
  TextRewriteNew(work, listing);
  EntriesSpaced = 0;
  walk(listing, work);
  TextClose(listing);
  TextClose(work);
  return {FakeFiles[FakeKey("OUT.TXT")].Data, EntriesSpaced};
}
