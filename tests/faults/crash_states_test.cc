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
// every FILES.BBS the new listing and no work file left. Each model is explored with and
// without -k, and again where there are no hard links (the shim fails every link), where the
// one state the README allows between the swap's two renames (FILES.BBS missing, the whole old
// listing as FILES.BAK, the whole new one as FILES.$$$) passes both checks.
// A case with a known gap is skipped with the gap named, the figures and the first states that
// show it, for as long as the program has the gap; once it has none, the case checks as the
// others do.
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

// Where there are no hard links, a crash between the swap's two renames leaves the whole old
// listing as FILES.BAK and the whole new one as FILES.$$$, and FILES.BBS missing, as the README
// tells; the next run leaves them so.
bool InNoLinkWindow(const std::string* listing, const std::string* backup, const std::string* work,
                    const Area& area, const std::string& fresh) {
  return listing == nullptr && backup != nullptr && *backup == area.Old && work != nullptr &&
         *work == fresh;
}

struct ExploreCase {
  const char* Name;
  CrashModel Model;
  bool KillBackups;
  // A file system without hard links: the shim fails every link with EPERM, in the traced run
  // and in the next runs.
  bool NoLink = false;
};

std::ostream& operator<<(std::ostream& out, const ExploreCase& param) {
  return out << param.Name;
}

// A run of the program over root, with the shim watching root where the case or the trace
// needs it.
RunRequest Request(const std::string& root, const ExploreCase& param,
                   const std::string& trace_path = "") {
  bool kill_backups = param.KillBackups;
  std::map<std::string, std::string> env;
  if (param.NoLink || !trace_path.empty()) {
    env = {{"LD_PRELOAD", QUANDEL_FAULT_SHIM},
           {"FAULT_ROOT", root},
           {"ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0"}};
    if (param.NoLink) env["FAULT_NO_LINK"] = "1";
    if (!trace_path.empty()) env["FAULT_TRACE"] = trace_path;
  }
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
    std::string what = data == area.Old ? "the old listing"
                       : data == fresh  ? "the new listing"
                       : !area.OldBackup.empty() && data == area.OldBackup
                           ? "the older backup"
                           : std::to_string(data.size()) + " bytes";
    text += (text.empty() ? "" : ", ") + name + " " + what;
  }
  return area.Dir + ": " + (text.empty() ? "nothing" : text);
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

  RunResult traced = RunQuandel(Request(root, param, trace_path));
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

  // Per check, the states that fail it, and the first few of them told.
  int lost = 0;
  int broken = 0;
  int next_failed = 0;
  std::vector<std::string> told;
  auto tell = [&](int count, const std::string& text) {
    if (count <= 3) told.push_back(text);
  };
  for (const CrashTree& state : found.States) {
    bool no_listing = false;
    bool old_lost = false;
    std::string areas;
    for (const auto& [ino, names] : state.Dirs) {
      const Area& area = *area_of.at(ino);
      areas += "\n  " + Describe(state, ino, area, fresh.at(ino));
      auto content = [&](const std::string& name) -> const std::string* {
        auto at = names.find(name);
        return at == names.end() ? nullptr
                                 : &state.Files[static_cast<std::size_t>(at->second)].Data;
      };
      const std::string* listing = content(area.Listing);
      const std::string* backup = content(area.Backup);
      if (param.NoLink &&
          InNoLinkWindow(listing, backup, content(area.Work), area, fresh.at(ino))) {
        continue;
      }
      if (listing == nullptr || (*listing != area.Old && *listing != fresh.at(ino))) {
        no_listing = true;
      }
      if (!param.KillBackups && !(listing != nullptr && *listing == area.Old) &&
          !(backup != nullptr && *backup == area.Old)) {
        old_lost = true;
      }
    }
    if (no_listing) tell(++broken, "a FILES.BBS holds no whole listing in the state" + areas);
    if (old_lost) tell(++lost, "an old listing is lost in the state" + areas);
  }

  // The next run of each state, kSlots at a time.
  for (std::size_t first = 0; first < found.States.size(); first += kSlots) {
    std::size_t end = std::min(found.States.size(), first + kSlots);
    std::vector<int> pids;
    for (std::size_t i = first; i < end; ++i) {
      std::string slot = base_ + "/slot" + std::to_string(i - first);
      Materialize(found.States[i], dir_names, slot);
      pids.push_back(StartQuandel(Request(slot, param)));
    }
    for (std::size_t i = first; i < end; ++i) {
      std::string slot = base_ + "/slot" + std::to_string(i - first);
      RunResult next = FinishQuandel(Request(slot, param), pids[i - first]);
      std::string wrong;
      if (next.ExitCode != 0) wrong = "exit " + std::to_string(next.ExitCode) + ": " + next.Err;
      for (const auto& [ino, area] : area_of) {
        std::string dir = slot + "/" + area->Dir;
        if (param.NoLink && FileExists(dir + "/" + area->Work)) {
          std::string work = ReadFile(dir + "/" + area->Work);
          std::string backup = ReadFile(dir + "/" + area->Backup);
          if (!FileExists(dir + "/" + area->Listing) &&
              InNoLinkWindow(nullptr, &backup, &work, *area, fresh.at(ino))) {
            continue;
          }
        }
        if (!wrong.empty()) break;
        if (ReadFile(dir + "/" + area->Listing) != fresh.at(ino)) {
          wrong = area->Dir + ": FILES.BBS is not the new listing";
        } else if (FileExists(dir + "/" + area->Work)) {
          wrong = area->Dir + ": a work file is left";
        }
      }
      if (wrong.empty()) continue;
      std::string areas;
      for (const auto& [ino, area] : area_of) {
        areas += "\n  " + Describe(found.States[i], ino, *area, fresh.at(ino));
      }
      tell(++next_failed, "the next run after the state" + areas + "\nleft " + wrong);
    }
  }

  std::string figures =
      std::to_string(found.Points) + " crash points, " + std::to_string(found.Combinations) +
      " combinations, " + std::to_string(found.States.size()) +
      " distinct states: " + std::to_string(broken) + " without a whole listing, " +
      std::to_string(lost) + " that lose an old listing, " + std::to_string(next_failed) +
      " whose next run does not end well";
  std::printf("%s: %s\n", param.Name, figures.c_str());
  RecordProperty("figures", figures);
  std::string examples;
  for (const std::string& text : told) examples += "\n" + text;
  bool failed = broken + lost + next_failed > 0;
  EXPECT_FALSE(failed) << figures << examples;
}

