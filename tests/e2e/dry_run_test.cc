// The rehearsal (--dry-run) over trees of areas: it leaves every file and directory as it was,
// times included, and shows what the run then changes.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "e2e/run_binary.h"

namespace {

// What a tree holds and when each entry last changed.
struct Entry {
  mode_t Mode = 0;
  off_t Size = 0;
  std::string Data;  // a file's bytes
  timespec Mtime = {};
  timespec Ctime = {};
};

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

void Snapshot(const std::string& root, const std::string& path,
              std::map<std::string, Entry>& entries) {
  struct stat info;
  if (lstat((root + path).c_str(), &info) != 0) return;
  Entry& entry = entries[path];
  entry.Mode = info.st_mode;
  entry.Size = info.st_size;
  entry.Mtime = info.st_mtim;
  entry.Ctime = info.st_ctim;
  if (S_ISREG(info.st_mode)) entry.Data = ReadFile(root + path);
  if (!S_ISDIR(info.st_mode)) return;
  DIR* stream = opendir((root + path).c_str());
  if (stream == nullptr) return;
  std::vector<std::string> names;
  while (dirent* found = readdir(stream)) {
    if (std::strcmp(found->d_name, ".") != 0 && std::strcmp(found->d_name, "..") != 0) {
      names.push_back(found->d_name);
    }
  }
  closedir(stream);
  for (const std::string& name : names) {
    // The test's own captures of the program's output, beside the control file.
    if (path.empty() && name.rfind(".quandel-", 0) == 0) continue;
    Snapshot(root, path + "/" + name, entries);
  }
}

std::map<std::string, Entry> Snapshot(const std::string& root) {
  std::map<std::string, Entry> entries;
  Snapshot(root, "", entries);
  return entries;
}

void ExpectUnchanged(const std::map<std::string, Entry>& before,
                     const std::map<std::string, Entry>& after) {
  for (const auto& [path, entry] : after) {
    EXPECT_EQ(before.count(path), 1u) << path << " was made";
  }
  for (const auto& [path, entry] : before) {
    auto it = after.find(path);
    if (it == after.end()) {
      ADD_FAILURE() << path << " is gone";
      continue;
    }
    EXPECT_EQ(it->second.Mode, entry.Mode) << path;
    EXPECT_EQ(it->second.Size, entry.Size) << path;
    EXPECT_TRUE(it->second.Data == entry.Data) << path << " changed";
    // The captures change the times of the tree's top alone; what is made there is seen above.
    if (path.empty()) continue;
    EXPECT_TRUE(SameTime(it->second.Mtime, entry.Mtime)) << path << ": mtime";
    EXPECT_TRUE(SameTime(it->second.Ctime, entry.Ctime)) << path << ": ctime";
  }
}

// The lines of a listing as the program reads them: CR LF, CR or LF ends one, a Ctrl-Z the file.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  bool open = false;
  for (std::size_t i = 0; i < text.size() && text[i] != '\x1A'; ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.push_back(line);
      line.clear();
      open = false;
      continue;
    }
    line += text[i];
    open = true;
  }
  if (open) lines.push_back(line);
  return lines;
}

// The listing's name and each line that differs between the two texts, as the rehearsal
// shows them.
std::string ChangedLines(const std::string& name, const std::string& old_text,
                         const std::string& new_text) {
  std::vector<std::string> old_lines = LinesOf(old_text);
  std::vector<std::string> new_lines = LinesOf(new_text);
  if (old_lines.size() != new_lines.size()) return name + ": " + "lines added or lost\n";
  std::string shown;
  for (std::size_t i = 0; i < old_lines.size(); ++i) {
    if (old_lines[i] == new_lines[i]) continue;
    if (shown.empty()) shown = name + "\n";
    shown += "-" + old_lines[i] + "\n+" + new_lines[i] + "\n";
  }
  return shown;
}

class DryRunTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = MakeTempDir(); }
  void TearDown() override { (void)!system(("chmod -R u+w " + dir_ + "; rm -rf " + dir_).c_str()); }

  RunResult Run(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
    return RunQuandel({dir_, args, env, ""});
  }
  std::string Path(const std::string& name) { return dir_ + "/" + name; }

  std::string dir_;
};

struct Area {
  const char* Dir;   // in the tree
  const char* Name;  // as the program shows it
  const char* Leaf;
  std::string Old;
};

