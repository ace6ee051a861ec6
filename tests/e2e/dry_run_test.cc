// The rehearsal (--dry-run) over trees of areas: it leaves every file and directory as it was,
// times included, and shows what the run then changes.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "e2e/pty_run.h"
#include "e2e/run_binary.h"

namespace {

// What a tree holds and when each entry last changed.
struct Entry {
  mode_t Mode = 0;
  off_t Size = 0;
  // Stays empty for directories, links and other entries that are not regular files.
  std::string Data;  // a file's bytes
  timespec Mtime = {};
  // Setting a file's times back by hand still moves its change time, so this catches a rewrite
  // that restores Mtime afterwards.
  timespec Ctime = {};
};

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Walks depth first and keys each entry by its path below root: the empty string for root itself,
// then "/one", then "/one/FILES.BBS". An entry that cannot be examined is left out rather than
// reported, so it shows up later as a difference between two snapshots.
void Snapshot(const std::string& root, const std::string& path,
              std::map<std::string, Entry>& entries) {
  struct stat info;
  // lstat records a symbolic link as the link itself, so the walk stays inside the tree and cannot
  // loop.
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
  // The names are copied and the stream closed before the recursion: readdir may reuse its entry,
  // and a deep tree would otherwise hold one open descriptor per level.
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

// The first loop finds entries that were added; the second finds those lost or altered. EXPECT and
// ADD_FAILURE let one call report every difference instead of stopping at the first.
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
    // Compared inside EXPECT_TRUE so that a failure prints the path and not the contents, which
    // can run to 300,000 bytes.
    EXPECT_TRUE(it->second.Data == entry.Data) << path << " changed";
    // The captures change the times of the tree's top alone; what is made there is seen above.
    if (path.empty()) continue;
    EXPECT_TRUE(SameTime(it->second.Mtime, entry.Mtime)) << path << ": mtime";
    EXPECT_TRUE(SameTime(it->second.Ctime, entry.Ctime)) << path << ": ctime";
  }
}

// Runs a shell command; its exit status.
int Sh(const std::string& command) {
  int status = system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class DryRunTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = MakeTempDir(); }
  void TearDown() override {
    for (const std::string& dir : {dir_, copy_, outside_}) {
      if (!dir.empty()) (void)!system(("chmod -R u+w " + dir + "; rm -rf " + dir).c_str());
    }
  }

  RunResult Run(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
    return RunQuandel({dir_, args, env, ""});
  }
  std::string Path(const std::string& name) { return dir_ + "/" + name; }

  // A copy of the tree, then patch -p0 run in it with diff on its standard input; its status.
  int PatchCopy(const std::string& diff) {
    copy_ = MakeTempDir();
    WriteFile(copy_ + ".diff", diff);
    int copied = Sh("cp -a " + dir_ + "/. " + copy_);
    int patched = Sh("cd " + copy_ + " && patch -p0 -s --no-backup-if-mismatch <" + copy_ +
                     ".diff >" + copy_ + ".out 2>&1");
    if (patched != 0) ADD_FAILURE() << ReadFile(copy_ + ".out");
    unlink((copy_ + ".diff").c_str());
    unlink((copy_ + ".out").c_str());
    return copied != 0 ? copied : patched;
  }

  std::string dir_;
  std::string copy_;
  std::string outside_;
};

struct Area {
  std::string Dir;  // in the tree
  std::string Leaf;
  std::string Old;
};

// A listing of n entries whose line ends and counters vary, from a seed.
std::string Generated(int n, int seed) {
  const char* const ends[] = {"\r\n", "\n", "\r"};
  std::string text;
  for (int i = 0; i < n; ++i) {
    int mix = (i * 7 + seed) % 11;
    text += "F" + std::to_string(10000 + i) + ".ZIP    [" + (mix % 3 == 0 ? " " : "") +
            std::to_string(i % 40) + (mix == 4 ? " " : "") + "]" + (mix % 4 == 0 ? " " : "") +
            "\x80\xC9\xCD\xBB file";
    text += ends[mix < 8 ? 0 : mix - 8];
    if (mix == 5) text += "  continued [ 5] stays\r\n";
  }
  return text;
}

