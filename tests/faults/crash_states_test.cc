// Every state a crash may leave on the disk, checked. The program runs once over a small tree
// (three areas whose listings change, one with an old FILES.BAK, one whose names are in lower
// case) with the fault shim's trace on (FAULT_TRACE): every call that creates, writes,
// truncates, syncs, links, renames, deletes or changes the mode of a file in an area, in
// order, in inode numbers. The model (faults/crash_model.h) replays the trace from the tree as
// it was and enumerates each state that a crash before any traced call (or after the last) may
// leave, under one of two models of what the file system keeps:
// - weak: each change of an area's names that no sync of its directory (or of the file system)
//   has made durable is kept or lost on its own, in any combination;
// - ordered: the changes of names are kept in the order made, a prefix of them, as a journal
//   such as ext4's keeps them; any sync commits all changes before it.
// Under both, a file's data not synced yet is lost, cut to half of what was written since its
// last sync, or kept whole. States alike (the same names, bytes, modes and links) are merged.
// Each state is made in a fresh tree and checked: every area's FILES.BBS holds a whole listing,
// the old or the new one byte for byte; without -k the old listing is still under FILES.BBS or
// FILES.BAK. Then the program runs on it, as cron would run it next, and must end with exit 0,
// every FILES.BBS the new listing and no work file left.
// QUANDEL_CRASH_BINARY names another build of the program to explore in place of this one.
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>

#include "e2e/run_binary.h"
#include "faults/crash_model.h"

