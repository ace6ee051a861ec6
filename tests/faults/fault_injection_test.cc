// Faults at every file operation of a real run: the preloaded shim makes operation N fail, or
// kills the program just before it (with or without a power cut at that instant), and
// afterwards every area must still hold its old listing in FILES.BBS or FILES.BAK, or the
// complete new listing in FILES.BBS. Then the program runs once more without faults, as cron
// would run it next, and must end normally with every area's FILES.BBS the new listing.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>

#include "e2e/run_binary.h"

namespace {

struct Area {
  std::string Dir;
  std::string ListingName;  // as on disk
  std::string Old;
  std::string OldBackup;  // empty: none
};

// Above two buffers of the text files (128 KiB), so that reads and writes come in several
// calls, with a power cut between them.
std::string LargeListing() {
  std::string text;
  for (int i = 0; i < 6000; ++i) {
    char line[96];
    std::snprintf(line, sizeof line, "FILE%04d.ZIP  [ %d]A file of the large area, number %d\r\n",
                  i, i % 50, i);
    text += line;
    if (i % 7 == 0) text += "   [ 1] a continuation line\r\n";
  }
  return text;
}

const std::vector<Area>& Areas() {
  static const std::vector<Area> areas = {
      {"one", "FILES.BBS",
       "TOOLS1.ZIP   [ 5]Shareware\r\n [ 1] continued\r\nOK.ZIP        [1] ok\r\n",
       "an older backup\r\n"},
      {"two", "files.bbs", "GAME.ZIP     [ 1 2 ]   Game\n\nREADME\n\x1A junk after the end", ""},
      {"three", "FILES.BBS", LargeListing(), ""},
  };
  return areas;
}

const char kControl[] = "one  First area\r\nTWO\r\nmissing\r\nthree\r\n";

std::string RealPath(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  std::string result = resolved != nullptr ? resolved : path;
  free(resolved);
  return result;
}

// In the process: a shell per point would cost more than the program's run.
void RemoveTree(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) return;
  if (S_ISDIR(info.st_mode)) {
    chmod(path.c_str(), 0700);
    if (DIR* stream = opendir(path.c_str())) {
      std::vector<std::string> names;
      while (dirent* entry = readdir(stream)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
          names.push_back(entry->d_name);
        }
      }
      closedir(stream);
      for (const std::string& name : names) RemoveTree(path + "/" + name);
    }
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

// Written and on the disk before the run. While a file is written back (any process's syncfs
// may start that) ext4 may count fewer blocks than its size for a moment, and the program then
// looks for holes in it: two operations more than on a tree at rest.
void WriteSettled(const std::string& path, const std::string& text) {
  WriteFile(path, text);
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0) << path;
  EXPECT_EQ(fdatasync(fd), 0) << path;
  close(fd);
}

// With shared, every area's directory is one that others may write.
void MakeTree(const std::string& root, bool shared = false) {
  RemoveTree(root);
  mkdir(root.c_str(), 0755);
  WriteSettled(root + "/AREALIST.CTL", kControl);
  for (const Area& area : Areas()) {
    MakeDir(root + "/" + area.Dir);
    if (shared) chmod((root + "/" + area.Dir).c_str(), 0777);
    WriteSettled(root + "/" + area.Dir + "/" + area.ListingName, area.Old);
    if (!area.OldBackup.empty()) WriteSettled(root + "/" + area.Dir + "/FILES.BAK", area.OldBackup);
  }
}

// The entries of dir named name without regard to case.
std::vector<std::string> EntriesNamed(const std::string& dir, const std::string& name) {
  std::vector<std::string> found;
  DIR* stream = opendir(dir.c_str());
  if (stream == nullptr) return found;
  while (dirent* entry = readdir(stream)) {
    if (strcasecmp(entry->d_name, name.c_str()) == 0) found.push_back(entry->d_name);
  }
  closedir(stream);
  return found;
}

struct AreaState {
  bool HasListing = false;
  bool HasBackup = false;
  std::string Listing;
  std::string Backup;
  int Extra = 0;  // further entries that differ from these only in case
};

