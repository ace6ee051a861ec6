// How a run of the program ends when something fails or the user stops it: standard error,
// the error log QUANDEL.ERR, the exit code, and that every listing's text is still whole in
// FILES.BBS or FILES.BAK.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <fstream>

#include "e2e/run_binary.h"

namespace {

const std::string kListing =
    "TOOLS.ZIP     [ 5]Tools\r\n"
    "  [ 5] more\r\n"
    "OK.ZIP        [1] ok\r\n";
const std::string kSpaced =
    "TOOLS.ZIP     [5] Tools\r\n"
    "  [ 5] more\r\n"
    "OK.ZIP        [1] ok\r\n";

// Today's date stamp by the local clock: 05-Mar-1991.
std::string Today() {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::time_t now = std::time(nullptr);
  std::tm local = {};
  localtime_r(&now, &local);
  char stamp[16];
  std::snprintf(stamp, sizeof stamp, "%02d-%s-%04d", local.tm_mday, kMonths[local.tm_mon],
                local.tm_year + 1900);
  return stamp;
}

bool IsHex(char ch) {
  return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F');
}

// Every error address (four upper-case hex digits, a colon, four more) as "SSSS:OOOO".
std::string MaskAddresses(std::string text) {
  for (std::size_t i = 0; i + 9 <= text.size(); ++i) {
    bool address = text[i + 4] == ':';
    for (std::size_t k = 0; k < 9 && address; ++k) address = k == 4 || IsHex(text[i + k]);
    if (address) text.replace(i, 9, "SSSS:OOOO");
  }
  return text;
}

// A listing of about size bytes whose counters all need spacing.
std::string BigListing(std::size_t size) {
  std::string line = "FILE0000.ZIP  [ 12 ] A description of the file that goes on a while\r\n";
  std::string text;
  text.reserve(size + line.size());
  for (unsigned n = 0; text.size() < size; ++n) {
    std::string number = std::to_string(n % 10000);
    line.replace(4, 4, std::string(4 - number.size(), '0') + number);
    text += line;
  }
  return text;
}

// A fatal end in the middle of an area names the area first, then the file that failed with
// what the host said and what the failure means; the log keeps only the report.
const std::string kAtWork = "Processing .\\FILES.BBS\n";
const std::string kBackupReadOnly =
    ".\\FILES.BAK is a read-only file: the old backup cannot be deleted\n";

std::string Report(const std::string& err) {
  EXPECT_EQ(err.rfind(kAtWork, 0), 0u) << "the area at work first: " << err;
  if (err.rfind(kAtWork, 0) != 0) return err;
  std::size_t step_end = err.find('\n', kAtWork.size());
  return err.substr(step_end + 1);
}

class EndsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir();
    WriteFile(Path("AREALIST.CTL"), ".\r\n");
  }
  void TearDown() override { (void)!system(("chmod -R u+w " + dir_ + "; rm -rf " + dir_).c_str()); }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  RunResult Run(const std::string& shell = "") { return RunQuandel({dir_, {}, {}, shell}); }
  void MakeReadOnly(const std::string& name) { ASSERT_EQ(chmod(Path(name).c_str(), 0444), 0); }

  // The lines of stderr as the log keeps them, each after the log's date stamp, which must be
  // today's: the date when the run began, or now.
  static std::string LoggedReport(const std::string& log, const std::string& began,
                                  const std::string& err) {
    std::string stamp = log.substr(0, 11);
    EXPECT_TRUE(stamp == began || stamp == Today()) << "date stamp " << stamp;
    std::string lines;
    std::size_t start = 0;
    for (std::size_t end; (end = err.find('\n', start)) != std::string::npos; start = end + 1) {
      lines += stamp + "  " + err.substr(start, end - start) + "\r\n";
    }
    return lines;
  }

  std::string dir_;
};

// What stands under the backup's name and outlives the old backup's delete is the file named.
TEST_F(EndsTest, ADirectoryUnderTheBackupsNameIsNamedInTheReport) {
  WriteFile(Path("FILES.BBS"), kListing);
  ASSERT_EQ(mkdir(Path("FILES.BAK").c_str(), 0755), 0);
  RunResult result = Run();
  EXPECT_EQ(result.ExitCode, 2) << "exit code";
  EXPECT_EQ(MaskAddresses(result.Err),
            kAtWork + ".\\FILES.BAK is a directory: the listing cannot be kept as the backup\n" +
                "DOS Error 5\nFile access denied at SSSS:OOOO\n");
  EXPECT_EQ(ReadFile(Path("FILES.BBS")), kListing) << "listing untouched";
  EXPECT_FALSE(FileExists(Path("FILES.$$$"))) << "the work file removed";
}