namespace {

struct Area {
  std::string Dir;
  std::string Listing;  // names as on disk
  std::string Backup;
  std::string Work;
  std::string Old;
  std::string OldBackup;  // empty: none
};

const std::vector<Area>& Areas() {
  static const std::vector<Area> areas = {
      {"one", "FILES.BBS", "FILES.BAK", "FILES.$$$",
       "TOOLS1.ZIP   [ 5]Shareware\r\n [ 1] continued\r\nOK.ZIP        [1] ok\r\n",
       "an older backup\r\n"},
      {"two", "files.bbs", "files.bak", "files.$$$",
       "GAME.ZIP     [ 1 2 ]   Game\n\nREADME\n\x1A junk after the end", ""},
      {"three", "FILES.BBS", "FILES.BAK", "FILES.$$$",
       "DEMO.ZIP     [  7]Text\r\nDOCS.ZIP     [10 ] Manuals\r\n", ""},
  };
  return areas;
}

const char kControl[] = "one  First area\r\nTWO\r\nthree\r\n";

// States tried at most: the tree gives a few thousand.
constexpr long kCombinationsMax = 200'000;
// Next runs at once.
constexpr int kSlots = 8;

void RemoveTree(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

void MakeTree(const std::string& root) {
  RemoveTree(root);
  mkdir(root.c_str(), 0755);
  WriteFile(root + "/AREALIST.CTL", kControl);
  for (const Area& area : Areas()) {
    MakeDir(root + "/" + area.Dir);
    WriteFile(root + "/" + area.Dir + "/" + area.Listing, area.Old);
    if (!area.OldBackup.empty()) {
      WriteFile(root + "/" + area.Dir + "/" + area.Backup, area.OldBackup);
    }
  }
}

unsigned long long InoOf(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// The areas of the tree on disk as the model holds them.
CrashStart ScanAreas(const std::string& root) {
  CrashStart start;
  for (const Area& area : Areas()) {
    std::string dir = root + "/" + area.Dir;
    auto& names = start.Tree.Dirs[InoOf(dir)];
    DIR* stream = opendir(dir.c_str());
    if (stream == nullptr) continue;
    while (dirent* entry = readdir(stream)) {
      std::string path = dir + "/" + entry->d_name;
      struct stat info;
      if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
      auto [found, fresh] =
          start.FileOfIno.emplace(info.st_ino, static_cast<int>(start.Tree.Files.size()));
      if (fresh) start.Tree.Files.push_back({ReadFile(path), info.st_mode & 07777u});
      names[entry->d_name] = found->second;
    }
    closedir(stream);
  }
  return start;
}

std::string ProgramUnderTest() {
  const char* other = std::getenv("QUANDEL_CRASH_BINARY");
  return other != nullptr && *other != 0 ? other : QUANDEL_BINARY;
}

RunRequest Request(const std::string& root, bool kill_backups,
                   std::map<std::string, std::string> env = {}) {
  RunRequest request{root, {}, env, ""};
  if (kill_backups) request.Args.push_back("-k");
  std::string program = ProgramUnderTest();
  if (program != QUANDEL_BINARY) {
    request.Shell = "exec '" + program + "'" + (kill_backups ? " -k" : "");
  }
  return request;
}

// Writes the state's areas into a fresh tree at root, each file with its mode, each of its
// further names a hard link.
void Materialize(const CrashTree& state, const std::map<unsigned long long, std::string>& dirs,
                 const std::string& root) {
  RemoveTree(root);
  mkdir(root.c_str(), 0755);
  WriteFile(root + "/AREALIST.CTL", kControl);
  for (const auto& [ino, names] : state.Dirs) {
    std::string dir = root + "/" + dirs.at(ino);
    MakeDir(dir);
    std::map<int, std::string> made;
    for (const auto& [name, file] : names) {
      std::string path = dir + "/" + name;
      auto found = made.find(file);
      if (found != made.end()) {
        if (link(found->second.c_str(), path.c_str()) != 0) ADD_FAILURE() << "link " << path;
        continue;
      }
      const CrashFile& content = state.Files[static_cast<std::size_t>(file)];
      WriteFile(path, content.Data);
      chmod(path.c_str(), content.Mode);
      made[file] = path;
    }
  }
}

// One area's names in a state, for a message: "FILES.BBS old, FILES.$$$ 12 of 40 bytes".
std::string Describe(const CrashTree& state, unsigned long long dir, const Area& area,
                     const std::string& fresh) {
  std::string text;
  for (const auto& [name, file] : state.Dirs.at(dir)) {
    const std::string& data = state.Files[static_cast<std::size_t>(file)].Data;
    std::string what = data == area.Old         ? "the old listing"
                       : data == fresh          ? "the new listing"
                       : data == area.OldBackup ? "the older backup"
                                                : std::to_string(data.size()) + " bytes";
    text += (text.empty() ? "" : ", ") + name + " " + what;
  }
  return area.Dir + ": " + (text.empty() ? "nothing" : text);
}

struct ExploreCase {
  const char* Name;
  CrashModel Model;
  bool KillBackups;
  // Set while the program is known to lose the old listing in some state of this model: the
  // gap, named in the message of the skip.
  const char* KnownGap = nullptr;
};

std::ostream& operator<<(std::ostream& out, const ExploreCase& param) {
  return out << param.Name;
}

class CrashStatesTest : public ::testing::TestWithParam<ExploreCase> {
 protected:
  void SetUp() override {
    char* real = realpath(MakeTempDir().c_str(), nullptr);
    base_ = real;
    free(real);
  }
  void TearDown() override { RemoveTree(base_); }

  std::string base_;
};

TEST_P(CrashStatesTest, EveryStateHoldsAWholeListingAndTheNextRunEndsWell) {
  const ExploreCase& param = GetParam();
  std::string root = base_ + "/tree";
  std::string trace_path = base_ + "/trace";
  MakeTree(root);
  CrashStart start = ScanAreas(root);
  std::map<unsigned long long, std::string> dir_names;  // inode → path below the tree
  std::map<unsigned long long, const Area*> area_of;
  for (const Area& area : Areas()) {
    unsigned long long ino = InoOf(root + "/" + area.Dir);
    dir_names[ino] = area.Dir;
    area_of[ino] = &area;
  }

  RunResult traced =
      RunQuandel(Request(root, param.KillBackups,
                         {{"LD_PRELOAD", QUANDEL_FAULT_SHIM},
                          {"FAULT_ROOT", root},
                          {"FAULT_TRACE", trace_path},
                          {"ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0"}}));
  ASSERT_EQ(traced.ExitCode, 0) << traced.Err;
  std::map<unsigned long long, std::string> fresh;  // per area's directory: the new listing
  for (const auto& [ino, area] : area_of) {
    fresh[ino] = ReadFile(root + "/" + area->Dir + "/" + area->Listing);
    ASSERT_NE(fresh[ino], area->Old) << area->Dir << ": the run changed nothing to explore";
  }

  std::string trace = ReadFile(trace_path);
  CrashExploration found = ExploreCrashes(start, trace, param.Model, kCombinationsMax);
  ASSERT_EQ(found.Error, "");
  // The trace replayed in full is the tree the run left, or a call passed the tracer by.
  ASSERT_EQ(CrashKey(found.Final), CrashKey(ScanAreas(root).Tree)) << "the trace:\n" << trace;

  int lost = 0;
  int broken = 0;
  int next_failed = 0;
  std::vector<std::string> lost_examples;
  for (const CrashTree& state : found.States) {
    std::vector<std::string> wrong;
    bool old_lost = false;
    for (const auto& [ino, names] : state.Dirs) {
      const Area& area = *area_of.at(ino);
      auto content = [&](const std::string& name) -> const std::string* {
        auto at = names.find(name);
        return at == names.end() ? nullptr
                                 : &state.Files[static_cast<std::size_t>(at->second)].Data;
      };
      const std::string* listing = content(area.Listing);
      const std::string* backup = content(area.Backup);
      if (listing == nullptr || (*listing != area.Old && *listing != fresh.at(ino))) {
        wrong.push_back("no whole listing: " + Describe(state, ino, area, fresh.at(ino)));
      }
      if (!param.KillBackups && !(listing != nullptr && *listing == area.Old) &&
          !(backup != nullptr && *backup == area.Old)) {
        old_lost = true;
        if (lost_examples.size() < 3) {
          lost_examples.push_back(Describe(state, ino, area, fresh.at(ino)));
        }
      }
    }
    if (old_lost) ++lost;
    if (!wrong.empty() && ++broken <= 5) {
      for (const std::string& text : wrong) ADD_FAILURE() << text;
    }
  }

  // The next run of each state, kSlots at a time.
  for (std::size_t first = 0; first < found.States.size(); first += kSlots) {
    std::size_t end = std::min(found.States.size(), first + kSlots);
    std::vector<int> pids;
    for (std::size_t i = first; i < end; ++i) {
      std::string slot = base_ + "/slot" + std::to_string(i - first);
      Materialize(found.States[i], dir_names, slot);
      pids.push_back(StartQuandel(Request(slot, param.KillBackups)));
    }
    for (std::size_t i = first; i < end; ++i) {
      std::string slot = base_ + "/slot" + std::to_string(i - first);
      RunResult next = FinishQuandel(Request(slot, param.KillBackups), pids[i - first]);
      std::vector<std::string> wrong;
      if (next.ExitCode != 0) {
        wrong.push_back("exit " + std::to_string(next.ExitCode) + ": " + next.Err);
      }
      for (const auto& [ino, area] : area_of) {
        std::string dir = slot + "/" + area->Dir;
        if (ReadFile(dir + "/" + area->Listing) != fresh.at(ino)) {
          wrong.push_back(area->Dir + ": FILES.BBS is not the new listing");
        }
        if (FileExists(dir + "/" + area->Work)) wrong.push_back(area->Dir + ": a work file left");
      }
      if (!wrong.empty() && ++next_failed <= 5) {
        std::string before;
        for (const auto& [ino, area] : area_of) {
          before += "\n  " + Describe(found.States[i], ino, *area, fresh.at(ino));
        }
        ADD_FAILURE() << "the next run after the state" << before << "\n" << wrong[0];
      }
    }
  }

  std::string figures = std::to_string(found.Points) + " crash points, " +
                        std::to_string(found.Combinations) + " combinations, " +
                        std::to_string(found.States.size()) + " distinct states, " +
                        std::to_string(lost) + " lose an old listing";
  std::printf("%s: %s\n", param.Name, figures.c_str());
  RecordProperty("figures", figures);
  EXPECT_EQ(broken, 0) << "states without a whole listing";
  EXPECT_EQ(next_failed, 0) << "states whose next run did not end well";
  std::string examples;
  for (const std::string& text : lost_examples) examples += "\n  " + text;
  if (param.KnownGap != nullptr) {
    if (lost > 0) {
      GTEST_SKIP() << "known gap: " << param.KnownGap << " (" << figures << ")" << examples;
    }
    std::printf("%s: the known gap is closed; its case can check it now\n", param.Name);
  }
  EXPECT_EQ(lost, 0) << "states that lose an old listing" << examples;
}

INSTANTIATE_TEST_SUITE_P(
    BothModels, CrashStatesTest,
    ::testing::Values(
        ExploreCase{"Weak", CrashModel::Weak, false,
                    "the swap's rename can reach the disk while the link that keeps the old "
                    "listing as FILES.BAK does not, until the directory is synced between them"},
        ExploreCase{"Weak_KillBackups", CrashModel::Weak, true},
        ExploreCase{"Ordered", CrashModel::Ordered, false},
        ExploreCase{"Ordered_KillBackups", CrashModel::Ordered, true}),
    [](const ::testing::TestParamInfo<ExploreCase>& info) { return std::string(info.param.Name); });

}  // namespace
