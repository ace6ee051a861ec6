// DOS services on the host: files by DOS name, environment, command line, date, time,
// country data and the process exit. The program links the POSIX side (dos_posix.cc); unit
// tests link an in-memory fake (tests/fakes/fake_dos.cc). Every soft call returns its DOS
// error code, 0 when done.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using DosHandle = int;
inline constexpr DosHandle DosNoHandle = -1;

// DOS error codes the host produces.
inline constexpr int DosInvalidFunction = 1;  // the file system cannot do it (hard links)
inline constexpr int DosFileNotFound = 2;
inline constexpr int DosPathNotFound = 3;
inline constexpr int DosTooManyFiles = 4;
inline constexpr int DosAccessDenied = 5;
inline constexpr int DosInvalidHandle = 6;
inline constexpr int DosInvalidDrive = 15;
inline constexpr int DosNotSameDevice = 17;
inline constexpr int DosLockViolation = 33;
// DOS's "file exists": what holds the name is not the runner's own file (DosOpenOwn).
inline constexpr int DosNotOwnFile = 80;
inline constexpr int DosReadFault = 100;
inline constexpr int DosWriteFault = 101;
inline constexpr int DosWriteProtected = 150;

// Opens an existing regular file for reading. Anything else (directory, FIFO, device) is 5;
// the open never blocks. Symbolic links are followed one at a time, 8 at most, each only where
// root or the runner owns it, or its owner owns what it points at, and never onto a file system
// of the kernel's: else 2. In an open area, a file or link with more than one name that the
// area's owner does not own is 2 too.
[[nodiscard]] int DosOpenRead(const std::string& name, DosHandle& handle);
// Opens the runner's own file for reading and writing, or makes it anew, exclusively, with the
// normal attribute. Only a regular file of one name that the runner owns is opened; anything
// else under the name (another's file, a second name of a file, a link, a FIFO) is looked at,
// never opened, and gives DosNotOwnFile. Never blocks; read-only gives 5.
[[nodiscard]] int DosOpenOwn(const std::string& name, DosHandle& handle);
// Reads up to size bytes; got is 0 at the end of the file.
[[nodiscard]] int DosRead(DosHandle handle, char* buffer, std::size_t size, std::size_t& got);
// Writes all of data or fails (101 for a full disk, a quota, a file-size limit, a closed pipe).
[[nodiscard]] int DosWrite(DosHandle handle, const char* data, std::size_t size);
// True when the handle writes to a terminal, where control characters would act.
[[nodiscard]] bool DosIsTerminal(DosHandle handle);
[[nodiscard]] int DosFileSize(DosHandle handle, std::int64_t& size);
[[nodiscard]] int DosSeek(DosHandle handle, std::int64_t offset);
// Cuts the file at size; the file position is left unchanged.
[[nodiscard]] int DosTruncate(DosHandle handle, std::int64_t size);
// Creates the file of exactly this name anew, as a sibling for the open file model: whatever
// held the name is removed first (5 when that is a directory, another file that is not regular,
// read-only, or one the area's identity may not remove; 33 when it is the work file of another
// run at work in the area), then the file is made exclusively, never through a link. It takes
// model's permission bits with owner write added, its access ACL (none where model has none,
// whatever the directory's default ACL would give), and its owner and group where the host
// allows it. Made in an open area, it is locked while it stays open, and has the owner's bits
// alone until DosAreaReplace swaps it in: only such a file, the area identity's with one name, can
// be another run's work file; any other is removed without waiting for its lock.
[[nodiscard]] int DosCreateNew(const std::string& name, DosHandle model, DosHandle& handle);
// Waits this long: another run may let go meanwhile.
void DosWait(int milliseconds);
// Forces the data written to stable storage.
[[nodiscard]] int DosSync(DosHandle handle);
// Starts writing the data written so far out to the disk, without waiting for it: a later
// sync of the file, or of its file system, then has less to wait for.
[[nodiscard]] int DosStartWriteback(DosHandle handle);
// Forces everything written on the open file's file system to stable storage, the data of its
// files and the entries of its directories alike: one commit for many files. 1 where the file
// system is not known to keep that promise for such a call (a network or user-space one):
// nothing is done, and each file and directory is to be synced on its own.
[[nodiscard]] int DosSyncFileSystem(DosHandle handle);
[[nodiscard]] int DosClose(DosHandle handle);
// What the host said of the last call that failed: the file's DOS name and the cause, as in
// "B\FILES.BAK is read-only" or "B\FILES.$$$: No space left on device"; empty when none is known.
[[nodiscard]] std::string DosLastFailure();
// The host's own words for the cause of the last failure ("Permission denied"); empty where
// the program refused for a reason of its own, or none is known.
[[nodiscard]] std::string DosLastCause();
// Forgets the last failure, so that a later report names only what failed after this.
void DosForgetFailure();