TEST_F(EndsTest, ABackupThatCannotBeDeletedIsAFatalEndWithBothListingsKept) {
  WriteFile(Path("FILES.BBS"), kListing);
  WriteFile(Path("FILES.BAK"), "an older backup\r\n");
  MakeReadOnly("FILES.BAK");
  std::string today = Today();
  RunResult result = Run();
  EXPECT_EQ(result.ExitCode, 2) << "exit code";
  EXPECT_EQ(result.Out, "") << "stdout";
  EXPECT_EQ(MaskAddresses(result.Err),
            kAtWork + kBackupReadOnly + "DOS Error 5\nFile access denied at SSSS:OOOO\n")
      << "stderr";
  std::string log = ReadFile(Path("QUANDEL.ERR"));
  EXPECT_EQ(log, LoggedReport(log, today, Report(result.Err))) << "log: the same two lines, dated";
  EXPECT_EQ(ReadFile(Path("FILES.BBS")), kListing) << "listing untouched";
  EXPECT_EQ(ReadFile(Path("FILES.BAK")), "an older backup\r\n") << "backup untouched";
  EXPECT_FALSE(FileExists(Path("FILES.$$$"))) << "the work file removed";

  RunResult again = Run();
  EXPECT_EQ(again.ExitCode, 2) << "second run";
  EXPECT_EQ(again.Err, result.Err) << "same call, same address";
  EXPECT_EQ(ReadFile(Path("QUANDEL.ERR")), log + LoggedReport(log, today, Report(again.Err)))
      << "log: two more lines below the first two";
}

TEST_F(EndsTest, AReadOnlyLogEndsTheReportWithTheRunTimeLine) {
  WriteFile(Path("FILES.BBS"), kListing);
  WriteFile(Path("FILES.BAK"), "an older backup\r\n");
  MakeReadOnly("FILES.BAK");
  const std::string old_log = "01-Jan-1990  I/O Error 101\r\n";
  WriteFile(Path("QUANDEL.ERR"), old_log);
  MakeReadOnly("QUANDEL.ERR");
  RunResult result = Run();
  EXPECT_EQ(result.ExitCode, 5) << "exit code: the log's own error";
  EXPECT_EQ(MaskAddresses(result.Out), "Runtime error 005 at SSSS:OOOO.\n") << "stdout";
  EXPECT_EQ(result.Err, kAtWork + kBackupReadOnly + "DOS Error 5\n")
      << "stderr: the report up to the failure";
  EXPECT_EQ(ReadFile(Path("QUANDEL.ERR")), old_log) << "log unchanged";
  EXPECT_EQ(ReadFile(Path("FILES.BBS")), kListing) << "listing untouched";
  EXPECT_EQ(ReadFile(Path("FILES.BAK")), "an older backup\r\n") << "backup untouched";
  EXPECT_FALSE(FileExists(Path("FILES.$$$"))) << "the work file removed";
}

TEST_F(EndsTest, StandardOutputOnAFullDeviceIsADiskWriteError) {
  WriteFile(Path("FILES.BBS"), kListing);
  std::string today = Today();
  RunResult result = Run("exec \"$Q\" >/dev/full");
  EXPECT_EQ(result.ExitCode, 2) << "exit code";
  EXPECT_EQ(MaskAddresses(result.Err), "I/O Error 101\nDisk write error at SSSS:OOOO\n")
      << "stderr";
  std::string log = ReadFile(Path("QUANDEL.ERR"));
  EXPECT_EQ(log, LoggedReport(log, today, result.Err)) << "log";
  EXPECT_EQ(ReadFile(Path("FILES.BBS")), kSpaced) << "listing rewritten before the summary";
  EXPECT_EQ(ReadFile(Path("FILES.BAK")), kListing) << "backup";
}

// A problem line is console output like any other: one that cannot be written ends the run,
// and the report that follows cannot be written either.
TEST_F(EndsTest, StandardErrorOnAFullDeviceEndsTheRunAtTheFirstProblemLine) {
  WriteFile(Path("AREALIST.CTL"), "gone\r\n.\r\n");
  WriteFile(Path("FILES.BBS"), kListing);
  RunResult result = Run("exec \"$Q\" 2>/dev/full");
  EXPECT_EQ(result.ExitCode, 101) << "exit code: the write's own error";
  EXPECT_EQ(MaskAddresses(result.Out), "Runtime error 101 at SSSS:OOOO.\n") << "stdout";
  EXPECT_EQ(ReadFile(Path("FILES.BBS")), kListing) << "the next area untouched";
}

TEST_F(EndsTest, AFileSizeLimitStopsTheRewriteWithTheListingWhole) {
  const std::string listing = BigListing(300 * 1024);
  WriteFile(Path("FILES.BBS"), listing);
  std::string today = Today();
  RunResult result = Run("ulimit -f 64 && exec \"$Q\"");  // 32 or 64 KiB, by the shell's unit
  EXPECT_EQ(result.ExitCode, 2) << "exit code";
  EXPECT_EQ(MaskAddresses(result.Err),
            kAtWork + ".\\FILES.$$$: File too large: the new listing cannot be written\n" +
                "I/O Error 101\nDisk write error at SSSS:OOOO\n")
      << "stderr";
  std::string log = ReadFile(Path("QUANDEL.ERR"));
  EXPECT_EQ(log, LoggedReport(log, today, Report(result.Err))) << "log";
  EXPECT_TRUE(ReadFile(Path("FILES.BBS")) == listing) << "listing byte-exact";
  EXPECT_FALSE(FileExists(Path("FILES.BAK"))) << "no backup made";
  EXPECT_FALSE(FileExists(Path("FILES.$$$"))) << "the work file removed";
}

