// What the line walk costs a line, with the disk's part kept small: the listing named is read
// from the page cache and written over one work file, several times. The fastest pass is told
// beside a plain copy of the same bytes through the same files, and the user time a line of
// each, which leaves out the kernel's copies. Both files are best on tmpfs.
//
//   quandel_walk_bench LISTING WORK [PASSES]
//
// One pass, as under a profiler, is the walk alone.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "listing/line_splitter.h"
#include "listing/line_walk.h"
#include "listing/space_counter.h"
#include "platform/text_file.h"
#include "platform/text_writer.h"

namespace {

std::size_t LinesOf(const std::string& name) {
  TextFile file;
  TextAssign(file, name);
  TextReset(file);
  std::size_t lines = 0;
  LineSplitter split;
  SplitStart(split, file);
  LinePiece piece;
  while (SplitLine(split, piece)) lines += piece.End != LineEnd::GoesOn;
  TextClose(file);
  return lines;
}

void CopyListing(TextFile& listing, TextWriter& work, std::size_t) {
  std::string_view bytes;
  while (TextReadBlock(listing, bytes)) {
    TextWrite(work, bytes);
    TextTake(listing, bytes.size());
  }
}

double UserSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec) / 1e6;
}

struct Timing {
  double Fastest = 1e30;  // wall seconds of the fastest pass
  double User = 0;        // user seconds a pass
};

Timing Time(void (*walk)(TextFile&, TextWriter&, std::size_t), const std::string& name,
            const std::string& work_name, int passes) {
  Timing timing;
  double user = UserSeconds();
  for (int pass = 0; pass < passes; ++pass) {
    TextFile listing;
    TextAssign(listing, name);
    TextReset(listing);
    TextWriter work;
    TextAssign(work, work_name);
    TextRewriteNew(work, listing);
    EntriesSpaced = 0;
    auto start = std::chrono::steady_clock::now();
    walk(listing, work, 0);
    TextClose(work);
    std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    TextClose(listing);
    timing.Fastest = std::min(timing.Fastest, spent.count());
  }
  timing.User = (UserSeconds() - user) / passes;
  return timing;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s LISTING WORK [PASSES]\n", argv[0]);
    return 2;
  }
  std::string name = argv[1];
  int passes = argc > 3 ? std::atoi(argv[3]) : 9;
  std::size_t lines = LinesOf(name);
  Timing copy = passes > 1 ? Time(CopyListing, name, argv[2], passes) : Timing{};
  Timing walk = Time(SpaceListing, name, argv[2], passes);
  double per_line = 1e9 / static_cast<double>(lines);
  std::printf(
      "%zu lines, %d changed: walk %.2f ns a line (%.0f ms), copy %.2f (%.0f ms); "
      "user time a line: walk %.2f ns, copy %.2f\n",
      lines, EntriesSpaced, walk.Fastest * per_line, walk.Fastest * 1e3, copy.Fastest * per_line,
      copy.Fastest * 1e3, walk.User * per_line, copy.User * per_line);
  return 0;
}