// Every listing of a tree whose names lie below the working directory: the rehearsal's diff,
// applied with `patch -p0` to a copy of the tree, gives byte for byte what the run then writes,
// and the rehearsal leaves the tree exactly as it was.
TEST_F(DryRunTest, PatchAppliedToACopyGivesTheRunsListings) {
  const std::string wide(300000, 'd');
  std::vector<Area> areas = {
      {"one", "FILES.BBS", "TOOLS.ZIP     [ 5]Tools\r\n  [ 5] more\r\nOK.ZIP        [1] ok\r\n"},
      {"Two", "files.bbs", "GAME.ZIP      [1 2 ]Game\nREADME\n"},  // from Unix
      {"cr", "FILES.BBS", "A.ZIP         [ 1]a\rB.ZIP         [2]b\rC\r"},
      {"ctrlz", "FILES.BBS", "X.ZIP         [ 7 ]x\r\nY\x1A junk\r\nZ.ZIP         [ 1]z\r\n"},
      {"noend", "FILES.BBS", "A.ZIP         [1] a\r\nB.ZIP         [ 2]b"},
      {"long", "Files.Bbs", "LONG.ZIP      [ 3]" + wide + "\r\nB\rC.ZIP         [ 1]" + wide},
      {"clean", "FILES.BBS", "A.ZIP         [1] a\r\nB.ZIP         [2] b\r\n"},
      {"many", "FILES.BBS", Generated(5000, 1)},
      {"more", "FILES.BBS", Generated(3000, 4) + "\x1A" + Generated(50, 2)},
  };
  const std::string real = QUANDEL_REALDATA;
  DIR* stream = opendir(real.c_str());
  if (stream != nullptr) {
    while (dirent* entry = readdir(stream)) {
      std::string name = entry->d_name;
      if (name.size() > 4 && name.substr(name.size() - 4) == ".bbs") {
        areas.push_back(
            {"real/" + name.substr(0, name.size() - 4), "FILES.BBS", ReadFile(real + "/" + name)});
      }
    }
    closedir(stream);
  }
  std::string control;
  for (const Area& area : areas) {
    Sh("mkdir -p " + Path(area.Dir));
    WriteFile(Path(area.Dir + "/" + area.Leaf), area.Old);
    control += area.Dir + "\r\n";
  }
  WriteFile(Path("one/FILES.BAK"), "an older backup");
  WriteFile(Path("AREALIST.CTL"), control);

  const auto before = Snapshot(dir_);
  RunResult rehearsal = Run({"--dry-run"});
  EXPECT_EQ(rehearsal.ExitCode, 1) << rehearsal.Err;
  ExpectUnchanged(before, Snapshot(dir_));
  for (const char* made :
       {"Two/files.bak", "Two/files.$$$", "one/FILES.$$$", "QUANDEL.LCK", "QUANDEL.ERR"}) {
    EXPECT_FALSE(FileExists(Path(made))) << made;
  }
  EXPECT_EQ(rehearsal.Out.find("--- clean/"), std::string::npos) << "no section for it";
  EXPECT_NE(rehearsal.Out.find("--- long/Files.Bbs\n+++ long/Files.Bbs\n"), std::string::npos)
      << "the name as on disk";
  EXPECT_EQ(Run({"--dry-run", "-k"}).Out, rehearsal.Out) << "the letters follow it";
  ASSERT_EQ(PatchCopy(rehearsal.Out), 0);

  RunResult run = Run({});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  std::string count = rehearsal.Err.substr(0, rehearsal.Err.find(" would be spaced\n"));
  EXPECT_EQ(run.Out.rfind(count + " \"spaced\"\n", 0), 0u) << run.Out << rehearsal.Err;
  for (const Area& area : areas) {
    std::string name = area.Dir + "/" + area.Leaf;
    EXPECT_TRUE(ReadFile(copy_ + "/" + name) == ReadFile(Path(name))) << name;
  }
}