AreaState StateOf(const std::string& dir) {
  AreaState state;
  std::vector<std::string> listings = EntriesNamed(dir, "FILES.BBS");
  std::vector<std::string> backups = EntriesNamed(dir, "FILES.BAK");
  state.Extra = static_cast<int>(listings.size() + backups.size()) - (listings.empty() ? 0 : 1) -
                (backups.empty() ? 0 : 1);
  if (!listings.empty()) {
    state.HasListing = true;
    state.Listing = ReadFile(dir + "/" + listings[0]);
  }
  if (!backups.empty()) {
    state.HasBackup = true;
    state.Backup = ReadFile(dir + "/" + backups[0]);
  }
  return state;
}

std::string Sizes(const AreaState& state) {
  return "FILES.BBS " +
         (state.HasListing ? std::to_string(state.Listing.size()) + " bytes" : "missing") +
         ", FILES.BAK " +
         (state.HasBackup ? std::to_string(state.Backup.size()) + " bytes" : "missing");
}

// Empty when the area keeps its text; else what is wrong.
std::string PromiseBroken(const Area& area, const AreaState& state, const std::string& fresh) {
  if (state.Extra != 0) return "a second listing or backup under another case";
  if (state.HasListing && state.Listing == area.Old) return "";
  if (state.HasBackup && state.Backup == area.Old) return "";
  if (state.HasListing && state.Listing == fresh) return "";
  return "old listing lost: " + Sizes(state);
}

// The work file of a rewrite (FILES.$$$ in any letter case) left in some area, or empty.
std::string WorkFileLeft(const std::string& root) {
  for (const Area& area : Areas()) {
    for (const std::string& name : EntriesNamed(root + "/" + area.Dir, "FILES.$$$")) {
      return area.Dir + "/" + name;
    }
  }
  return "";
}

struct ShimRun {
  RunResult Result;
  std::vector<std::string> Log;  // "N op path" per operation
};

ShimRun RunUnderShim(const std::string& root, const std::string& log_path, bool kill_backups,
                     std::map<std::string, std::string> env) {
  unlink(log_path.c_str());
  env["LD_PRELOAD"] = QUANDEL_FAULT_SHIM;
  env["FAULT_ROOT"] = root;
  env["FAULT_LOG"] = log_path;
  // A sanitized program tolerates the preloaded shim ahead of its run-time.
  env["ASAN_OPTIONS"] = "verify_asan_link_order=0:detect_leaks=0";
  std::vector<std::string> args;
  if (kill_backups) args.push_back("-k");
  ShimRun run;
  run.Result = RunQuandel({root, args, env, ""});
  std::istringstream log(ReadFile(log_path));
  for (std::string line; std::getline(log, line);) run.Log.push_back(line);
  return run;
}

// The power cut: every file that the run created or emptied keeps its data up to its last
// sync and half of the rest (write-back was under way); every step on names (create, rename,
// link, unlink) stays done. The files are found in the tree by the inode numbers of the
// shim's power log. Returns how many files lost data.
int CutPower(const std::string& root, const std::string& power_log) {
  std::map<unsigned long long, long long> synced;  // per inode created or emptied
  std::istringstream in(ReadFile(power_log));
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    char kind = 0;
    unsigned long long ino = 0;
    long long size = 0;
    fields >> kind >> ino >> size;
    if (kind == 'C') synced[ino] = 0;
    auto found = synced.find(ino);
    if (found == synced.end()) continue;
    if (kind == 'S') found->second = size;
    if (kind == 'T' && size < found->second) found->second = size;
  }
  int cut = 0;
  std::vector<std::string> dirs = {root};
  while (!dirs.empty()) {
    std::string dir = dirs.back();
    dirs.pop_back();
    DIR* stream = opendir(dir.c_str());
    if (stream == nullptr) continue;
    while (dirent* entry = readdir(stream)) {
      if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
      std::string path = dir + "/" + entry->d_name;
      struct stat info;
      if (lstat(path.c_str(), &info) != 0) continue;
      if (S_ISDIR(info.st_mode)) dirs.push_back(path);
      if (!S_ISREG(info.st_mode)) continue;
      auto found = synced.find(info.st_ino);
      if (found == synced.end() || info.st_size <= found->second) continue;
      off_t kept = found->second + (info.st_size - found->second) / 2;
      if (truncate(path.c_str(), kept) == 0) ++cut;
    }
    closedir(stream);
  }
  return cut;
}