INSTANTIATE_TEST_SUITE_P(
    BothModels, CrashStatesTest,
    ::testing::Values(
        ExploreCase{.Name = "Weak", .Model = CrashModel::Weak, .KillBackups = false},
        ExploreCase{.Name = "Weak_KillBackups", .Model = CrashModel::Weak, .KillBackups = true},
        ExploreCase{.Name = "Ordered", .Model = CrashModel::Ordered, .KillBackups = false},
        ExploreCase{
            .Name = "Ordered_KillBackups", .Model = CrashModel::Ordered, .KillBackups = true},
        ExploreCase{
            .Name = "Weak_NoLink", .Model = CrashModel::Weak, .KillBackups = false, .NoLink = true},
        ExploreCase{.Name = "Weak_KillBackups_NoLink",
                    .Model = CrashModel::Weak,
                    .KillBackups = true,
                    .NoLink = true},
        ExploreCase{.Name = "Ordered_NoLink",
                    .Model = CrashModel::Ordered,
                    .KillBackups = false,
                    .NoLink = true},
        ExploreCase{.Name = "Ordered_KillBackups_NoLink",
                    .Model = CrashModel::Ordered,
                    .KillBackups = true,
                    .NoLink = true}),
    [](const ::testing::TestParamInfo<ExploreCase>& info) { return std::string(info.param.Name); });

}  // namespace
