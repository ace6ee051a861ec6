// Faults at every file operation of a real run: the preloaded shim makes operation N fail, or
// kills the program just before it, and afterwards every area must still hold its old
// listing in FILES.BBS or FILES.BAK, or the complete new listing in FILES.BBS.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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

// Above one buffer of the text files, so that reads and writes come in several calls.
std::string LargeListing() {
  std::string text;
  for (int i = 0; i < 1500; ++i) {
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

void RemoveTree(const std::string& dir) {
  (void)!system(("chmod -R u+rwx '" + dir + "' 2>/dev/null; rm -rf '" + dir + "'").c_str());
}

void MakeTree(const std::string& root) {
  RemoveTree(root);
  mkdir(root.c_str(), 0755);
  WriteFile(root + "/AREALIST.CTL", kControl);
  for (const Area& area : Areas()) {
    MakeDir(root + "/" + area.Dir);
    WriteFile(root + "/" + area.Dir + "/" + area.ListingName, area.Old);
    if (!area.OldBackup.empty()) WriteFile(root + "/" + area.Dir + "/FILES.BAK", area.OldBackup);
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

// Empty when the area keeps its text; else what is wrong.
std::string PromiseBroken(const Area& area, const AreaState& state, const std::string& fresh) {
  if (state.Extra != 0) return "a second listing or backup under another case";
  if (state.HasListing && state.Listing == area.Old) return "";
  if (state.HasBackup && state.Backup == area.Old) return "";
  if (state.HasListing && state.Listing == fresh) return "";
  return "old listing lost: FILES.BBS " +
         (state.HasListing ? std::to_string(state.Listing.size()) + " bytes" : "missing") +
         ", FILES.BAK " +
         (state.HasBackup ? std::to_string(state.Backup.size()) + " bytes" : "missing");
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

enum class FaultKind { Errno, Kill };

struct FaultCase {
  const char* Name;
  FaultKind Kind;
  int Error;
  bool KillBackups;
};

std::ostream& operator<<(std::ostream& out, const FaultCase& fault) {
  return out << fault.Name << (fault.KillBackups ? " -k" : "");
}

class FaultInjectionTest : public ::testing::TestWithParam<FaultCase> {
 protected:
  void SetUp() override {
    base_ = RealPath(MakeTempDir());
    root_ = base_ + "/tree";
    log_ = base_ + "/ops.log";
  }
  void TearDown() override { RemoveTree(base_); }

  // The clean run: its operation log and the new listing of every area.
  void CleanRun(bool kill_backups) {
    MakeTree(root_);
    ShimRun run = RunUnderShim(root_, log_, kill_backups, {});
    ASSERT_EQ(run.Result.ExitCode, 0) << run.Result.Err;
    clean_log_ = run.Log;
    fresh_.clear();
    for (const Area& area : Areas()) {
      AreaState state = StateOf(root_ + "/" + area.Dir);
      ASSERT_TRUE(state.HasListing) << area.Dir;
      fresh_.push_back(state.Listing);
      EXPECT_EQ(state.HasBackup, !kill_backups) << area.Dir << ": backup after a clean run";
    }
    // The same run again must make the same operations, or "operation N" means nothing.
    MakeTree(root_);
    ShimRun again = RunUnderShim(root_, log_, kill_backups, {});
    ASSERT_EQ(again.Log, clean_log_) << "the operations of a clean run vary";
  }

  std::string base_;
  std::string root_;
  std::string log_;
  std::vector<std::string> clean_log_;
  std::vector<std::string> fresh_;
};

TEST_P(FaultInjectionTest, EveryAreaKeepsItsListingWhateverFails) {
  const FaultCase& fault = GetParam();
  ASSERT_NO_FATAL_FAILURE(CleanRun(fault.KillBackups));
  ASSERT_GT(clean_log_.size(), 50u) << "the shim does not see the program's file operations";

  int injected = 0;
  int held = 0;
  int fatal = 0;
  for (std::size_t n = 1; n <= clean_log_.size(); ++n) {
    const std::string& op = clean_log_[n - 1];
    MakeTree(root_);
    std::map<std::string, std::string> env = {{"FAULT_AT", std::to_string(n)}};
    if (fault.Kind == FaultKind::Kill) {
      env["FAULT_KILL"] = "1";
    } else {
      env["FAULT_ERRNO"] = std::to_string(fault.Error);
    }
    ShimRun run = RunUnderShim(root_, log_, fault.KillBackups, env);
    ++injected;
    const RunResult& result = run.Result;
    bool ok = true;
    ASSERT_GE(run.Log.size(), n) << "operation " << op << " was not reached";
    EXPECT_EQ(run.Log[n - 1], op) << "operations before the fault differ from the clean run";

    if (fault.Kind == FaultKind::Kill) {
      EXPECT_EQ(result.ExitCode, 128 + SIGKILL) << "killed before " << op;
      ok = ok && result.ExitCode == 128 + SIGKILL;
    } else if (result.ExitCode == 2) {
      ++fatal;
      EXPECT_NE(result.Err, "") << "fatal end without a report, fault at " << op;
      ok = ok && !result.Err.empty();
    } else {
      EXPECT_EQ(result.ExitCode, 0) << "fault at " << op << "\n" << result.Err;
      EXPECT_NE(result.Out.find(" download entr"), std::string::npos)
          << "normal end without the summary, fault at " << op;
      ok = ok && result.ExitCode == 0;
    }
    for (std::size_t a = 0; a < Areas().size(); ++a) {
      const Area& area = Areas()[a];
      std::string broken = PromiseBroken(area, StateOf(root_ + "/" + area.Dir), fresh_[a]);
      EXPECT_EQ(broken, "") << "area " << area.Dir << ", fault at " << op;
      ok = ok && broken.empty();
    }
    if (ok) ++held;
  }
  std::printf(
      "[ faults ] %s%s: %zu operations covered, %d faults injected, promise held in %d, "
      "%d fatal ends\n",
      fault.Name, fault.KillBackups ? " with -k" : "", clean_log_.size(), injected, held, fatal);
  RecordProperty("operations", static_cast<int>(clean_log_.size()));
  RecordProperty("injected", injected);
  RecordProperty("held", held);
}

INSTANTIATE_TEST_SUITE_P(AllOperations, FaultInjectionTest,
                         ::testing::Values(FaultCase{"ENOSPC", FaultKind::Errno, ENOSPC, false},
                                           FaultCase{"EIO", FaultKind::Errno, EIO, false},
                                           FaultCase{"EACCES", FaultKind::Errno, EACCES, false},
                                           FaultCase{"SIGKILL", FaultKind::Kill, 0, false},
                                           FaultCase{"ENOSPC", FaultKind::Errno, ENOSPC, true},
                                           FaultCase{"EIO", FaultKind::Errno, EIO, true},
                                           FaultCase{"EACCES", FaultKind::Errno, EACCES, true},
                                           FaultCase{"SIGKILL", FaultKind::Kill, 0, true}),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                           return std::string(info.param.Name) +
                                  (info.param.KillBackups ? "_KillBackups" : "");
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

TEST_F(ShimTest, WithKillBackupsTheNewListingIsOnDiskBeforeItsBackupGoes) {
  ShimRun run = RunUnderShim(root_, log_, true, {});
  ASSERT_EQ(run.Result.ExitCode, 0) << run.Result.Err;
  int deletes = 0;
  std::map<std::string, bool> synced;  // per work file: no write since its last fsync
  for (const std::string& line : run.Log) {
    auto [op, path] = OpOf(line);
    std::string upper = Upper(path);
    if (op == "write") synced[upper] = false;
    if (op == "fsync") synced[upper] = true;
    if (op == "unlink" && upper.size() >= 9 && upper.substr(upper.size() - 9) == "FILES.BAK") {
      std::string listing = upper.substr(0, upper.size() - 3) + "$$$";
      if (synced.count(listing) == 0) continue;  // an old backup, before the rewrite
      EXPECT_TRUE(synced[listing]) << "deleted before the new listing was synced: " << line;
      ++deletes;
    }
  }
  // Old backups go only once the new listing is written too.
  int old_backups = 0;
  for (const Area& area : Areas()) old_backups += area.OldBackup.empty() ? 0 : 1;
  EXPECT_EQ(deletes, static_cast<int>(Areas().size()) + old_backups)
      << "backups deleted after a rewrite";
}

// Compares the shim's log with the system calls strace sees on the tree, so that no file
// operation of the program (or of the C library on its behalf) passes the shim by.
TEST_F(ShimTest, SeesEveryFileOperationThatStraceSees) {
  if (system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "no strace";
  for (bool kill_backups : {false, true}) {
    MakeTree(root_);
    ShimRun shim = RunUnderShim(root_, log_, kill_backups, {});
    ASSERT_EQ(shim.Result.ExitCode, 0) << shim.Result.Err;
    std::map<std::string, int> seen;
    for (const std::string& line : shim.Log) ++seen[OpOf(line).first];

    MakeTree(root_);
    std::string trace = base_ + "/strace.out";
    RunResult traced = RunQuandel(
        {root_, {}, {}, "exec strace -qq -y -o '" + trace + "' $Q" + (kill_backups ? " -k" : "")});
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
    EXPECT_EQ(calls["unlink"] + calls["unlinkat"], seen["unlink"]) << "deletes";
    EXPECT_EQ(calls["rename"] + calls["renameat"] + calls["renameat2"], seen["rename"])
        << "renames";
    EXPECT_EQ(calls["ftruncate"], seen["ftruncate"]) << "truncations";
    EXPECT_EQ(calls["lseek"], seen["lseek"]) << "seeks";
    EXPECT_EQ(calls["fcntl"], seen["fcntl"]) << "descriptor flags";
    EXPECT_EQ(calls["getdents64"] > 0, seen["readdir"] > 0) << "directory reads";
    EXPECT_GT(seen["rename"], 0) << "the run renamed nothing";
  }
}

}  // namespace
