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
inline constexpr int DosReadFault = 100;
inline constexpr int DosWriteFault = 101;
inline constexpr int DosWriteProtected = 150;

// Opens an existing regular file for reading. Anything else (directory, FIFO, device) is 5;
// the open never blocks. A symbolic link is followed only where root or the runner owns it, or
// its owner owns what it points at, and never onto a file system of the kernel's: else 2.
[[nodiscard]] int DosOpenRead(const std::string& name, DosHandle& handle);
// Opens an existing regular file for reading and writing (appending); read-only gives 5.
[[nodiscard]] int DosOpenReadWrite(const std::string& name, DosHandle& handle);
// Creates a file with the normal attribute, or empties an existing one; a read-only file or
// one that is not a regular file gives 5, and the open never follows a link.
[[nodiscard]] int DosCreate(const std::string& name, DosHandle& handle);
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
// or read-only; 33 when it is the work file of another run at work in the area), then the file
// is made exclusively, never through a link. It takes model's permission bits with owner write
// added, and its owner and group where the host allows it. Made in an open area, it is locked
// while it stays open.
[[nodiscard]] int DosCreateNew(const std::string& name, DosHandle model, DosHandle& handle);
// Waits this long: another run may let go meanwhile.
void DosWait(int milliseconds);
// Forces the data written to stable storage.
[[nodiscard]] int DosSync(DosHandle handle);
[[nodiscard]] int DosClose(DosHandle handle);
// Deletes a file; a read-only file gives 5, for every user. A symbolic link goes as a name.
[[nodiscard]] int DosDelete(const std::string& name);
// Renames a file. The new name takes the letter case of the old one's name on disk where
// the two have the same length (files.bbs to FILES.BAK gives files.bak).
[[nodiscard]] int DosRename(const std::string& from, const std::string& to);
// Gives the file from a second name, to, in from's letter case as DosRename does; never
// replaces a file (5). The last part of to is taken as written (in that case): an entry that
// differs from it only in case is left alone. 1 when the file system has no hard links:
// nothing is done.
[[nodiscard]] int DosLink(const std::string& from, const std::string& to);
// Renames from over to in one step, replacing it. Both last parts are taken exactly as
// written, never matched without regard to case.
[[nodiscard]] int DosReplace(const std::string& from, const std::string& to);
// Forces the entries of the directory that holds name to stable storage.
[[nodiscard]] int DosSyncDir(const std::string& name);
// The last part of an existing name as it stands on disk (files.bbs for FILES.BBS).
[[nodiscard]] int DosNameOnDisk(const std::string& name, std::string& leaf);
// What the host said of the last call that failed: the file's DOS name and the cause, as in
// "B\FILES.BAK is read-only" or "B\FILES.$$$: No space left on device"; empty when none is known.
[[nodiscard]] std::string DosLastFailure();
// Forgets the last failure, so that a later report names only what failed after this.
void DosForgetFailure();

// Opens an area's directory (a DOS directory name: empty, or ending in ':' or a separator)
// once; every later name in it is looked up inside that directory, whatever is renamed or
// swapped meanwhile, until DosCloseArea. Run as root, the area's steps then have the rights of
// the directory's owner. 3 when it is missing, 15 for a drive without a directory, 2 on a file
// system of the kernel's (proc, sys), 5 when the owner's rights cannot be taken.
[[nodiscard]] int DosOpenArea(const std::string& dir);
// Closes the area's directory; the steps after it have the runner's rights again.
void DosCloseArea();

enum class DosEntry { None, File, ReadOnlyFile, Directory, Link, Other };
// What stands under a name, not following a link: Other is a FIFO, a socket or a device.
[[nodiscard]] DosEntry DosEntryOf(const std::string& name);
// The same for the last part taken exactly as written, as DosCreateNew takes it: an entry
// that differs from it only in case is None here.
[[nodiscard]] DosEntry DosEntryExact(const std::string& name);
// Whether the regular file under the exact name is the work file of another run at work in
// the area (DosCreateNew's 33).
[[nodiscard]] bool DosWorkFileInUse(const std::string& name);
// The host path of an existing name, every part in its letter case on disk: relative to the
// working directory when it lies below it, else absolute. 2 or 3 when it does not exist.
[[nodiscard]] int DosHostPath(const std::string& name, std::string& path);

// Takes the lock file name for this process until it ends; 33 while another process holds it.
// The file is the runner's alone (mode 0600): whatever else holds the name (a link, a file of
// another user or with other names) is removed first, never opened, so that no one who may
// not write it can hold the lock. A directory there, or a file system without locks, leaves
// the run unlocked (0).
[[nodiscard]] int DosLockRun(const std::string& name);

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