// Which file or directory: two names with one identity reach the same thing.
struct DosFileId {
  std::uint64_t Device = 0;
  std::uint64_t Inode = 0;
  bool operator==(const DosFileId&) const = default;
  auto operator<=>(const DosFileId&) const = default;
};

// An entry of an area under one of the area's own names (FILES.BBS, FILES.BAK, FILES.$$$ in
// any letter case), as the area's opening found it and its own steps left it.
struct DosAreaEntry {
  std::string Leaf;
  std::uint32_t Mode = 0;  // its type and permission bits, not following a link
  std::uint32_t Owner = 0;
  std::uint64_t Links = 0;  // its number of names
  std::uint64_t Inode = 0;
};
// An area's directory, opened once by DosOpenArea: every step of the area works inside it,
// whatever is renamed or swapped meanwhile, with the rights of its owner.
struct DosArea {
  std::string Dir;       // the DOS directory name, for the lines the sysop reads
  std::string HostPath;  // the directory's host path as found, for the same lines
  int Handle = -1;       // the host's handle of the directory
  DosFileId Id;
  std::uint32_t Owner = 0;
  // Anyone but the runner can change what is in it: another user owns the directory, or its
  // group or others may write it. Its steps cannot be trusted to succeed, and their failures
  // leave it as it was instead of ending the run.
  bool Shared = false;
  std::vector<DosAreaEntry> Entries;  // in byte order
  // Entries holds every case variant of the area's names: the directory was read. Until then
  // it holds those found as written, and a name missing there has the directory read.
  bool Complete = false;
  std::string Ambiguity;  // see DosTakeAmbiguity
};

// Opens an area's directory (a DOS directory name: empty, or ending in ':' or a separator)
// once, takes its owner's rights for its steps and reads what it holds under its own names.
// 3 when it is missing, 15 for a drive without a directory, 2 on a file system of the
// kernel's (proc, sys), 5 when the owner's rights cannot be taken or the name is ambiguous.
[[nodiscard]] int DosOpenArea(const std::string& dir, DosArea& area);
// Closes the area's directory; the steps after it have the runner's rights again.
void DosCloseArea(DosArea& area);
// The area's steps: the calls above and below on the last part leaf of a name in the area,
// its DOS name being area.Dir + leaf in every report.
[[nodiscard]] int DosAreaOpenRead(DosArea& area, const std::string& leaf, DosHandle& handle);
[[nodiscard]] int DosAreaCreateNew(DosArea& area, const std::string& leaf, DosHandle model,
                                   DosHandle& handle);
// Deletes a file; a read-only file gives 5, for every user. A symbolic link goes as a name.
[[nodiscard]] int DosAreaDelete(DosArea& area, const std::string& leaf);
// Renames a file. The new name takes the letter case of the old one's name on disk where
// the two have the same length (files.bbs to FILES.BAK gives files.bak).
[[nodiscard]] int DosAreaRename(DosArea& area, const std::string& from, const std::string& to);
// Gives the file from a second name, to, in from's letter case as DosAreaRename does; never
// replaces a file (5). The last part of to is taken as written (in that case): an entry that
// differs from it only in case is left alone. 1 when the file system has no hard links:
// nothing is done.
[[nodiscard]] int DosAreaLink(DosArea& area, const std::string& from, const std::string& to);
// Renames from over to in one step, replacing it. Both last parts are taken exactly as
// written, never matched without regard to case. A work file that DosCreateNew made in the
// area takes its model's owner and bits first.
[[nodiscard]] int DosAreaReplace(DosArea& area, const std::string& from, const std::string& to);
// Forces the area's entries to stable storage; a failure is reported on leaf's name.
[[nodiscard]] int DosAreaSyncDir(DosArea& area, const std::string& leaf);

