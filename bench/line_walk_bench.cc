// What the line walk costs a line, with the disk's part kept small: the listing named is read
// from the page cache and written over one work file, several times, and the fastest pass is
// told, beside a plain copy of the same bytes through the same files: the difference is the
// walk's own. Both files are best on tmpfs.
//
//   quandel_walk_bench LISTING WORK [PASSES]
//
// One pass, as under a profiler, is the walk alone.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "listing/line_walk.h"
#include "listing/space_counter.h"
#include "platform/text_file.h"

namespace {

std::size_t LinesOf(const std::string& name) {
  TextFile file;
  TextAssign(file, name);
  TextReset(file);
  std::size_t lines = 0;
  std::string_view line;
  while (!TextEof(file)) {
    TextReadLine(file, line);
    lines += !file.LineGoesOn;
  }
  TextClose(file);
  return lines;
}

void CopyListing(TextFile& listing, TextFile& work) {
  std::string_view bytes;
  while (TextReadBlock(listing, bytes)) {
    TextWrite(work, bytes);
    TextTake(listing, bytes.size());
  }
}

// The fastest of passes over name into work_name, in seconds.
double Fastest(void (*walk)(TextFile&, TextFile&), const std::string& name,
               const std::string& work_name, int passes) {
  double best = 1e30;
  for (int pass = 0; pass < passes; ++pass) {
    TextFile listing, work;
    TextAssign(listing, name);
    TextReset(listing);
    TextAssign(work, work_name);
    TextRewrite(work);
    EntriesSpaced = 0;
    auto start = std::chrono::steady_clock::now();
    walk(listing, work);
    TextClose(work);
    std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    TextClose(listing);
    best = std::min(best, spent.count());
  }
  return best;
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
  double copy = passes > 1 ? Fastest(CopyListing, name, argv[2], passes) : 0;
  double walk = Fastest(SpaceListing, name, argv[2], passes);
  double per_line = 1e9 / static_cast<double>(lines);
  std::printf(
      "%zu lines, %d changed: walk %.2f ns a line (%.0f ms), copy %.2f (%.0f ms), "
      "the walk's own %.2f ns a line\n",
      lines, EntriesSpaced, walk * per_line, walk * 1e3, copy * per_line, copy * 1e3,
      (walk - copy) * per_line);
  return 0;
}