// A listing outside the working directory is named by its absolute path, which `patch` will
// not write: its section applies when the file is named. A name with blanks is quoted.
TEST_F(DryRunTest, NamesOutsideTheWorkingDirectoryAreAbsolute) {
  outside_ = MakeTempDir();
  MakeDir(outside_ + "/My Areas");
  MakeDir(outside_ + "/My Areas/Games");
  const std::string old_text = "DOOM.ZIP      [ 9]Doom\nQUAKE.ZIP     [1] Quake\r\n";
  WriteFile(outside_ + "/My Areas/Games/files.bbs", old_text);
  MakeDir(Path("in here"));
  WriteFile(Path("in here/FILES.BBS"), old_text);
  WriteFile(Path("AREALIST.CTL"), "C:\\MY\r\nD:\r\n");
  RunResult rehearsal = Run({"--dry-run"}, {{"QUANDEL_DRIVE_C", outside_ + "/My Areas/Games/.."},
                                            {"QUANDEL_DRIVE_D", dir_ + "/in here"}});
  EXPECT_EQ(rehearsal.ExitCode, 1) << "C:\\MY is not found, which is no trouble";
  WriteFile(Path("AREALIST.CTL"), "C:\\GAMES\r\nD:\r\n");
  rehearsal = Run({"--dry-run"}, {{"QUANDEL_DRIVE_C", outside_ + "/My Areas"},
                                  {"QUANDEL_DRIVE_D", dir_ + "/in here"}});
  EXPECT_EQ(rehearsal.ExitCode, 1) << rehearsal.Err;
  const std::string outside_name = "\"" + outside_ + "/My Areas/Games/files.bbs\"";
  std::size_t inside = rehearsal.Out.find("--- \"in here/FILES.BBS\"\n+++ \"in here/FILES.BBS\"\n");
  ASSERT_NE(inside, std::string::npos) << rehearsal.Out;
  EXPECT_EQ(rehearsal.Out.rfind("--- " + outside_name + "\n+++ " + outside_name + "\n", 0), 0u)
      << rehearsal.Out;
  WriteFile(outside_ + ".diff", rehearsal.Out.substr(0, inside));
  WriteFile(Path("section.diff"), rehearsal.Out.substr(inside));
  const std::string expected = "DOOM.ZIP      [9] Doom\r\nQUAKE.ZIP     [1] Quake\r\n";
  EXPECT_EQ(
      Sh("cd " + outside_ + " && patch -s -p0 'My Areas/Games/files.bbs' <" + outside_ + ".diff"),
      0);
  EXPECT_EQ(Sh("cd " + dir_ + " && patch -s -p0 <section.diff"), 0);
  EXPECT_EQ(ReadFile(outside_ + "/My Areas/Games/files.bbs"), expected);
  EXPECT_EQ(ReadFile(Path("in here/FILES.BBS")), expected);
  unlink((outside_ + ".diff").c_str());
}

// 0 when nothing would change, 1 when a listing would, 2 on trouble, as `diff` has them; the
// count goes to standard error, with the problem lines.
TEST_F(DryRunTest, ExitStatusAsDiffs) {
  struct Case {
    const char* Label;
    std::string Control;  // AREALIST.CTL; none when empty
    int Exit;
    bool Shows;  // a section on standard output
    std::string Err;
  };
  MakeDir(Path("spaced"));
  WriteFile(Path("spaced/FILES.BBS"), "A.ZIP         [1] a\r\n");
  MakeDir(Path("unspaced"));
  WriteFile(Path("unspaced/FILES.BBS"), "A.ZIP         [1]a\r\n");
  MakeDir(Path("blocked"));
  WriteFile(Path("blocked/FILES.BBS"), "A.ZIP         [1]a\r\n");
  MakeDir(Path("blocked/FILES.$$$"));
  const Case cases[] = {
      {"nothing would change", "spaced\r\n", 0, false, "0 download entries would be spaced\n"},
      {"a listing would change", "spaced\r\nunspaced\r\n", 1, true,
       "1 download entry would be spaced\n"},
      // Not found is no trouble, as for the run; what the run leaves as it is would be.
      {"an area not found", "unspaced\r\nmissing\r\n", 1, true,
       "MISSING\\FILES.BBS not found\n1 download entry would be spaced\n"},
      {"an area the run would leave as it is", "blocked\r\n", 2, false,
       "BLOCKED\\FILES.$$$ is a directory: the area is left as it is\n"
       "0 download entries would be spaced\n"},
      {"no control file", "", 2, false,
       "AREALIST.CTL not found\n0 download entries would be spaced\n"},
  };
  for (const Case& c : cases) {
    unlink(Path("AREALIST.CTL").c_str());
    if (!c.Control.empty()) WriteFile(Path("AREALIST.CTL"), c.Control);
    RunResult rehearsal = Run({"--dry-run"});
    EXPECT_EQ(rehearsal.ExitCode, c.Exit) << c.Label;
    EXPECT_EQ(rehearsal.Err, c.Err) << c.Label;
    EXPECT_EQ(rehearsal.Out.empty(), !c.Shows) << c.Label;
  }
  // A fatal end stays 2, reported on standard error alone.
  WriteFile(Path("AREALIST.CTL"), "unspaced\r\n");
  RunResult full = RunQuandel({dir_, {}, {}, "$Q --dry-run >/dev/full"});
  EXPECT_EQ(full.ExitCode, 2);
  EXPECT_NE(full.Err.find("I/O Error 101\nDisk write error at "), std::string::npos) << full.Err;
  EXPECT_FALSE(FileExists(Path("QUANDEL.ERR")));
  RunResult run = Run({});
  EXPECT_EQ(run.ExitCode, 0) << "a run keeps its own codes: " << run.Err;
}