// The last part of an existing name as it stands on disk (files.bbs for FILES.BBS).
[[nodiscard]] int DosAreaNameOnDisk(DosArea& area, const std::string& leaf, std::string& on_disk);
// Looks again at what stands under exactly leaf, which another run may have changed since the
// area was opened: the area's record follows.
void DosAreaLookAgain(DosArea& area, const std::string& leaf);

// A file's identity with the marks of a change to its contents: two looks that agree saw the
// same file, unchanged.
struct DosFileStamp {
  DosFileId Id;
  std::int64_t Size = 0;
  std::int64_t ModifiedNs = 0;
  bool operator==(const DosFileStamp&) const = default;
};
[[nodiscard]] int DosStampOf(DosHandle handle, DosFileStamp& stamp);
// The stamp of what leaf holds now in the area, following a link there as an open would
// (nothing is read).
[[nodiscard]] int DosAreaStampAt(DosArea& area, const std::string& leaf, DosFileStamp& stamp);
// Whether the open file has a hole before its end, room that was never written; the file
// position is left at the start.
[[nodiscard]] int DosHasHoles(DosHandle handle, bool& holes);
// In a directory others can write (another user owns it, or its group or others may write it),
// of entries that differ only in case the one owned by the directory's owner or the runner is
// taken where exactly one is; otherwise the name is refused (5). This gives the line that names
// them and their owners since the area was opened, as "PUB\BOB is ambiguous: pub/BOB (guest),
// pub/bob (alice)", and forgets it; empty when none was refused.
[[nodiscard]] std::string DosTakeAmbiguity(DosArea& area);

enum class DosEntry { None, File, ReadOnlyFile, Directory, Link, Other };
// What stands under a name, not following a link: Other is a FIFO, a socket or a device. Link is
// a symbolic link, or in an open area a further name of a file that the area's owner does not
// own: either is a name only, never opened.
[[nodiscard]] DosEntry DosAreaEntryOf(DosArea& area, const std::string& leaf);
// The same for the last part taken exactly as written, as DosCreateNew takes it: an entry
// that differs from it only in case is None here.
[[nodiscard]] DosEntry DosAreaEntryExact(DosArea& area, const std::string& leaf);
// The user who owns what stands under exactly leaf where that is not the area's owner, by name
// or else by number; empty for none.
[[nodiscard]] std::string DosStrangerOwnerOf(DosArea& area, const std::string& leaf);
// Whether the regular file under the exact name is the work file of another run at work in
// the area (DosCreateNew's 33).
[[nodiscard]] bool DosAreaWorkFileInUse(DosArea& area, const std::string& leaf);
// The host path of an existing name, every part in its letter case on disk: relative to the
// working directory when it lies below it, else absolute. 2 or 3 when it does not exist.
[[nodiscard]] int DosAreaHostPath(DosArea& area, const std::string& leaf, std::string& path);

// Takes the lock file name for this process until it ends; 33 while another process holds it.
// The file is the runner's alone (mode 0600): whatever else holds the name (a link, a file of
// another user or with other names) is removed first, never opened, so that no one who may
// not write it can hold the lock. Where the file cannot be made or locked (a directory the
// runner may not write, a directory under the name, a file system without locks), the host's
// code.
[[nodiscard]] int DosLockRun(const std::string& name);
// Locks the existing file name itself until the process ends, through a read handle kept open
// that long: for a run that cannot make its lock file. 33 while another process holds it; the
// host's code where it does not open or the file system keeps no locks.
[[nodiscard]] int DosLockRunOn(const std::string& name);

// The value of an environment variable; false when it is not set.
bool DosGetEnv(const std::string& name, std::string& value);

// Records the process's arguments; main calls it first.
void DosSetArgs(int argc, char** argv);
// The command tail split at every run of codes up to 0x20, without quoting.
const std::vector<std::string>& DosCommandArgs();

struct DosDate {
  int Year = 1980;
  int Month = 1;
  int Day = 1;
};
struct DosTime {
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
  int Hundredths = 0;
};
struct DosCountry {
  bool Ok = true;
  char TimeSeparator = ':';
  bool Clock12 = false;
};
DosDate DosGetDate();
DosTime DosGetTime();
DosCountry DosCountryInfo();
// Milliseconds of a coarse monotonic clock: cheap enough to read after every line, never
// going back, unrelated to the time of day.
std::int64_t DosTicks();

// Ends the process with the code's low byte. Does not return.
[[noreturn]] void DosExit(int code);