// What the program can see of a tree: every entry's name, type, mode bits and contents (as a
// hash; a symbolic link's target), in name order.
void AddTreeKey(const std::string& dir, const std::string& prefix, std::string& key) {
  std::vector<std::string> names;
  if (DIR* stream = opendir(dir.c_str())) {
    while (dirent* entry = readdir(stream)) {
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
        names.push_back(entry->d_name);
      }
    }
    closedir(stream);
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    std::string path = dir + "/" + name;
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) continue;
    key += prefix + name + '\0' + std::to_string(info.st_mode) + '\0';
    if (S_ISREG(info.st_mode)) {
      key += std::to_string(info.st_size) + ':' +
             std::to_string(std::hash<std::string>()(ReadFile(path)));
    } else if (S_ISLNK(info.st_mode)) {
      char target[4096];
      ssize_t size = readlink(path.c_str(), target, sizeof target);
      if (size > 0) key.append(target, static_cast<std::size_t>(size));
    }
    key += '\n';
    if (S_ISDIR(info.st_mode)) AddTreeKey(path, prefix + name + "/", key);
  }
}

std::string TreeKey(const std::string& root) {
  std::string key;
  AddTreeKey(root, "", key);
  return key;
}

// Where the first count operations of run part from those of clean, with a few either side
// of both; empty when they agree.
std::string LogDifference(const std::vector<std::string>& clean,
                          const std::vector<std::string>& run, std::size_t count) {
  std::size_t at = 0;
  while (at < count && at < clean.size() && at < run.size() && clean[at] == run[at]) ++at;
  if (at == count) return "";
  std::size_t from = at < 3 ? 0 : at - 3;
  std::string text;
  for (const auto* log : {&clean, &run}) {
    text += log == &clean ? "clean run:\n" : "this run:\n";
    for (std::size_t i = from; i < at + 6 && i < log->size(); ++i) text += "  " + (*log)[i] + "\n";
  }
  return text;
}

enum class FaultKind { Errno, Kill, PowerCut };

struct FaultCase {
  const char* Name;
  FaultKind Kind;
  int Error;
  bool KillBackups;
  bool NoLink;  // a file system without hard links: every link fails with EPERM
  // Every area may be written by others: a failure there leaves the area, not the run.
  bool Shared = false;
  // Groups of one area: each swapped in before the next is read. Otherwise the areas are
  // grouped, their work files made durable together, then swapped in each.
  bool OneByOne = false;
};

std::string Title(const FaultCase& fault) {
  return std::string(fault.Name) + (fault.KillBackups ? " with -k" : "") +
         (fault.NoLink ? ", no hard links" : "") + (fault.Shared ? ", shared areas" : "") +
         (fault.OneByOne ? ", one area at a time" : "");
}

std::ostream& operator<<(std::ostream& out, const FaultCase& fault) {
  return out << Title(fault);
}

class FaultInjectionTest : public ::testing::TestWithParam<FaultCase> {
 protected:
  void SetUp() override {
    base_ = RealPath(MakeTempDir());
    root_ = base_ + "/tree";
    log_ = base_ + "/ops.log";
    power_log_ = base_ + "/power.log";
  }
  void TearDown() override { RemoveTree(base_); }

  std::map<std::string, std::string> BaseEnv() const {
    std::map<std::string, std::string> env;
    if (GetParam().NoLink) env["FAULT_NO_LINK"] = "1";
    if (GetParam().OneByOne) env["QUANDEL_GROUP_AREAS"] = "1";
    return env;
  }

