// The crash states of hand-written traces, all of them, under both models.
#include "faults/crash_model.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// One directory (inode 1) holding A, the file of inode 10, "old".
CrashStart OneListing() {
  CrashStart start;
  start.Tree.Files.push_back({"old", 0644});
  // The 0 is the index in Files of the file just added. FileOfIno must give the same index, or a
  // trace naming inode 10 would change a file that A does not hold.
  start.Tree.Dirs[1]["A"] = 0;
  start.FileOfIno[10] = 0;
  return start;
}

// "A:old B=A W:new": each name with its content, or the earlier name it is a link of.
std::string Show(const CrashTree& tree) {
  std::string text;
  std::map<int, std::string> first;
  // The map yields names in sorted order, so equal trees give equal text. Modes are left out, and
  // at() throws if directory 1 is not in the tree.
  for (const auto& [name, file] : tree.Dirs.at(1)) {
    auto [found, fresh] = first.emplace(file, name);
    text += (text.empty() ? "" : " ") + name +
            (fresh ? ":" + tree.Files[static_cast<std::size_t>(file)].Data : "=" + found->second);
  }
  return text;
}

// The work file W written ("new") and synced, A kept as B by a link, W renamed over A.
const char kSwap[] =
    "create 1 W 20 600\n"
    "write 20 0 6e6577\n"
    "fdatasync 20\n"
    "link 1 A 1 B 10\n"
    "rename 1 W 1 A 20\n";

struct ModelCase {
  const char* Label;
  CrashModel Model;
  std::string Trace;
  std::set<std::string> States;
};

TEST(CrashModelTest, GivesEveryStateOfTheModelAndNoOther) {
  // Half-written contents follow from ContentChoices: the bytes shared with the synced content,
  // then half of the rest. In the last case "abc" is synced and "xyzw" written at offset 1 makes
  // "axyzw"; one byte is shared and two of the other four are kept, giving "axy". In the first,
  // "A:new" alone comes from keeping the rename but losing the link.
  const ModelCase cases[] = {
      {"weak: the rename kept without the link before it",
       CrashModel::Weak,
       kSwap,
       {"A:old", "A:old W:", "A:old W:n", "A:old W:new", "A:old B=A", "A:old B=A W:new", "A:new",
        "A:new B:old"}},
      {"ordered: each change kept with all before it; the file's sync commits its name",
       CrashModel::Ordered,
       kSwap,
       {"A:old", "A:old W:", "A:old W:n", "A:old W:new", "A:old B=A W:new", "A:new B:old"}},
      {"weak: the directory's sync keeps the link before the rename",
       CrashModel::Weak,
       "create 1 W 20 600\nwrite 20 0 6e6577\nfdatasync 20\nlink 1 A 1 B 10\nfsyncdir 1\n"
       "rename 1 W 1 A 20\n",
       {"A:old", "A:old W:", "A:old W:n", "A:old W:new", "A:old B=A", "A:old B=A W:new",
        "A:new B:old"}},
      {"weak: a range written out keeps nothing, the file system's sync all",
       CrashModel::Weak,
       "create 1 W 20 600\nwrite 20 0 6e6577\nsync_file_range 20\nsyncfs\nrename 1 W 1 A 20\n",
       {"A:old", "A:old W:", "A:old W:n", "A:old W:new", "A:new"}},
      {"weak: an inode number made anew is another file",
       CrashModel::Weak,
       "unlink 1 A 10\ncreate 1 W 10 600\nwrite 10 0 78\nfsync 10\nfsyncdir 1\n",
       {"A:old", "", "A:old W:", "W:", "A:old W:x", "W:x"}},
      {"weak: a write over synced bytes, cut short",
       CrashModel::Weak,
       "create 1 W 20 600\nwrite 20 0 616263\nfsync 20\nfsyncdir 1\nwrite 20 1 78797a77\n",
       {"A:old", "A:old W:", "A:old W:a", "A:old W:abc", "A:old W:axy", "A:old W:axyzw"}},
  };
  for (const ModelCase& test : cases) {
    CrashExploration found = ExploreCrashes(OneListing(), test.Trace, test.Model, 10'000);
    ASSERT_EQ(found.Error, "") << test.Label;
    std::set<std::string> states;
    for (const CrashTree& state : found.States) {
      // States are already merged by CrashKey, so the same text twice means that merging failed or
      // that two states differ only in what Show omits.
      EXPECT_TRUE(states.insert(Show(state)).second) << test.Label << ": twice " << Show(state);
    }
    EXPECT_EQ(states, test.States) << test.Label;
  }
}

TEST(CrashModelTest, ReplaysTheWholeTraceAsTheRunLeftIt) {
  CrashExploration found = ExploreCrashes(OneListing(), kSwap, CrashModel::Weak, 10'000);
  ASSERT_EQ(found.Error, "");
  EXPECT_EQ(Show(found.Final), "A:new B:old");
  // A began with mode 0644; 0600 comes from the create line, read as octal, and shows that A now
  // names W's file.
  EXPECT_EQ(found.Final.Files[static_cast<std::size_t>(found.Final.Dirs.at(1).at("A"))].Mode,
            0600u);
  // One point before each of the five calls and one after the last.
  EXPECT_EQ(found.Points, 6);
}

TEST(CrashModelTest, RefusesWhatItDoesNotModel) {
  const std::pair<const char*, std::string> cases[] = {
      {"a rename to another directory", "rename 1 A 2 A 10\n"},
      {"an exchange", "exchange 1 A 1 B 10\n"},
      {"a line cut short", "write 10\n"},
  };
  for (const auto& [label, trace] : cases) {
    CrashStart start = OneListing();
    // Indexing alone adds directory 2, empty, so that both ends of the rename are watched.
    start.Tree.Dirs[2];
    EXPECT_NE(ExploreCrashes(start, trace, CrashModel::Weak, 10'000).Error, "") << label;
  }
  // The limit counts combinations before merging: this trace has only 8 distinct states but needs
  // 19 combinations, so 10 is too few.
  EXPECT_NE(ExploreCrashes(OneListing(), kSwap, CrashModel::Weak, 10).Error, "") << "the limit";
}

}  // namespace
