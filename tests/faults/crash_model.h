// The crash states of a traced run: every tree that a crash at any point of the run may leave
// on the disk, under a model of what the file system keeps, from the fault shim's trace
// (FAULT_TRACE, tests/faults/fault_shim.c). Only the watched directories (the areas) are
// modelled; every other name stays as it was before the run.
#pragma once

#include <map>
#include <string>
#include <vector>

// One file of a tree: its bytes and its mode bits.
struct CrashFile {
  std::string Data;
  unsigned Mode = 0644;
};

// The watched directories by inode number, each mapping its names to files; a file with
// several names is one index of Files.
struct CrashTree {
  std::map<unsigned long long, std::map<std::string, int>> Dirs;
  std::vector<CrashFile> Files;
};

// The tree before the run, and the file each inode number stood for then.
struct CrashStart {
  CrashTree Tree;
  std::map<unsigned long long, int> FileOfIno;
};

enum class CrashModel {
  // Each change of a directory's names not yet made durable is kept or lost on its own, in any
  // combination: only a sync of that directory, or of the whole file system, keeps the changes
  // made in it before the sync.
  Weak,
  // Changes of names are kept in the order they were made (a prefix of them), as a journal
  // commits them; any sync (of a file, a directory or the file system) commits all before it.
  Ordered,
};

struct CrashExploration {
  int Points = 0;                 // crash points: before each traced call, and after the last
  long Combinations = 0;          // states before those alike were merged
  std::vector<CrashTree> States;  // the distinct states, each once
  CrashTree Final;                // everything kept: the tree the run left
  std::string Error;              // a trace the model cannot take, or too many states; else empty
};

// Under either model, a file's data not yet synced (fdatasync, fsync, syncfs) may be lost, cut
// short or kept whole: each file takes its content at its last sync, that content and half of
// what was written since, or its whole content at the crash. Mode bits are as they stand at
// the crash. At most limit combinations are tried.
CrashExploration ExploreCrashes(const CrashStart& start, const std::string& trace, CrashModel model,
                                long limit);

// The same for both trees when they hold the same names, bytes, modes and links: the key
// under which states alike are merged.
std::string CrashKey(const CrashTree& tree);