TEST_F(DryRunTest, LeavesTheTreeAsItWasAndShowsWhatTheRunThenChanges) {
  const std::string long_line = "LONG.ZIP      [ 3]" + std::string(300000, 'd');
  const Area areas[] = {
      {"one", "ONE\\FILES.BBS", "FILES.BBS",
       "TOOLS.ZIP     [ 5]Tools\r\n  [ 5] more\r\nOK.ZIP        [1] ok\r\nSCAN.ZIP      [10 ] "
       "x\r\n"},
      {"Two", "TWO\\FILES.BBS", "files.bbs", "GAME.ZIP      [1 2 ]Game\nREADME\n"},  // from Unix
      {"mapped", "C:\\MAPPED\\FILES.BBS", "FILES.BBS", "X.ZIP         [ 7 ]x\r\n\x1A junk"},
      {"clean", "CLEAN\\FILES.BBS", "FILES.BBS", "A.ZIP         [1] a\nB.ZIP         [2] b\r"},
      {"long", "LONG\\FILES.BBS", "FILES.BBS", long_line + "\r\n"},
  };
  for (const Area& area : areas) {
    MakeDir(Path(area.Dir));
    WriteFile(Path(std::string(area.Dir) + "/" + area.Leaf), area.Old);
  }
  WriteFile(Path("one/FILES.BAK"), "an older backup");
  WriteFile(Path("AREALIST.CTL"), "one  First area\r\nTWO\\\r\nC:\\MAPPED\r\nclean\r\nlong\r\n");
  const std::map<std::string, std::string> env = {{"QUANDEL_DRIVE_C", dir_}};

  const auto before = Snapshot(dir_);
  RunResult rehearsal = Run({"--dry-run"}, env);
  EXPECT_EQ(rehearsal.ExitCode, 0) << rehearsal.Err;
  EXPECT_EQ(rehearsal.Err, "");
  ExpectUnchanged(before, Snapshot(dir_));
  for (const char* made :
       {"Two/files.bak", "Two/files.$$$", "one/FILES.$$$", "QUANDEL.LCK", "QUANDEL.ERR"}) {
    EXPECT_FALSE(FileExists(Path(made))) << made;
  }
  const std::string pairs =
      "ONE\\FILES.BBS\n"
      "-TOOLS.ZIP     [ 5]Tools\n"
      "+TOOLS.ZIP     [5] Tools\n"
      "-SCAN.ZIP      [10 ] x\n"
      "+SCAN.ZIP      [10] x\n"
      "TWO\\FILES.BBS\n"
      "-GAME.ZIP      [1 2 ]Game\n"
      "+GAME.ZIP      [12] Game\n"
      "C:\\MAPPED\\FILES.BBS\n"
      "-X.ZIP         [ 7 ]x\n"
      "+X.ZIP         [7] x\n"
      "LONG\\FILES.BBS\n"
      "-" +
      long_line + "\n+LONG.ZIP      [3] " + std::string(300000, 'd') + "\n";
  EXPECT_TRUE(rehearsal.Out == pairs + "5 download entries would be spaced\n")
      << rehearsal.Out.substr(0, 1000);
  EXPECT_EQ(Run({"--dry-run", "-k"}, env).Out, rehearsal.Out) << "the letters follow it";

  RunResult run = Run({}, env);
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Out.rfind("5 download entries \"spaced\"\n", 0), 0u) << run.Out;
  std::string changed;
  for (const Area& area : areas) {
    changed +=
        ChangedLines(area.Name, area.Old, ReadFile(Path(std::string(area.Dir) + "/" + area.Leaf)));
  }
  EXPECT_TRUE(changed == pairs) << "the run changed\n" << changed.substr(0, 1000);
  EXPECT_EQ(ReadFile(Path("clean/FILES.BBS")), "A.ZIP         [1] a\r\nB.ZIP         [2] b\r\n")
      << "line ends, which the rehearsal does not show";
}

TEST_F(DryRunTest, ProblemLinesGoToStandardErrorAsInARun) {
  RunResult no_control = Run({"--dry-run"});
  EXPECT_EQ(no_control.ExitCode, 0);
  EXPECT_EQ(no_control.Err, "AREALIST.CTL not found\n");
  EXPECT_EQ(no_control.Out, "0 download entries would be spaced\n");

  MakeDir(Path("taken"));
  MakeDir(Path("taken/FILES.$$$"));
  WriteFile(Path("taken/FILES.BBS"), "T.ZIP         [ 1]t\r\n");
  WriteFile(Path("FILES.BBS"), "A.ZIP         [ 1]a\r\n");
  WriteFile(Path("AREALIST.CTL"), "missing\r\ntaken\r\n.\r\n");
  const auto before = Snapshot(dir_);
  RunResult rehearsal = Run({"--dry-run"});
  ExpectUnchanged(before, Snapshot(dir_));
  EXPECT_EQ(rehearsal.ExitCode, 0);
  const std::string problems =
      "MISSING\\FILES.BBS not found\n"
      "TAKEN\\FILES.$$$ is a directory: the area is left as it is\n";
  EXPECT_EQ(rehearsal.Err, problems);
  EXPECT_EQ(rehearsal.Out,
            ".\\FILES.BBS\n"
            "-A.ZIP         [ 1]a\n"
            "+A.ZIP         [1] a\n"
            "1 download entry would be spaced\n");
  RunResult run = Run({});
  EXPECT_EQ(run.Err, problems);
  EXPECT_EQ(run.Out.rfind("1 download entry \"spaced\"\n", 0), 0u) << run.Out;
}

TEST_F(DryRunTest, AnywhereOnTheCommandLine) {
  WriteFile(Path("AREALIST.CTL"), ".\r\n");
  WriteFile(Path("FILES.BBS"), "A.ZIP         [ 1]a\r\n");
  const auto before = Snapshot(dir_);
  RunResult late = Run({"-q", "--dry-run"});
  ExpectUnchanged(before, Snapshot(dir_));
  EXPECT_EQ(late.ExitCode, 0);
  EXPECT_EQ(late.Err, "");
  EXPECT_EQ(late.Out, Run({"--dry-run", "-q"}).Out) << "after the letters as before them";
  RunResult bad = Run({"-x", "--dry-run"});
  EXPECT_EQ(bad.ExitCode, 0);
  EXPECT_EQ(bad.Err, "Invalid option(s) -X\n\n");
  ExpectUnchanged(before, Snapshot(dir_));
}

}  // namespace
