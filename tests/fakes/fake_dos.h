// An in-memory host for unit tests: files, console, environment, arguments, clock and
// country, with a log of file operations and failures to inject.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/dos.h"

struct FakeFile {
  std::string Data;
  bool ReadOnly = false;
  // What stands under the name: a file unless told otherwise. Anything else does not open.
  DosEntry Kind = DosEntry::File;
  // Another user's file, or one with other names too: DosOpenOwn does not open it.
  bool NotOwn = false;
  bool Holes = false;  // DosHasHoles finds one
  // Its identity and time of change for DosStampOf and DosAreaStampAt, with the size of Data.
  std::uint64_t Inode = 0;
  std::int64_t ModifiedNs = 0;
};

// Files by name, upper-cased with '/' as '\'.
extern std::map<std::string, FakeFile> FakeFiles;
extern std::string FakeStdOut;  // what was written to handle 1
extern std::string FakeStdErr;  // handle 2
extern std::map<std::string, std::string> FakeEnv;
extern DosDate FakeDate;
extern DosTime FakeTime;
extern DosCountry FakeCountry;
// DosTicks gives FakeTicks and then adds FakeTickStep (1000 after a reset, so that every
// reader sees a second gone by; 0 stops the clock).
extern std::int64_t FakeTicks;
extern std::int64_t FakeTickStep;
// Operations as "open-read NAME", "open-own", "create-new", "read", "write", "size",
// "seek", "truncate", "sync", "close", "delete", "rename FROM TO", "link FROM TO",
// "replace FROM TO", "sync-dir", "writeback", "sync-fs", "lock", "lock-on", "open-area DIR",
// "close-area", names as the keys of FakeFiles.
extern std::vector<std::string> FakeLog;
// No operation is logged: for the fuzz targets, whose reads of a few bytes would spend their
// time on the log. FakeReset leaves it as it is.
extern bool FakeLogOff;
// The size of each write to a file, in order.
extern std::vector<std::size_t> FakeWriteSizes;
// The file system has no hard links: DosAreaLink gives 1.
extern bool FakeNoLinks;
// The file system is not one whose sync covers every file: DosSyncFileSystem gives 1.
extern bool FakeNoSyncFileSystem;
// The handles that DosIsTerminal takes for terminals: none after a reset.
extern std::set<DosHandle> FakeTerminals;
// Names (keys) of work files that another run holds: DosAreaWorkFileInUse is true for them.
extern std::set<std::string> FakeWorkFilesInUse;
// DosExit ends the process only when a test expects an end (death tests); otherwise it
// aborts, so that a stray end can never pass for a finished test binary.
extern bool FakeExitExpected;
// Called by DosExit with the exit code just before the process ends, so that a death test can
// show what the run left in the fake.
extern void (*FakeOnExit)(int code);

// Every DosAreaStampAt finds the file changed since the last look.
extern bool FakeFilesKeepChanging;
// Areas opened from now on are shared (DosArea's Shared).
extern bool FakeAreaShared;
// The users who own files by key where they are not the directory's owner, for
// DosStrangerOwnerOf.
extern std::map<std::string, std::string> FakeStrangers;
// What DosTakeAmbiguity answers next (once).
extern std::string FakeAmbiguity;
// What DosLastFailure and DosLastCause answer.
extern std::string FakeLastFailure;
extern std::string FakeLastCause;
// When not empty, what an injected failure sets FakeLastFailure to, as the host would.
extern std::string FakeFailureText;

// Empties everything above and the injected failures.
void FakeReset();
// Sets the process arguments as DosSetArgs would split them.
void FakeArgs(const std::vector<std::string>& args);
// The next operation op on name (empty: any name) fails with code, after skip matching ones.
void FakeFailOn(const std::string& op, const std::string& name, int code, int skip = 0);
// An area of dir as DosOpenArea opens it (shared where FakeAreaShared is set), not logged: for
// a test of the steps of an area. Kept until the next call.
DosArea& FakeOpenArea(const std::string& dir);
// The key under which a DOS name is kept.
std::string FakeKey(const std::string& dos_name);
