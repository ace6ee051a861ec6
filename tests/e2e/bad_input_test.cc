// Malformed and hostile input: each run ends with a clear outcome, nothing blocks, and no
// listing loses its text.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>

#include "e2e/run_binary.h"

namespace {

const char kSummaryNone[] = "0 download entries \"spaced\"\n";
const char kSummaryOne[] = "1 download entry \"spaced\"\n";
const std::string kListing = "A.ZIP         [ 1]a\r\n";
const std::string kSpaced = "A.ZIP         [1] a\r\n";
constexpr uid_t kNobody = 65534;

class BadInputTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = MakeTempDir(); }
  void TearDown() override {
    (void)!system(("chmod -R u+rwx " + dir_ + "; rm -rf " + dir_).c_str());
  }

  // Runs the program, killed after a minute should it ever block.
  RunResult Run(std::map<std::string, std::string> env = {}) {
    return RunQuandel({dir_, {}, env, "exec timeout -s KILL 60 \"$Q\""});
  }
  std::string Path(const std::string& name) { return dir_ + "/" + name; }

  // err: the problem lines the run met.
  static void ExpectEnd(const RunResult& result, const std::string& summary,
                        const std::string& err = "") {
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_EQ(result.Err, err);
    EXPECT_EQ(result.Out.rfind(summary, 0), 0u) << result.Out;
  }
  static void ExpectFatal(const RunResult& result) {
    EXPECT_EQ(result.ExitCode, 2) << result.Out;
    EXPECT_NE(result.Err, "") << "a fatal end without a report";
  }

  std::string dir_;
};

// The text of a listing without line ends and blanks, up to its first Ctrl-Z: what a
// rewrite must carry over, whatever it does to counters and line ends.
std::string Substance(const std::string& text) {
  std::string kept;
  for (char ch : text) {
    if (ch == '\x1A') break;
    if (ch != '\r' && ch != '\n' && ch != ' ') kept += ch;
  }
  return kept;
}

// A literal with its NUL bytes.
template <std::size_t N>
std::string Bytes(const char (&text)[N]) {
  return std::string(text, N - 1);
}

TEST_F(BadInputTest, GarbageNulBytesAndOddLineEndsAreCarriedOverWhole) {
  std::mt19937 random(6);
  std::string garbage;
  for (int i = 0; i < 200000; ++i) garbage += static_cast<char>(random() % 256);
  garbage.erase(std::remove(garbage.begin(), garbage.end(), '\x1A'), garbage.end());
  garbage += "\x1A tail after the end mark";
  struct Case {
    const char* Label;
    std::string Old;
    std::string New;  // empty: only the substance is checked
  };
  const Case cases[] = {
      {"binary garbage", garbage, ""},
      {"NUL bytes", Bytes("A.ZIP\0\0\0\0\0\0\0\0\0[ 1]\0x\r\n\0\0\0\r\n"),
       Bytes("A.ZIP\0\0\0\0\0\0\0\0\0[1] \0x\r\n\0\0\0\r\n")},
      {"CR-only line ends", "A.ZIP         [ 1]a\rB.ZIP         [2 ]b\r\r",
       "A.ZIP         [1] a\r\nB.ZIP         [2] b\r\n\r\n"},
      {"LF CR pairs", "A.ZIP         [ 1]a\n\rB\n\r", "A.ZIP         [1] a\r\n\r\nB\r\n\r\n"},
  };
  for (const Case& c : cases) {
    WriteFile(Path("FILES.BBS"), c.Old);
    WriteFile(Path("AREALIST.CTL"), ".\r\n");
    RunResult result = Run();
    EXPECT_EQ(result.ExitCode, 0) << c.Label << ": " << result.Err;
    EXPECT_EQ(ReadFile(Path("FILES.BAK")), c.Old) << c.Label << ": the backup";
    std::string now = ReadFile(Path("FILES.BBS"));
    if (!c.New.empty()) {
      EXPECT_EQ(now, c.New) << c.Label;
    }
    EXPECT_EQ(Substance(now), Substance(c.Old)) << c.Label << ": text lost or changed";
    unlink(Path("FILES.BAK").c_str());
  }
}

