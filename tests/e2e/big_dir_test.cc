// Directories that hold more than a run could keep in memory: a user's area filled with a
// million junk files is searched by reading it, within a bounded memory, and the run ends
// well. Slow (it makes a million files): run only with QUANDEL_SLOW_TESTS=1.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "e2e/run_binary.h"

namespace {

const std::string kListing = "TOOLS.ZIP     [ 5]Tools\r\nOK.ZIP        [1] ok\r\n";
const std::string kSpaced = "TOOLS.ZIP     [5] Tools\r\nOK.ZIP        [1] ok\r\n";

class BigDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* slow = std::getenv("QUANDEL_SLOW_TESTS");
    if (slow == nullptr || std::string(slow) != "1") {
      GTEST_SKIP() << "makes a million files: set QUANDEL_SLOW_TESTS=1 to run it";
    }
    dir_ = MakeTempDir();
  }
  void TearDown() override {
    if (!dir_.empty()) (void)!system(("rm -rf " + dir_).c_str());
  }
  std::string Path(const std::string& name) { return dir_ + "/" + name; }

  std::string dir_;
};

// The listing in lower case, so that the run searches the area for it and for the backup, as
// the first run over such an area does; under a limit of 64 MiB of address space.
TEST_F(BigDirectoryTest, AMillionEntriesAreSearchedWithinABoundedMemory) {
  MakeDir(Path("area"));
  WriteFile(Path("area/files.bbs"), kListing);
  WriteFile(Path("AREALIST.CTL"), "area\r\n");
  int area = open(Path("area").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(area, 0);
  std::string name;
  for (int i = 0; i < 1'000'000; ++i) {
    name = "junk" + std::to_string(i) + "-";
    name.resize(200, 'x');
    int fd = openat(area, name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0) << name;
    close(fd);
  }
  close(area);
  for (int night = 1; night <= 2; ++night) {
    std::string label = "night " + std::to_string(night);
    RunResult result = RunQuandel({dir_, {"-q"}, {}, "ulimit -v 65536 && exec \"$Q\" -q"});
    EXPECT_EQ(result.ExitCode, 0) << label << ": " << result.Err;
    EXPECT_EQ(result.Err, "") << label;
    EXPECT_LT(result.PeakRssKib, 32 * 1024) << label;
    EXPECT_EQ(ReadFile(Path("area/files.bbs")), kSpaced) << label;
    EXPECT_EQ(ReadFile(Path("area/files.bak")), night == 1 ? kListing : kSpaced) << label;
  }
}

}  // namespace