// The work name is taken as the run takes it, exactly: what stands under another case of it
// is no obstacle, and the rehearsal shows the change that the run then makes.
TEST_F(DryRunTest, TheWorkNameIsDecidedAsTheRunDecidesIt) {
  struct Case {
    const char* Label;
    const char* Make;  // a shell command in the area
    bool LeftAsItIs;
  };
  const Case cases[] = {
      {"a directory in another case", "mkdir files.\\$\\$\\$", false},
      {"a FIFO in another case", "mkfifo Files.\\$\\$\\$", false},
      {"a read-only file in another case", "touch files.\\$\\$\\$ && chmod a-w files.\\$\\$\\$",
       false},
      {"a directory under the work name", "mkdir FILES.\\$\\$\\$", true},
      {"a FIFO under the work name", "mkfifo FILES.\\$\\$\\$", true},
      {"a read-only file under the work name", "touch FILES.\\$\\$\\$ && chmod a-w FILES.\\$\\$\\$",
       true},
      {"a work file left by a killed run", "echo half >FILES.\\$\\$\\$", false},
  };
  const std::string listing = "T.ZIP         [ 1]t\r\n";
  for (const Case& c : cases) {
    Sh("rm -rf " + Path("area") + " && mkdir " + Path("area"));
    WriteFile(Path("area/FILES.BBS"), listing);
    ASSERT_EQ(Sh("cd " + Path("area") + " && " + c.Make), 0) << c.Label;
    WriteFile(Path("AREALIST.CTL"), "area\r\n");
    RunResult rehearsal = Run({"--dry-run"});
    RunResult run = Run({});
    bool changed = ReadFile(Path("area/FILES.BBS")) != listing;
    EXPECT_EQ(changed, !c.LeftAsItIs) << c.Label << ": " << run.Err;
    EXPECT_EQ(rehearsal.Out.empty(), c.LeftAsItIs) << c.Label << ": " << rehearsal.Err;
    EXPECT_EQ(rehearsal.ExitCode, c.LeftAsItIs ? 2 : 1) << c.Label;
    if (c.LeftAsItIs) {
      EXPECT_EQ(rehearsal.Err.find("AREA\\FILES.$$$ is "), 0u) << c.Label << ": " << rehearsal.Err;
      EXPECT_EQ(rehearsal.Err.substr(0, rehearsal.Err.find('\n')),
                run.Err.substr(0, run.Err.find('\n')))
          << c.Label;
    }
  }
}