TEST_F(BadInputTest, ALineOf64MegabytesIsRewrittenWhole) {
  const std::string tail(64 << 20, 'x');
  WriteFile(Path("FILES.BBS"), "BIG.ZIP       [ 1 ]" + tail + "\r\n");
  WriteFile(Path("AREALIST.CTL"), ".\r\n");
  ExpectEnd(Run(), kSummaryOne);
  std::string now = ReadFile(Path("FILES.BBS"));
  EXPECT_EQ(now.size(), tail.size() + 20) << "the rewritten line's length";
  EXPECT_EQ(now.substr(0, 19), "BIG.ZIP       [1] x") << "its start";
  EXPECT_EQ(ReadFile(Path("FILES.BAK")).size(), tail.size() + 21) << "the backup's length";
}

// Under AddressSanitizer the program's memory is mostly the sanitizer's own.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUANDEL_ADDRESS_SANITIZER
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(QUANDEL_ADDRESS_SANITIZER)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

TEST_F(BadInputTest, ALineOf128MegabytesStreamsThroughInLittleMemory) {
  // NUL bytes written out, not a hole: a listing with holes is no listing a board wrote.
  constexpr off_t kSize = off_t{128} << 20;
  const std::string head = "HUGE.ZIP      [ 1 ]";
  const std::string end = "x\nNEXT.ZIP      [ 2]n\r";
  int fd = open(Path("FILES.BBS").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
  const std::string zeros(1 << 20, '\0');
  for (off_t at = static_cast<off_t>(head.size()); at < kSize - static_cast<off_t>(end.size());) {
    std::size_t size = static_cast<std::size_t>(std::min<off_t>(
        static_cast<off_t>(zeros.size()), kSize - static_cast<off_t>(end.size()) - at));
    ASSERT_EQ(write(fd, zeros.data(), size), static_cast<ssize_t>(size));
    at += static_cast<off_t>(size);
  }
  ASSERT_EQ(write(fd, end.data(), end.size()), static_cast<ssize_t>(end.size()));
  close(fd);
  WriteFile(Path("AREALIST.CTL"), ".\r\n");
  RunResult result = Run();  // its peak is the program's: the timeout's own is far smaller
  ExpectEnd(result, "2 download entries \"spaced\"\n");
  struct stat info;
  ASSERT_EQ(stat(Path("FILES.BBS").c_str(), &info), 0);
  // "[ 1 ]" loses a byte, the LF and the CR gain one each.
  EXPECT_EQ(info.st_size, kSize + 1) << "the new listing's size";
  // The spaced head and the two line ends, and only NUL bytes between them.
  std::ifstream file(Path("FILES.BBS"), std::ios::binary);
  std::string start(20, '\0');
  std::string finish(24, '\0');
  file.read(start.data(), 20);
  std::string chunk(1 << 20, '\0');
  std::size_t others = 0;
  for (off_t left = kSize + 1 - 44; left > 0;) {
    std::size_t size = static_cast<std::size_t>(std::min<off_t>(left, 1 << 20));
    file.read(chunk.data(), static_cast<std::streamsize>(size));
    others +=
        size - static_cast<std::size_t>(std::count(chunk.begin(), chunk.begin() + size, '\0'));
    left -= static_cast<off_t>(size);
  }
  file.read(finish.data(), 24);
  EXPECT_EQ(start, std::string("HUGE.ZIP      [1] \0\0", 20)) << "the counter spaced";
  EXPECT_EQ(others, 0u) << "bytes other than NUL in the line's middle";
  EXPECT_EQ(finish, "x\r\nNEXT.ZIP      [2] n\r\n") << "the line's end and the next line";
  if (!kSanitized) {
    EXPECT_LT(result.PeakRssKib, 16 * 1024) << "peak resident set, KiB";
  }
}

// A listing with a hole before its end, such as a sparse gigabyte that costs its maker no disk,
// is left as it is before anything is written, and the areas after it are done; so is one whose
// blocks preallocated past its end add up to its size.
TEST_F(BadInputTest, AListingWithHolesIsLeftAsItIs) {
  struct Case {
    const char* Label;
    off_t Size;
    off_t PastEnd;  // blocks kept past the end of the file
  };
  const Case cases[] = {
      {"a sparse gigabyte", off_t{1} << 30, 0},
      {"a hole and as many blocks past the end", off_t{1} << 20, off_t{2} << 20},
  };
  const std::string head = "HUGE.ZIP      [ 1 ]";
  MakeDir(Path("sparse"));
  for (const Case& c : cases) {
    int fd = open(Path("sparse/FILES.BBS").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
    ASSERT_EQ(ftruncate(fd, c.Size), 0);
    if (c.PastEnd != 0 && fallocate(fd, FALLOC_FL_KEEP_SIZE, c.Size, c.PastEnd) != 0) {
      close(fd);
      continue;  // a file system that keeps no blocks past the end
    }
    close(fd);
    WriteFile(Path("FILES.BBS"), kListing);
    WriteFile(Path("AREALIST.CTL"), "sparse\r\n.\r\n");
    RunResult result = Run();
    EXPECT_EQ(result.ExitCode, 23) << c.Label;
    EXPECT_EQ(result.Err,
              "SPARSE\\FILES.BBS has holes, which no board writes: the area is left as it is\n")
        << c.Label;
    struct stat info;
    ASSERT_EQ(stat(Path("sparse/FILES.BBS").c_str(), &info), 0);
    EXPECT_EQ(info.st_size, c.Size) << c.Label << ": the listing as it was";
    EXPECT_NE(access(Path("sparse/FILES.$$$").c_str(), F_OK), 0) << c.Label << ": no work file";
    EXPECT_NE(access(Path("sparse/FILES.BAK").c_str(), F_OK), 0) << c.Label << ": no backup";
    EXPECT_EQ(ReadFile(Path("FILES.BBS")), kSpaced) << c.Label << ": the area after it";
  }
}

// Where a file is expected: a directory, a FIFO, a device, a link to a device. None is read
// or written, and nothing blocks.
TEST_F(BadInputTest, NonFilesWhereTheControlFileOrAListingShouldBe) {
  enum Kind { Directory, Fifo, DeviceLink, Device };
  auto make = [this](const std::string& name, Kind kind) {
    std::string path = Path(name);
    switch (kind) {
      case Directory:
        return mkdir(path.c_str(), 0755) == 0;
      case Fifo:
        return mkfifo(path.c_str(), 0644) == 0;
      case DeviceLink:
        return symlink("/dev/zero", path.c_str()) == 0;
      case Device:
        return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0;  // as /dev/zero
    }
    return false;
  };
  const char* labels[] = {"directory", "FIFO", "link to /dev/zero", "character device"};
  for (Kind kind : {Directory, Fifo, DeviceLink, Device}) {
    std::string label = labels[kind];
    if (!make("AREALIST.CTL", kind)) {
      EXPECT_EQ(kind, Device) << label << ": cannot be made";
      continue;
    }
    // The control file is missing for the program: no area is touched.
    WriteFile(Path("FILES.BBS"), kListing);
    ExpectEnd(Run(), kSummaryNone, "AREALIST.CTL not found\n");
    EXPECT_EQ(ReadFile(Path("FILES.BBS")), kListing) << label << " as AREALIST.CTL";
    (void)!system(("rm -rf " + Path("AREALIST.CTL") + " " + Path("FILES.BBS")).c_str());

    // As the listing: the area is not found and stays as it is.
    WriteFile(Path("AREALIST.CTL"), ".\r\n");
    ASSERT_TRUE(make("FILES.BBS", kind)) << label;
    RunResult result = Run();
    ExpectEnd(result, kSummaryNone, ".\\FILES.BBS not found\n");
    EXPECT_FALSE(FileExists(Path("FILES.BAK"))) << label << " as FILES.BBS";
    (void)!system(("rm -rf " + Path("FILES.BBS")).c_str());

    // As the backup: a link goes as a name, and what it points at is never opened. Anything
    // else can be neither deleted nor replaced, so the run ends fatally before the listing is
    // touched.
    WriteFile(Path("FILES.BBS"), kListing);
    ASSERT_TRUE(make("FILES.BAK", kind)) << label;
    if (kind == DeviceLink) {
      ExpectEnd(Run(), kSummaryOne);
      EXPECT_EQ(ReadFile(Path("FILES.BAK")), kListing) << label << " as FILES.BAK";
    } else {
      ExpectFatal(Run());
      EXPECT_EQ(ReadFile(Path("FILES.BBS")), kListing) << label << " as FILES.BAK";
    }
    (void)!system(("rm -rf " + Path("FILES.BAK") + " " + Path("AREALIST.CTL")).c_str());
  }
}

// Run as an ordinary user (root drops to nobody), for whom the permissions hold.
// The kernel's own files are views of the system, never listings: a link to one, and an area
// in /proc itself, are not found, and nothing there is read past the look.
TEST_F(BadInputTest, FilesOfTheKernelsFileSystemsAreNoListings) {
  ASSERT_EQ(symlink("/proc/self/pagemap", Path("FILES.BBS").c_str()), 0);
  MakeDir(Path("next"));
  WriteFile(Path("next/FILES.BBS"), kListing);
  WriteFile(Path("AREALIST.CTL"), ".\r\n/proc/self\r\n/sys/kernel\r\nnext\r\n");
  ExpectEnd(Run(), kSummaryOne,
            ".\\FILES.BBS not found\n/PROC/SELF\\FILES.BBS not found\n"
            "/SYS/KERNEL\\FILES.BBS not found\n");
  EXPECT_FALSE(FileExists(Path("FILES.BAK")));
  EXPECT_EQ(ReadFile(Path("next/FILES.BBS")), "A.ZIP         [1] a\r\n") << "the area after them";
}

TEST_F(BadInputTest, AreaDirectoriesWithoutReadOrWritePermission) {
  std::string as_user = "exec \"$Q\"";
  if (geteuid() == 0) {
    if (system("setpriv --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no setpriv";
    as_user = "exec setpriv --reuid=65534 --regid=65534 --clear-groups \"$Q\"";
  }
  struct Case {
    const char* Label;
    mode_t Mode;
    const char* Name;  // of the listing on disk
    int Exit;
    bool Rewritten;
  };
  const Case cases[] = {
      {"no write permission", 0555, "FILES.BBS", 2, false},  // the rename is refused
      {"no write permission, lower case", 0555, "files.bbs", 2, false},
      {"no read permission", 0333, "FILES.BBS", 0, true},  // exact names need no listing
      {"no read permission, lower case", 0333, "files.bbs", 0, false},  // not found
      {"no permission at all", 0, "FILES.BBS", 0, false},
  };
  for (const Case& c : cases) {
    std::string area = Path("area");
    MakeDir(area);
    WriteFile(area + "/" + c.Name, kListing);
    WriteFile(Path("AREALIST.CTL"), "area\r\n");
    if (geteuid() == 0) (void)!chown(dir_.c_str(), kNobody, kNobody);
    if (geteuid() == 0) (void)!chown(area.c_str(), kNobody, kNobody);
    chmod(dir_.c_str(), 0755);
    chmod(area.c_str(), c.Mode);
    RunResult result = RunQuandel({dir_, {}, {}, as_user});
    chmod(area.c_str(), 0755);
    EXPECT_EQ(result.ExitCode, c.Exit) << c.Label << "\n" << result.Err;
    if (c.Exit == 2) {
      EXPECT_NE(result.Err, "") << c.Label << ": the report";
    }
    if (c.Rewritten) {
      EXPECT_EQ(ReadFile(area + "/" + c.Name), kSpaced) << c.Label;
      EXPECT_EQ(ReadFile(area + "/FILES.BAK"), kListing) << c.Label;
    } else {
      EXPECT_EQ(ReadFile(area + "/" + c.Name), kListing) << c.Label << ": left alone";
    }
    (void)!system(("rm -rf " + area).c_str());
  }
}

TEST_F(BadInputTest, AControlFileOf100000LinesIsWalkedToItsEnd) {
  std::string control;
  std::string missing;
  // Empty lines name the working directory, which has no listing here.
  for (int i = 0; i < 100000; ++i) {
    control += i % 3 == 0 ? "\r\n" : "nowhere" + std::to_string(i) + " some words\r\n";
    missing += i % 3 == 0 ? "FILES.BBS not found\n"
                          : "NOWHERE" + std::to_string(i) + "\\FILES.BBS not found\n";
  }
  control += "area\r\n";
  WriteFile(Path("AREALIST.CTL"), control);
  MakeDir(Path("area"));
  WriteFile(Path("area/FILES.BBS"), kListing);
  ExpectEnd(Run(), kSummaryOne, missing);
  EXPECT_EQ(ReadFile(Path("area/FILES.BBS")), kSpaced) << "the area on the last line";
}

// Every pass after the first is passed over; the backup then holds the original.
TEST_F(BadInputTest, OneAreaListed1000Times) {
  std::string control;
  std::string problems;
  for (int i = 0; i < 1000; ++i) {
    control += i % 2 ? ".\r\n" : ".\\\r\n";
    if (i > 0) problems += ".\\FILES.BBS was rewritten earlier in this run: passed over\n";
  }
  WriteFile(Path("AREALIST.CTL"), control);
  WriteFile(Path("FILES.BBS"), kListing);
  RunResult result = Run();
  EXPECT_EQ(result.ExitCode, 0);
  EXPECT_EQ(result.Err, problems);
  EXPECT_EQ(ReadFile(Path("FILES.BBS")), kSpaced) << "the listing";
  EXPECT_EQ(ReadFile(Path("FILES.BAK")), kListing) << "the backup";
}

// Whether the arguments are taken or rejected, the run ends at once and no listing is lost.
TEST_F(BadInputTest, ACommandLineOf10000Arguments) {
  for (const char* arg : {"-q", "x", "-x"}) {
    WriteFile(Path("AREALIST.CTL"), ".\r\n");
    WriteFile(Path("FILES.BBS"), kListing);
    RunResult result = RunQuandel({dir_, std::vector<std::string>(10000, arg), {}, ""});
    EXPECT_EQ(result.ExitCode, 0) << arg << "\n" << result.Err;
    std::string now = ReadFile(Path("FILES.BBS"));
    EXPECT_TRUE(now == kListing || (now == kSpaced && ReadFile(Path("FILES.BAK")) == kListing))
        << arg << ": listing " << now;
    unlink(Path("FILES.BAK").c_str());
  }
}

TEST_F(BadInputTest, EnvironmentValuesOf100000Characters) {
  const std::string huge(100000, 'q');
  const std::string junk(100000, '\x01');
  const std::map<std::string, std::string> cases[] = {
      {{"KV_OPTS", huge}, {"QUANDEL", huge}},
      {{"KV_OPTS", junk}, {"QUANDEL", "!" + huge}},
      {{"TERM", huge}, {"LC_TIME", huge}, {"NO_COLOR", huge}},
  };
  for (const auto& env : cases) {
    WriteFile(Path("AREALIST.CTL"), ".\r\n");
    WriteFile(Path("FILES.BBS"), kListing);
    ExpectEnd(Run(env), kSummaryOne);
    EXPECT_EQ(ReadFile(Path("FILES.BBS")), kSpaced) << env.begin()->first;
    unlink(Path("FILES.BAK").c_str());
  }
  // A drive mapped to a name longer than the host allows: the area cannot be found.
  WriteFile(Path("AREALIST.CTL"), "C:\\AREA\r\n");
  ExpectEnd(Run({{"QUANDEL_DRIVE_C", "/" + std::string(100000, 'd')}}), kSummaryNone,
            "C:\\AREA\\FILES.BBS not found\n");
}

}  // namespace