  // The clean run: its operation log and the new listing of every area.
  void CleanRun() {
    bool kill_backups = GetParam().KillBackups;
    MakeTree(root_, GetParam().Shared);
    ShimRun run = RunUnderShim(root_, log_, kill_backups, BaseEnv());
    ASSERT_EQ(run.Result.ExitCode, 0) << run.Result.Err;
    clean_log_ = run.Log;
    fresh_.clear();
    for (const Area& area : Areas()) {
      AreaState state = StateOf(root_ + "/" + area.Dir);
      ASSERT_TRUE(state.HasListing) << area.Dir;
      fresh_.push_back(state.Listing);
      EXPECT_EQ(state.HasBackup, !kill_backups) << area.Dir << ": backup after a clean run";
    }
    EXPECT_EQ(WorkFileLeft(root_), "") << "a work file after a clean run";
    // A run over the new listings changes none of them, so that "the new listing" is one text
    // whether a point's next run rewrote an area once or twice.
    ShimRun twice = RunUnderShim(root_, log_, kill_backups, BaseEnv());
    ASSERT_EQ(twice.Result.ExitCode, 0) << twice.Result.Err;
    for (std::size_t a = 0; a < Areas().size(); ++a) {
      ASSERT_EQ(StateOf(root_ + "/" + Areas()[a].Dir).Listing, fresh_[a])
          << Areas()[a].Dir << ": a second run changes the new listing";
    }
    // The same run again must make the same operations, or "operation N" means nothing.
    MakeTree(root_, GetParam().Shared);
    ShimRun again = RunUnderShim(root_, log_, kill_backups, BaseEnv());
    ASSERT_EQ(again.Log, clean_log_) << "the operations of a clean run vary";
  }

  // Every area after the faulted run (or the power cut); false when one lost its listing.
  bool AreasHold(const std::string& when) {
    bool ok = true;
    for (std::size_t a = 0; a < Areas().size(); ++a) {
      const Area& area = Areas()[a];
      std::string broken = PromiseBroken(area, StateOf(root_ + "/" + area.Dir), fresh_[a]);
      EXPECT_EQ(broken, "") << "area " << area.Dir << ", " << when;
      ok = ok && broken.empty();
    }
    return ok;
  }

  // What the next run left.
  struct NextOutcome {
    bool Ok = true;     // every check held
    bool Lost = false;  // an area's old listing is gone (the promise broken)
    int Window = 0;     // areas left as the no-link swap's window leaves them
    std::string When;   // the first point that left this tree
  };

  // The next run, without faults: it ends normally and leaves every area the new listing and
  // no work file. On a file system without hard links the one exception is documented: after
  // a crash between the swap's two renames, FILES.BBS is missing, FILES.BAK the whole old
  // listing and the work file the whole new one, and the next run leaves them so.
  // Many points leave the same tree (a kill before a stat leaves what a kill before the next
  // open leaves), and the program does the same on the same tree: the outcome on a tree seen
  // before in this case is taken over instead of run again.
  NextOutcome NextRun(const std::string& when) {
    std::string key = TreeKey(root_);
    auto seen = next_outcomes_.find(key);
    if (seen != next_outcomes_.end()) {
      const NextOutcome& outcome = seen->second;
      EXPECT_TRUE(outcome.Ok) << "next run after " << when << ": the tree is that after "
                              << outcome.When << ", whose next run failed";
      return outcome;
    }
    NextOutcome outcome = RunNext(when);
    outcome.When = when;
    next_outcomes_[key] = outcome;
    return outcome;
  }

