// The program over real listings from public BBS collections: each area's changed lines,
// its backup, its line count, and a second run that changes nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "e2e/run_binary.h"

namespace {

struct Listing {
  const char* File;
  int Changed;  // lines the counter rule changes when lines are read whole
};

// Each count is what the first run must report for that file, so a file with 0 must come through
// with nothing spaced.
const Listing kListings[] = {
    {"01-nightowl7-1992.bbs", 0},
    {"02-gus-archive.bbs", 1},
    {"03-cpmcd-teseract.bbs", 0},
    {"04-cpmcd-fog-starter.bbs", 13},
    {"05-cpmcd-znode3-modem.bbs", 2},
    {"06-cpmcd-znode3-z3new.bbs", 0},
    {"07-cpmcd-bye5.bbs", 2},
    {"08-bfds-dos-utils.bbs", 0},
    {"09-expanding-your-bbs-1995.bbs", 0},
    {"10-clipart-unknown.bbs", 0},
    {"11-gutenberg-cdrom-1994.bbs", 0},
    {"12-aminet-cd10-1996.bbs", 0},
    {"13-superhacker-docs.bbs", 0},
    {"14-edandd-door.bbs", 0},
    {"15-modern-repo-notes.bbs", 0},
};

// The first line the program must print, its end included. Only 1 takes the singular: 0 gives '0
// download entries "spaced"'.
std::string Summary(int changed) {
  return std::to_string(changed) + " download " + (changed == 1 ? "entry" : "entries") +
         " \"spaced\"\n";
}

// Lines before the first Ctrl-Z, whatever their ends.
std::size_t LineCount(const std::string& data) {
  // Without a Ctrl-Z, find gives npos and substr keeps the whole text.
  std::string text = data.substr(0, data.find('\x1A'));
  std::size_t lines = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // CR LF counts once, at its LF; a CR counts by itself only when no LF follows. "a\r\nb\rc"
    // gives 2 here, and the unended "c" makes 3 below.
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
      ++lines;
    }
  }
  if (!text.empty() && text.back() != '\n' && text.back() != '\r') ++lines;
  return lines;
}

TEST(RealDataTest, EachListingChangesAsTheRuleSaysAndOnlyOnce) {
  const std::string source = QUANDEL_REALDATA;
  // The first listing stands for the whole set: without it the test is skipped, not failed.
  if (!FileExists(source + "/" + kListings[0].File)) {
    GTEST_SKIP() << "the real listings are not here: they are read from " << source
                 << ", outside the repository (set QUANDEL_REALDATA when configuring)";
  }
  for (const Listing& listing : kListings) {
    std::string dir = MakeTempDir();
    std::string original = ReadFile(source + "/" + listing.File);
    WriteFile(dir + "/FILES.BBS", original);
    WriteFile(dir + "/AREALIST.CTL", ".\r\n");

    RunResult first = RunQuandel({dir, {}, {}, ""});
    EXPECT_EQ(first.ExitCode, 0) << listing.File << first.Err;
    // With no newline in the output, npos + 1 wraps to 0 and the empty string fails the match.
    EXPECT_EQ(first.Out.substr(0, first.Out.find('\n') + 1), Summary(listing.Changed))
        << listing.File;
    EXPECT_EQ(ReadFile(dir + "/FILES.BAK"), original) << listing.File;
    std::string rewritten = ReadFile(dir + "/FILES.BBS");
    // The original is counted only up to its Ctrl-Z, so with the next check nothing after that
    // mark may come back as extra lines.
    EXPECT_EQ(LineCount(rewritten), LineCount(original)) << listing.File;
    EXPECT_EQ(rewritten.find('\x1A'), std::string::npos) << listing.File;

    RunResult second = RunQuandel({dir, {}, {}, ""});
    EXPECT_EQ(second.Out.substr(0, second.Out.find('\n') + 1), Summary(0)) << listing.File;
    // Compared byte for byte, so a change the summary left out would show.
    EXPECT_EQ(ReadFile(dir + "/FILES.BBS"), rewritten) << listing.File;
    (void)!system(("rm -rf " + dir).c_str());
  }
}

}  // namespace