// A reader that goes early (`| head -1`, `less` quit) ends the rehearsal as it ends a filter:
// by SIGPIPE, with nothing written after, not even the count.
TEST_F(DryRunTest, AClosedPipeEndsItQuietly) {
  std::string control;
  for (int i = 0; i < 40; ++i) {
    std::string area = "area" + std::to_string(i);
    MakeDir(Path(area));
    WriteFile(Path(area + "/FILES.BBS"), Generated(2000, i));
    control += area + "\r\n";
  }
  WriteFile(Path("AREALIST.CTL"), control);
  RunResult piped = RunQuandel(
      {dir_, {}, {}, "{ $Q --dry-run 2>&3; echo $? >status; } 3>err | head -1; cat err status"});
  EXPECT_EQ(piped.Out, "--- area0/FILES.BBS\n141\n") << "the first line, no report, SIGPIPE";
  EXPECT_EQ(piped.Err, "");
  unlink(Path("status").c_str());
  unlink(Path("err").c_str());
  EXPECT_FALSE(FileExists(Path("QUANDEL.ERR")));
}

// On a terminal every byte of a listing is shown as `cat -v` shows it, so that none of them
// acts there; printable UTF-8 stays as it is where the locale is UTF-8.
TEST_F(DryRunTest, OnATerminalTheListingsBytesCannotAct) {
  MakeDir(Path("files"));
  MakeDir(Path("files/\xC3\xA1rea"));
  WriteFile(Path("files/\xC3\xA1rea/FILES.BBS"),
            "EVIL.ZIP      [ 1]\x1b]0;pwned\x07\x1b[2J\x9b\xC9\xCD\r\n");
  WriteFile(Path("AREALIST.CTL"), "files/\xC3\xA1rea\r\nfiles/\x1b[2Jgone\r\n");
  struct Case {
    const char* Label;
    std::map<std::string, std::string> Env;
    std::string Name;  // the area's name in the header, as shown
  } cases[] = {
      {"C locale", {}, "files/M-CM-!rea/FILES.BBS"},
      {"UTF-8", {{"LANG", "C.UTF-8"}}, "files/\xC3\xA1rea/FILES.BBS"},
  };
  for (const Case& c : cases) {
    PtyRequest request;
    request.Dir = dir_;
    request.Args = {"--dry-run"};
    request.Env = c.Env;
    PtyResult result = RunOnPty(request);
    EXPECT_EQ(result.ExitCode, 1) << c.Label;
    EXPECT_EQ(result.Terminal.find('\x1b'), std::string::npos) << c.Label << ": an ESC went out";
    EXPECT_EQ(result.Terminal.find('\x9b'), std::string::npos) << c.Label << ": a C1 went out";
    // The terminal turns each LF into CR LF.
    const std::string shown = "--- " + c.Name + "\r\n+++ " + c.Name +
                              "\r\n@@ -1 +1 @@\r\n"
                              "-EVIL.ZIP      [ 1]^[]0;pwned^G^[[2JM-^[M-IM-M^M\r\n"
                              "+EVIL.ZIP      [1] ^[]0;pwned^G^[[2JM-^[M-IM-M^M\r\n";
    EXPECT_NE(result.Terminal.find(shown), std::string::npos) << c.Label << "\n" << result.Terminal;
    EXPECT_NE(result.Terminal.find("FILES/^[[2JGONE\\FILES.BBS not found\r\n"), std::string::npos)
        << c.Label << "\n"
        << result.Terminal;
  }
}

TEST_F(DryRunTest, AnywhereOnTheCommandLine) {
  WriteFile(Path("AREALIST.CTL"), ".\r\n");
  WriteFile(Path("FILES.BBS"), "A.ZIP         [ 1]a\r\n");
  const auto before = Snapshot(dir_);
  RunResult late = Run({"-q", "--dry-run"});
  ExpectUnchanged(before, Snapshot(dir_));
  EXPECT_EQ(late.ExitCode, 1) << "a listing would change";
  EXPECT_EQ(late.Err, "1 download entry would be spaced\n");
  EXPECT_EQ(late.Out, Run({"--dry-run", "-q"}).Out) << "after the letters as before them";
  RunResult bad = Run({"-x", "--dry-run"});
  EXPECT_EQ(bad.ExitCode, 0);
  EXPECT_EQ(bad.Err, "Invalid option(s) -X\n\n");
  ExpectUnchanged(before, Snapshot(dir_));
}

}  // namespace