  NextOutcome RunNext(const std::string& when) {
    NextOutcome outcome;
    ShimRun next = RunUnderShim(root_, log_, GetParam().KillBackups, BaseEnv());
    const RunResult& result = next.Result;
    outcome.Ok = result.ExitCode == 0 && result.Out.find(" download entr") != std::string::npos;
    EXPECT_TRUE(outcome.Ok) << "next run after " << when << ": exit " << result.ExitCode << "\n"
                            << result.Err;
    for (std::size_t a = 0; a < Areas().size(); ++a) {
      const Area& area = Areas()[a];
      std::string dir = root_ + "/" + area.Dir;
      AreaState state = StateOf(dir);
      std::vector<std::string> work = EntriesNamed(dir, "FILES.$$$");
      std::string broken = PromiseBroken(area, state, fresh_[a]);
      if (!broken.empty()) outcome.Lost = true;
      if (GetParam().NoLink && broken.empty() && !state.HasListing && state.Backup == area.Old &&
          work.size() == 1 && ReadFile(dir + "/" + work[0]) == fresh_[a]) {
        ++outcome.Window;
        continue;
      }
      if (broken.empty() && state.Listing != fresh_[a]) {
        broken = "FILES.BBS not the new listing: " + Sizes(state);
      }
      if (broken.empty() && !work.empty()) broken = "work file " + work[0] + " left";
      EXPECT_EQ(broken, "") << "area " << area.Dir << " after the next run, " << when;
      outcome.Ok = outcome.Ok && broken.empty();
    }
    return outcome;
  }

  std::string base_;
  std::string root_;
  std::string log_;
  std::string power_log_;
  std::vector<std::string> clean_log_;
  std::vector<std::string> fresh_;
  std::map<std::string, NextOutcome> next_outcomes_;  // by TreeKey
};

TEST_P(FaultInjectionTest, EveryAreaKeepsItsListingWhateverFails) {
  const FaultCase& fault = GetParam();
  ASSERT_NO_FATAL_FAILURE(CleanRun());
  ASSERT_GT(clean_log_.size(), 50u) << "the shim does not see the program's file operations";

  // A power cut may come after the last operation too: the run ended, nothing synced since.
  std::size_t points = clean_log_.size() + (fault.Kind == FaultKind::PowerCut ? 1 : 0);
  int injected = 0;
  int held = 0;
  int survived = 0;
  int lost_points = 0;    // an old listing gone, after the fault or after the next run
  int window_points = 0;  // the no-link window: FILES.BAK the old listing, the work file the new
  int fatal = 0;
  int cut_files = 0;
  for (std::size_t n = 1; n <= points; ++n) {
    bool at_end = n > clean_log_.size();
    std::string op = at_end ? "the end of the run" : clean_log_[n - 1];
    std::string when = (fault.Kind == FaultKind::Errno ? "fault at " : "killed before ") + op;
    MakeTree(root_, GetParam().Shared);
    std::map<std::string, std::string> env = BaseEnv();
    env["FAULT_AT"] = std::to_string(n);
    if (fault.Kind == FaultKind::Errno) {
      env["FAULT_ERRNO"] = std::to_string(fault.Error);
    } else {
      env["FAULT_KILL"] = "1";
    }
    if (fault.Kind == FaultKind::PowerCut) {
      unlink(power_log_.c_str());
      env["FAULT_POWER_LOG"] = power_log_;
    }
    ShimRun run = RunUnderShim(root_, log_, fault.KillBackups, env);
    ++injected;
    const RunResult& result = run.Result;
    bool ok = true;
    if (!at_end) {
      ASSERT_GE(run.Log.size(), n) << "operation " << op << " was not reached";
      EXPECT_EQ(LogDifference(clean_log_, run.Log, n), "")
          << "operations up to the fault differ from the clean run";
    }

    if (fault.Kind != FaultKind::Errno) {
      int expected = at_end ? 0 : 128 + SIGKILL;
      EXPECT_EQ(result.ExitCode, expected) << when;
      ok = ok && result.ExitCode == expected;
    } else if (result.ExitCode == 2) {
      ++fatal;
      EXPECT_NE(result.Err, "") << "fatal end without a report, " << when;
      ok = ok && !result.Err.empty();
    } else {
      // 23: an area was left as it was, which its line on standard error names.
      bool normal = result.ExitCode == 0 || (result.ExitCode == 23 && !result.Err.empty());
      EXPECT_TRUE(normal) << "exit " << result.ExitCode << ", " << when << "\n" << result.Err;
      EXPECT_NE(result.Out.find(" download entr"), std::string::npos)
          << "normal end without the summary, " << when;
      ok = ok && normal;
    }
    if (fault.Kind == FaultKind::Errno) {
      // A run that ended by itself, fatally or not, leaves no work file behind.
      std::string left = WorkFileLeft(root_);
      EXPECT_EQ(left, "") << "work file after the run ended (exit " << result.ExitCode << "), "
                          << when;
      ok = ok && left.empty();
    }
    if (fault.Kind == FaultKind::PowerCut) cut_files += CutPower(root_, power_log_);
    bool holds = AreasHold(when);
    if (holds && ok) ++held;
    NextOutcome next = NextRun(when);
    if (holds && ok && next.Ok && next.Window == 0) ++survived;
    if (next.Window != 0) ++window_points;
    if (!holds || next.Lost) ++lost_points;
  }
  const char* points_name = fault.Kind == FaultKind::Errno  ? "fault points"
                            : fault.Kind == FaultKind::Kill ? "crash points"
                                                            : "power-cut points";
  std::printf(
      "[ faults ] %s: %zu operations covered, %d faults injected, promise held in %d, "
      "%d fatal ends; %s survived with the next run: %d of %zu, a listing lost at %d",
      Title(fault).c_str(), clean_log_.size(), injected, held, fatal, points_name, survived, points,
      lost_points);
  if (fault.Kind == FaultKind::PowerCut) std::printf(" (%d files cut short)", cut_files);
  if (fault.NoLink) {
    std::printf("; left between the two renames (FILES.BAK old, FILES.$$$ new) at %d",
                window_points);
  }
  std::printf("\n");
  RecordProperty("operations", static_cast<int>(clean_log_.size()));
  RecordProperty("injected", injected);
  RecordProperty("held", held);
  RecordProperty("survived", survived);
  RecordProperty("lost", lost_points);
  RecordProperty("window", window_points);
}