class BreakTest : public EndsTest {
 protected:
  // Starts a run over a big listing, held by the pause shim just before its first write to
  // the new listing: the work file is open and the listing partly read.
  int StartLongRewrite(const std::string& shell = "") {
    WriteFile(Path("FILES.BBS"), listing_);
    pause_ = {"/FILES.$$$", true};
    int pid = StartQuandel({dir_, {}, {}, shell}, &pause_);
    EXPECT_TRUE(AwaitPause(pause_.Fd)) << "the rewrite began";
    EXPECT_TRUE(FileExists(Path("FILES.$$$"))) << "the work file made";
    return pid;
  }

  RunPause pause_;
  const std::string listing_ = BigListing(8 * 1024 * 1024);
};

TEST_F(BreakTest, ABreakEndsTheRunWith255AndNoReport) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    std::string name = strsignal(signal);
    int pid = StartLongRewrite();
    // Handled before the held run could go on: the signal is pending once kill returns.
    ASSERT_EQ(kill(pid, signal), 0) << name;
    RunResult result = FinishQuandel({dir_, {}, {}, ""}, pid, &pause_);
    EXPECT_EQ(result.ExitCode, 255) << name << ": exit code";
    EXPECT_EQ(result.Err, "") << name << ": stderr";
    EXPECT_EQ(result.Out, "") << name << ": stdout";
    EXPECT_FALSE(FileExists(Path("QUANDEL.ERR"))) << name << ": no log";
    EXPECT_TRUE(ReadFile(Path("FILES.BBS")) == listing_) << name << ": listing whole";
    EXPECT_FALSE(FileExists(Path("FILES.BAK"))) << name << ": no backup yet";
    EXPECT_FALSE(FileExists(Path("FILES.$$$"))) << name << ": the work file removed";
  }
}

// A listing much smaller than a block is written whole before the program looks again: the
// break is noticed before the swap, which then never comes.
TEST_F(BreakTest, ABreakDuringASmallListingLeavesTheAreaAsItWas) {
  WriteFile(Path("FILES.BBS"), kListing);
  pause_ = {"/FILES.$$$", true};
  int pid = StartQuandel({dir_, {}, {}, ""}, &pause_);
  ASSERT_TRUE(AwaitPause(pause_.Fd)) << "the rewrite began";
  ASSERT_EQ(kill(pid, SIGINT), 0);
  RunResult result = FinishQuandel({dir_, {}, {}, ""}, pid, &pause_);
  EXPECT_EQ(result.ExitCode, 255) << "exit code";
  EXPECT_EQ(ReadFile(Path("FILES.BBS")), kListing) << "listing as it was";
  EXPECT_FALSE(FileExists(Path("FILES.BAK"))) << "no backup";
  EXPECT_FALSE(FileExists(Path("FILES.$$$"))) << "the work file removed";
}

// A line the board adds while the area is at work is in the new listing, not in the backup
// alone: the listing is read again from its start.
TEST_F(BreakTest, ALineAddedDuringTheRewriteIsKept) {
  WriteFile(Path("FILES.BBS"), kListing);
  pause_ = {"/FILES.$$$", true};
  int pid = StartQuandel({dir_, {}, {}, ""}, &pause_);
  ASSERT_TRUE(AwaitPause(pause_.Fd)) << "the rewrite began";
  std::ofstream(Path("FILES.BBS"), std::ios::app | std::ios::binary) << "NEW.ZIP       [ 3]New\r\n";
  RunResult result = FinishQuandel({dir_, {}, {}, ""}, pid, &pause_);
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  EXPECT_EQ(result.Err, "");
  std::string listing = ReadFile(Path("FILES.BBS"));
  EXPECT_NE(listing.find("NEW.ZIP       [3] New\r\n"), std::string::npos) << listing;
  EXPECT_NE(ReadFile(Path("FILES.BAK")).find("NEW.ZIP       [ 3]New"), std::string::npos);
}

TEST_F(BreakTest, AHangUpIgnoredAtStartStaysIgnored) {
  int pid = StartLongRewrite("trap '' HUP && exec \"$Q\"");  // as under nohup
  // An ignored signal is dropped as it is sent; the run goes on only after that.
  ASSERT_EQ(kill(pid, SIGHUP), 0);
  ReleasePause(pause_.Fd);
  RunResult result = FinishQuandel({dir_, {}, {}, ""}, pid, &pause_);
  EXPECT_EQ(result.ExitCode, 0) << "exit code";
  EXPECT_EQ(result.Err, "") << "stderr";
  // Every line loses the two blanks inside its counter.
  auto lines = static_cast<std::size_t>(std::count(listing_.begin(), listing_.end(), '\n'));
  EXPECT_EQ(ReadFile(Path("FILES.BBS")).size(), listing_.size() - 2 * lines)
      << "listing rewritten whole";
}

}  // namespace
