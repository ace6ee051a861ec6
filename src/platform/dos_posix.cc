#include <fcntl.h>
#include <langinfo.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/dos.h"
#include "platform/dos_names_posix.h"
#include "platform/fs_identity_posix.h"
#include "text/text_ops.h"

namespace {

enum class Side { Read, Write };

// The DOS code of a host error; failures the table does not name count as a failed read or
// write.
int DosErrorOf(int error, Side side) {
  switch (error) {
    case ENOENT:
      return DosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return DosPathNotFound;
    case EMFILE:
    case ENFILE:
      return DosTooManyFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
    case EEXIST:
    case ENXIO:
    case ENODEV:
      return DosAccessDenied;
    case EBADF:
      return DosInvalidHandle;
    case EXDEV:
      return DosNotSameDevice;
    case EROFS:
      return DosWriteProtected;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EPIPE:
      return DosWriteFault;
    default:
      return side == Side::Read ? DosReadFault : DosWriteFault;
  }
}

// Read-only: the owner may not write. Holds for root too, as the DOS attribute did.
bool ReadOnly(mode_t mode) {
  return (mode & S_IWUSR) == 0;
}

// The status of the file last opened by OpenRegular, while it stays open: the file a new one
// is modelled on was just opened.
struct OpenedFile {
  int Fd = -1;
  struct stat Info;
};
OpenedFile last_opened;

// Opens a regular file without blocking on a FIFO or device, which are refused. A link that
// may not be followed, or one put there since the look, counts as no file.
int OpenRegular(const std::string& dos_name, int flags, bool writing, DosHandle& handle) {
  handle = DosNoHandle;
  HostName name;
  if (int code = DosResolveName(dos_name, name); code != 0) return code;
  if (!name.Exists) return DosFileNotFound;
  int fd = DosOpenAt(name.DirFd, name.Leaf, flags | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (errno == ELOOP) return DosFileNotFound;
    return DosErrorOf(errno, writing ? Side::Write : Side::Read);
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || (writing && ReadOnly(info.st_mode))) {
    close(fd);
    return DosAccessDenied;
  }
  // O_NONBLOCK stays: it means nothing for a regular file.
  last_opened.Fd = fd;
  last_opened.Info = info;
  handle = fd;
  return 0;
}

// to_leaf in the letter case of from_leaf, where the two are of one length.
std::string CaseLike(const std::string& from_leaf, std::string to_leaf) {
  if (from_leaf.size() != to_leaf.size()) return to_leaf;
  for (std::size_t i = 0; i < to_leaf.size(); ++i) {
    unsigned char model = static_cast<unsigned char>(from_leaf[i]);
    unsigned char ch = static_cast<unsigned char>(to_leaf[i]);
    if (model >= 'a' && model <= 'z' && ch >= 'A' && ch <= 'Z') to_leaf[i] = char(ch + 32);
    if (model >= 'A' && model <= 'Z' && ch >= 'a' && ch <= 'z') to_leaf[i] = char(ch - 32);
  }
  return to_leaf;
}

// The host name of a DOS name whose last part is taken exactly as written: the directory is
// looked up as usual, but no other entry of it can stand in for the name.
int ExactName(const std::string& dos_name, HostName& name) {
  if (int code = DosResolveExact(dos_name, name); code != 0) return code;
  if (name.Leaf.empty()) return DosPathNotFound;
  return 0;
}

int CreateExclusive(const HostName& name, mode_t mode) {
  return openat(name.DirFd, name.Leaf.c_str(),
                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
}

std::vector<std::string> command_args;

}  // namespace

int DosOpenRead(const std::string& name, DosHandle& handle) {
  return OpenRegular(name, O_RDONLY, false, handle);
}

int DosOpenReadWrite(const std::string& name, DosHandle& handle) {
  return OpenRegular(name, O_RDWR, true, handle);
}

int DosCreate(const std::string& dos_name, DosHandle& handle) {
  handle = DosNoHandle;
  HostName name;
  if (int code = DosResolveName(dos_name, name); code != 0) return code;
  if (name.Exists && (!S_ISREG(name.Mode) || ReadOnly(name.Mode))) return DosAccessDenied;
  if (!DosIdentityToCreate(name)) return DosAccessDenied;
  int fd = openat(name.DirFd, name.Leaf.c_str(),
                  O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
  // A link planted since the look is refused like one that was there before it.
  if (fd < 0) return errno == ELOOP ? DosAccessDenied : DosErrorOf(errno, Side::Write);
  if (!name.Exists) DosNameAdded(name, name.Leaf);
  handle = fd;
  return 0;
}

int DosCreateNew(const std::string& dos_name, DosHandle model, DosHandle& handle) {
  handle = DosNoHandle;
  HostName name;
  if (int code = ExactName(dos_name, name); code != 0) return code;
  struct stat info;
  if (model != DosNoHandle && model == last_opened.Fd) {
    info = last_opened.Info;
  } else if (fstat(model, &info) != 0) {
    return DosErrorOf(errno, Side::Read);
  }
  mode_t mode = (info.st_mode & 0777) | S_IWUSR;
  // Where group and others have the same bits and the owner has them all, a file made with
  // the final bits gives no one more than the end result, whoever it first belongs to: only
  // the owner's bits are safe otherwise.
  mode_t others = mode & 07;
  bool final_bits = ((mode >> 3) & 07) == others && ((mode >> 6) & others) == others;
  mode_t first_mode = final_bits ? mode : mode & 0700;
  if (!DosIdentityToCreate(name)) return DosAccessDenied;
  // Mostly the name is free; else what holds it is looked at first.
  int fd = CreateExclusive(name, first_mode);
  if (fd < 0) {
    struct stat there;
    if (fstatat(name.DirFd, name.Leaf.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0) {
      // A work file left by an earlier run, or a link: the name goes, never what it points at.
      if (S_ISDIR(there.st_mode) || !(S_ISREG(there.st_mode) || S_ISLNK(there.st_mode)) ||
          (S_ISREG(there.st_mode) && ReadOnly(there.st_mode))) {
        return DosAccessDenied;
      }
      if (unlinkat(name.DirFd, name.Leaf.c_str(), 0) != 0) return DosErrorOf(errno, Side::Write);
      DosNameRemoved(name, name.Leaf);
    }
    fd = CreateExclusive(name, first_mode);
    // Something that took the name since it was cleared is not ours to write through.
    if (fd < 0)
      return errno == EEXIST || errno == ELOOP ? DosAccessDenied : DosErrorOf(errno, Side::Write);
  }
  DosNameAdded(name, name.Leaf);
  handle = fd;
  // Made with the final bits by the model's owner, the file may already be in its group and
  // keep all its bits through the umask: what already holds is not set again.
  struct stat made;
  bool known = final_bits && info.st_uid == FsCurrentUid() && fstat(fd, &made) == 0;
  if (!known || made.st_uid != info.st_uid || made.st_gid != info.st_gid) {
    // Owner and group first: a change of owner may clear bits that the mode then sets. Only
    // root may give a file away; anyone else keeps it, with the group where it may.
    if (fchown(fd, info.st_uid, info.st_gid) != 0)
      (void)!fchown(fd, static_cast<uid_t>(-1), info.st_gid);
    known = false;
  }
  if (!known || (made.st_mode & 07777) != mode) (void)!fchmod(fd, mode);
  return 0;
}

int DosRead(DosHandle handle, char* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  for (;;) {
    ssize_t n = read(handle, buffer, size);
    if (n >= 0) {
      got = static_cast<std::size_t>(n);
      return 0;
    }
    if (errno != EINTR) return DosErrorOf(errno, Side::Read);
  }
}

int DosWrite(DosHandle handle, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = write(handle, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return DosErrorOf(errno, Side::Write);
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

bool DosIsTerminal(DosHandle handle) {
  return isatty(handle) == 1;
}

int DosFileSize(DosHandle handle, std::int64_t& size) {
  struct stat info;
  if (fstat(handle, &info) != 0) return DosErrorOf(errno, Side::Read);
  size = info.st_size;
  return 0;
}

int DosSeek(DosHandle handle, std::int64_t offset) {
  if (lseek(handle, offset, SEEK_SET) < 0) return DosErrorOf(errno, Side::Read);
  return 0;
}

int DosTruncate(DosHandle handle, std::int64_t size) {
  if (ftruncate(handle, size) != 0) return DosErrorOf(errno, Side::Write);
  return 0;
}

int DosSync(DosHandle handle) {
  if (fdatasync(handle) != 0 && errno != EINVAL && errno != EROFS) {
    return DosErrorOf(errno, Side::Write);
  }
  return 0;
}

int DosClose(DosHandle handle) {
  if (handle == last_opened.Fd) last_opened.Fd = -1;
  if (close(handle) != 0 && errno != EINTR) return DosErrorOf(errno, Side::Write);
  return 0;
}

int DosDelete(const std::string& dos_name) {
  HostName name;
  if (int code = DosResolveName(dos_name, name); code != 0) return code;
  if (!name.Exists) return DosFileNotFound;
  if (!S_ISLNK(name.Mode) && (!S_ISREG(name.Mode) || ReadOnly(name.Mode))) return DosAccessDenied;
  if (unlinkat(name.DirFd, name.Leaf.c_str(), 0) != 0) return DosErrorOf(errno, Side::Write);
  DosNameRemoved(name, name.Leaf);
  return 0;
}

namespace {

// For a rename or a link: the existing file from, and its new name to, which takes from's
// letter case. As under DOS, a new name never replaces a file. With exact, to's last part is
// the name the case rule gives it, and an entry that differs from it only in case is another
// file; otherwise any entry of that name, whatever its case, refuses it (5).
int NewNameFor(const std::string& dos_from, const std::string& dos_to, bool exact, HostName& from,
               HostName& to) {
  if (int code = DosResolveName(dos_from, from); code != 0) return code;
  if (!from.Exists) return DosFileNotFound;
  if (int code = exact ? ExactName(dos_to, to) : DosResolveName(dos_to, to); code != 0) return code;
  if (to.Exists) return DosAccessDenied;
  to.Leaf = CaseLike(from.Leaf, to.Leaf);
  // Both names resolved: the identity is the one of the directory they share.
  if (!DosIdentityFor(from)) return DosAccessDenied;
  return 0;
}

}  // namespace

int DosRename(const std::string& dos_from, const std::string& dos_to) {
  HostName from;
  HostName to;
  if (int code = NewNameFor(dos_from, dos_to, false, from, to); code != 0) return code;
  const char* from_leaf = from.Leaf.c_str();
  const char* to_leaf = to.Leaf.c_str();
  if (renameat2(from.DirFd, from_leaf, to.DirFd, to_leaf, RENAME_NOREPLACE) != 0) {
    if (errno != EINVAL && errno != ENOSYS) return DosErrorOf(errno, Side::Write);
    if (renameat(from.DirFd, from_leaf, to.DirFd, to_leaf) != 0)
      return DosErrorOf(errno, Side::Write);
  }
  DosNameRemoved(from, from.Leaf);
  DosNameAdded(to, to.Leaf);
  return 0;
}

int DosLink(const std::string& dos_from, const std::string& dos_to) {
  HostName from;
  HostName to;
  // linkat never replaces a file, so the exact name needs no look beforehand.
  if (int code = NewNameFor(dos_from, dos_to, true, from, to); code != 0) return code;
  // The link itself, not what it may point at, gets the second name.
  if (linkat(from.DirFd, from.Leaf.c_str(), to.DirFd, to.Leaf.c_str(), 0) != 0) {
    if (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS || errno == EMLINK) {
      return DosInvalidFunction;
    }
    return DosErrorOf(errno, Side::Write);
  }
  DosNameAdded(to, to.Leaf);
  return 0;
}

int DosReplace(const std::string& dos_from, const std::string& dos_to) {
  HostName from;
  HostName to;
  if (int code = ExactName(dos_from, from); code != 0) return code;
  if (int code = ExactName(dos_to, to); code != 0) return code;
  if (!DosIdentityFor(from)) return DosAccessDenied;
  if (renameat(from.DirFd, from.Leaf.c_str(), to.DirFd, to.Leaf.c_str()) != 0)
    return DosErrorOf(errno, Side::Write);
  DosNameRemoved(from, from.Leaf);
  DosNameAdded(to, to.Leaf);
  return 0;
}

int DosSyncDir(const std::string& dos_name) {
  HostName name;
  if (int code = DosResolveExact(dos_name, name); code != 0) return code;
  int fd = openat(name.DirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return DosErrorOf(errno, Side::Write);
  int code = 0;
  if (fsync(fd) != 0 && errno != EINVAL && errno != EROFS) code = DosErrorOf(errno, Side::Write);
  close(fd);
  return code;
}

int DosNameOnDisk(const std::string& dos_name, std::string& leaf) {
  HostName name;
  if (int code = DosResolveName(dos_name, name); code != 0) return code;
  if (!name.Exists) return DosFileNotFound;
  leaf = name.Leaf;
  return 0;
}

DosEntry DosEntryOf(const std::string& dos_name) {
  HostName name;
  if (DosResolveName(dos_name, name) != 0 || !name.Exists || name.Leaf.empty())
    return DosEntry::None;
  if (S_ISLNK(name.Mode)) return DosEntry::Link;
  if (S_ISDIR(name.Mode)) return DosEntry::Directory;
  if (!S_ISREG(name.Mode)) return DosEntry::Other;
  return ReadOnly(name.Mode) ? DosEntry::ReadOnlyFile : DosEntry::File;
}

namespace {

// A lock file that only the runner can open: its own, a plain file with one name.
bool OwnLockFile(int fd) {
  struct stat info;
  return fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == FsRunnerUid() &&
         info.st_nlink == 1 && (info.st_mode & 077) == 0;
}

int OpenLockFile(const HostName& name) {
  const char* leaf = name.Leaf.c_str();
  int fd = openat(name.DirFd, leaf, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0 && OwnLockFile(fd)) return fd;
  if (fd >= 0) close(fd);
  // Someone else's, a link, or none: the name goes and a file of our own takes it.
  for (int tries = 0; tries < 3; ++tries) {
    fd = openat(name.DirFd, leaf, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                0600);
    if (fd >= 0) return fd;
    if (errno != EEXIST && errno != ELOOP) return -1;
    if (unlinkat(name.DirFd, leaf, 0) != 0 && errno != ENOENT) return -1;
  }
  return -1;
}

// Open until the process ends: the lock goes with it, however it ends.
int lock_fd = -1;

}  // namespace

int DosLockRun(const std::string& dos_name) {
  HostName name;
  if (int code = DosResolveExact(dos_name, name); code != 0) return 0;
  if (lock_fd < 0 && DosIdentityToCreate(name)) lock_fd = OpenLockFile(name);
  if (lock_fd < 0) return 0;
  while (flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return DosLockViolation;
    // A file system without locks cannot keep two runs apart; that is no reason to stop.
    if (errno != EINTR) return 0;
  }
  return 0;
}

bool DosGetEnv(const std::string& name, std::string& value) {
  const char* text = std::getenv(name.c_str());
  if (text == nullptr) return false;
  value = text;
  return true;
}

void DosSetArgs(int argc, char** argv) {
  command_args.clear();
  for (int i = 1; i < argc; ++i) {
    std::string word;
    for (const char* p = argv[i];; ++p) {
      if (*p == '\0' || static_cast<unsigned char>(*p) <= 0x20) {
        if (!word.empty()) command_args.push_back(word);
        word.clear();
        if (*p == '\0') break;
      } else {
        word += *p;
      }
    }
  }
}

const std::vector<std::string>& DosCommandArgs() {
  return command_args;
}

DosDate DosGetDate() {
  std::time_t now = std::time(nullptr);
  std::tm local;
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

DosTime DosGetTime() {
  // The time of day may be asked for often: the local time is worked out once a second only.
  static time_t known_second = -1;
  static std::tm local;
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  if (now.tv_sec != known_second) {
    localtime_r(&now.tv_sec, &local);
    known_second = now.tv_sec;
  }
  return {local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_nsec / 10000000)};
}

std::int64_t DosTicks() {
#ifdef CLOCK_MONOTONIC_COARSE
  constexpr clockid_t kClock = CLOCK_MONOTONIC_COARSE;
#else
  constexpr clockid_t kClock = CLOCK_MONOTONIC;
#endif
  struct timespec now;
  clock_gettime(kClock, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

DosCountry DosCountryInfo() {
  static bool known = false;
  static DosCountry country;
  if (known) return country;
  known = true;
  std::setlocale(LC_TIME, "");
  std::string format = nl_langinfo(T_FMT);
  country.Clock12 = format.find("%r") != std::string::npos ||
                    format.find("%I") != std::string::npos ||
                    format.find("%l") != std::string::npos;
  // The separator is what follows the hours' conversion.
  for (std::size_t i = 0; i + 2 < format.size(); ++i) {
    if (format[i] == '%' && std::strchr("HIkl", format[i + 1]) != nullptr) {
      if (format[i + 2] != '%') country.TimeSeparator = format[i + 2];
      break;
    }
  }
  return country;
}

void DosExit(int code) {
  _exit(code & 0xFF);
}