// Every errno kind and a kill with and without -k; on a file system without hard links one
// errno kind and the kill, both with and without -k. Each with the areas grouped and one area
// at a time.
std::vector<FaultCase> AllCases() {
  std::vector<FaultCase> cases;
  for (bool one : {false, true}) {
    for (bool no_link : {false, true}) {
      for (bool kill_backups : {false, true}) {
        if (!no_link) {
          cases.push_back({"ENOSPC", FaultKind::Errno, ENOSPC, kill_backups, no_link, false, one});
          cases.push_back({"EACCES", FaultKind::Errno, EACCES, kill_backups, no_link, false, one});
        }
        cases.push_back({"EIO", FaultKind::Errno, EIO, kill_backups, no_link, false, one});
        cases.push_back({"SIGKILL", FaultKind::Kill, 0, kill_backups, no_link, false, one});
        cases.push_back({"PowerCut", FaultKind::PowerCut, 0, kill_backups, no_link, false, one});
      }
    }
    for (bool kill_backups : {false, true}) {
      cases.push_back({"ENOSPC", FaultKind::Errno, ENOSPC, kill_backups, false, true, one});
      cases.push_back({"EIO", FaultKind::Errno, EIO, kill_backups, false, true, one});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(AllOperations, FaultInjectionTest, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                           return std::string(info.param.Name) +
                                  (info.param.KillBackups ? "_KillBackups" : "") +
                                  (info.param.NoLink ? "_NoLink" : "") +
                                  (info.param.Shared ? "_Shared" : "") +
                                  (info.param.OneByOne ? "_OneByOne" : "");
                         });

class ShimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = RealPath(MakeTempDir());
    root_ = base_ + "/tree";
    log_ = base_ + "/ops.log";
    MakeTree(root_);
  }
  void TearDown() override { RemoveTree(base_); }

  std::string base_;
  std::string root_;
  std::string log_;
};

// "N op path" split into op and path.
std::pair<std::string, std::string> OpOf(const std::string& line) {
  std::istringstream in(line);
  std::string n, op, path;
  in >> n >> op >> path;
  return {op, path};
}

std::string Upper(std::string text) {
  for (char& ch : text) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
  return text;
}

// A logged path without a trailing "/" or "/.", in capitals.
std::string NormalPath(std::string path) {
  while (path.size() > 1 &&
         (path.back() == '/' || (path.size() > 2 && path.substr(path.size() - 2) == "/."))) {
    path.erase(path.back() == '/' ? path.size() - 1 : path.size() - 2);
  }
  return Upper(path);
}

// Before -k deletes a backup after the rewrite began (the old backup or the one just made),
// everything written in its area is on the disk: every file written there synced since its
// last write, and the directory synced since its last rename or link, so that the new
// listing's name survives a power cut too.
TEST_F(ShimTest, WithKillBackupsTheNewListingIsOnDiskBeforeItsBackupGoes) {
  for (bool no_link : {false, true}) {
    MakeTree(root_);
    std::map<std::string, std::string> env;
    if (no_link) env["FAULT_NO_LINK"] = "1";
    ShimRun run = RunUnderShim(root_, log_, true, env);
    ASSERT_EQ(run.Result.ExitCode, 0) << run.Result.Err;
    int deletes = 0;
    std::map<std::string, std::map<std::string, bool>> dirty;  // per directory, per file
    std::map<std::string, bool> wrote;                         // per directory
    std::map<std::string, bool> names_unsynced;                // per directory
    for (const std::string& line : run.Log) {
      auto [op, path] = OpOf(line);
      struct stat info;
      bool is_dir = stat((root_ + "/" + path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
      std::string upper = NormalPath(path);
      std::size_t slash = upper.rfind('/');
      std::string dir = is_dir ? upper : slash == std::string::npos ? "." : upper.substr(0, slash);
      if (op == "write") {
        dirty[dir][upper] = true;
        wrote[dir] = true;
      }
      if (op == "fsync") {
        if (is_dir) {
          names_unsynced[dir] = false;
        } else {
          dirty[dir][upper] = false;
        }
      }
      // The whole file system: every file's data and every directory's entries.
      if (op == "syncfs") {
        for (auto& [in_dir, files] : dirty) {
          for (auto& [file, unsynced] : files) unsynced = false;
        }
        for (auto& [in_dir, unsynced] : names_unsynced) unsynced = false;
      }
      if (op == "rename" || op == "link") names_unsynced[dir] = true;
      if (op == "unlink" && upper.size() >= 9 && upper.substr(upper.size() - 9) == "FILES.BAK") {
        if (!wrote[dir]) continue;  // before the rewrite
        for (const auto& [file, unsynced] : dirty[dir]) {
          EXPECT_FALSE(unsynced) << file << " not synced before " << line;
        }
        EXPECT_FALSE(names_unsynced[dir])
            << "directory not synced before " << line << (no_link ? " (no hard links)" : "");
        ++deletes;
      }
    }
    // Old backups go only once the new listing is written too.
    int old_backups = 0;
    for (const Area& area : Areas()) old_backups += area.OldBackup.empty() ? 0 : 1;
    EXPECT_EQ(deletes, static_cast<int>(Areas().size()) + old_backups)
        << "backups deleted after a rewrite";
  }
}

// Compares the shim's log with the system calls strace sees on the tree, so that no file
// operation of the program (or of the C library on its behalf) passes the shim by.
TEST_F(ShimTest, SeesEveryFileOperationThatStraceSees) {
  if (system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "no strace";
  for (int mode = 0; mode < 4; ++mode) {
    bool kill_backups = (mode & 1) != 0;
    bool no_link = (mode & 2) != 0;
    SCOPED_TRACE(std::string(kill_backups ? "with -k" : "without -k") +
                 (no_link ? ", no hard links" : ""));
    MakeTree(root_);
    std::map<std::string, std::string> env;
    if (no_link) env["FAULT_NO_LINK"] = "1";
    ShimRun shim = RunUnderShim(root_, log_, kill_backups, env);
    ASSERT_EQ(shim.Result.ExitCode, 0) << shim.Result.Err;
    std::map<std::string, int> seen;
    for (const std::string& line : shim.Log) ++seen[OpOf(line).first];

    MakeTree(root_);
    std::string trace = base_ + "/strace.out";
    // Without hard links as the shim makes it: strace fails every link with EPERM.
    std::string inject = no_link ? " -e inject=link,linkat:error=EPERM" : "";
    RunResult traced = RunQuandel(
        {root_,
         {},
         {},
         "exec strace -qq -y" + inject + " -o '" + trace + "' $Q" + (kill_backups ? " -k" : "")});
    if (traced.ExitCode != 0) GTEST_SKIP() << "strace cannot trace here: " << traced.Err;
    std::map<std::string, int> calls;
    std::istringstream in(ReadFile(trace));
    for (std::string line; std::getline(in, line);) {
      std::size_t paren = line.find('(');
      if (paren == std::string::npos) continue;
      std::string call = line.substr(0, paren);
      std::string first = line.substr(paren + 1, line.find_first_of(",)", paren) - paren - 1);
      // A path there (relative ones are, the tree being the working directory), or a
      // descriptor of the tree other than the captured console.
      bool on_tree;
      std::size_t quote = line.find('"');
      if (quote != std::string::npos && (first[0] == '"' || first.rfind("AT_FDCWD", 0) == 0)) {
        std::string path = line.substr(quote + 1, line.find('"', quote + 1) - quote - 1);
        on_tree = path.rfind(root_, 0) == 0 || (!path.empty() && path[0] != '/');
      } else {
        std::size_t at = first.find("<" + root_);
        char next = at == std::string::npos ? 0 : first[at + 1 + root_.size()];
        on_tree = (next == '/' || next == '>') && first.find("/.quandel-") == std::string::npos;
      }
      if (on_tree) ++calls[call];
    }
    EXPECT_EQ(calls["openat"] + calls["open"], seen["open"] + seen["opendir"]) << "opens";
    EXPECT_EQ(calls["read"], seen["read"]) << "reads";
    EXPECT_EQ(calls["write"], seen["write"]) << "writes";
    EXPECT_EQ(calls["close"], seen["close"] + seen["closedir"]) << "closes";
    EXPECT_EQ(calls["fsync"] + calls["fdatasync"], seen["fsync"]) << "syncs";
    EXPECT_EQ(calls["syncfs"], seen["syncfs"]) << "file system syncs";
    EXPECT_EQ(calls["sync_file_range"], seen["sync_file_range"]) << "writebacks started";
    EXPECT_GT(seen["syncfs"], 0) << "the run synced no file system";
    EXPECT_EQ(calls["unlink"] + calls["unlinkat"], seen["unlink"]) << "deletes";
    EXPECT_EQ(calls["rename"] + calls["renameat"] + calls["renameat2"], seen["rename"])
        << "renames";
    EXPECT_EQ(calls["ftruncate"], seen["ftruncate"]) << "truncations";
    EXPECT_EQ(calls["lseek"], seen["lseek"]) << "seeks";
    // Each stream made on a directory's descriptor reads its flags and sets close-on-exec.
    EXPECT_EQ(calls["fcntl"], seen["fcntl"] + 2 * seen["fdopendir"]) << "descriptor flags";
    EXPECT_EQ(calls["getdents64"] > 0, seen["readdir"] > 0) << "directory reads";
    EXPECT_EQ(calls["link"] + calls["linkat"], seen["link"]) << "links";
    EXPECT_EQ(calls["fchown"] + calls["fchownat"] + calls["chown"] + calls["lchown"], seen["chown"])
        << "owner changes";
    EXPECT_EQ(calls["fchmod"] + calls["fchmodat"] + calls["fchmodat2"] + calls["chmod"],
              seen["chmod"])
        << "mode changes";
    EXPECT_EQ(calls["flock"], seen["flock"]) << "locks";
    EXPECT_EQ(calls["fgetxattr"] + calls["fsetxattr"] + calls["fremovexattr"], seen["xattr"])
        << "ACLs";
    EXPECT_GT(seen["xattr"], 0) << "the run copied no ACL";
    EXPECT_GT(seen["rename"], 0) << "the run renamed nothing";
    EXPECT_GT(seen["link"], 0) << "the run linked nothing";
    EXPECT_GT(seen["flock"], 0) << "the run locked nothing";
  }
}

}  // namespace
