#include <fcntl.h>
#include <langinfo.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <unordered_map>
#include <utility>

#include "platform/access_acl_posix.h"
#include "platform/dos.h"
#include "platform/dos_names_posix.h"
#include "platform/fs_identity_posix.h"
#include "text/text_ops.h"

namespace {

enum class Side { Read, Write };

// The DOS code of a host error; failures the table does not name count as a failed read or
// write.
// What the host said of the last failure, for the report: its errno, or the program's own
// reason for a refusal.
int failure_errno = 0;
const char* failure_reason = nullptr;
// The owner of the entry that refused a call, named where it is not the area's owner.
bool failure_owned = false;
uid_t failure_owner = 0;
// The refusal is about the new name of a rename or link, not the file given it.
bool failure_on_new_name = false;

int DosErrorOf(int error, Side side) {
  failure_errno = error;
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

constexpr const char* kNoOwnersRights = " cannot be worked with its owner's rights";
constexpr const char* kThereAlready = " is there already";

// A refusal of the program's own (5), with its reason for the report.
int Refused(const char* reason) {
  failure_reason = reason;
  return DosAccessDenied;
}

// The refusal of what stands under a name, owned by owner, and may not be written or removed.
int RefusedFor(mode_t mode, uid_t owner) {
  failure_owned = true;
  failure_owner = owner;
  if (S_ISDIR(mode)) return Refused(" is a directory");
  if (!S_ISREG(mode) && !S_ISLNK(mode)) return Refused(" is not a regular file");
  return Refused(" is a read-only file");
}

// The status of the file last opened by OpenRegular, while it stays open: the file a new one
// is modelled on was just opened.
struct OpenedFile {
  int Fd = -1;
  struct stat Info;
};
OpenedFile last_opened;

// Opens a regular file without blocking on a FIFO or device, which are refused. A link that
// may not be followed, one put there since the look, or a file of the area with more than one
// name that the area's owner does not own counts as no file.
int OpenRegular(DosArea* area, const std::string& dos_name, int flags, bool writing,
                DosHandle& handle) {
  handle = DosNoHandle;
  HostName name;
  if (int code = DosResolveName(area, dos_name, name); code != 0) return code;
  if (!name.Exists) return DosFileNotFound;
  struct stat info;
  int fd = DosOpenAt(name, flags | O_NONBLOCK | O_NOCTTY, info);
  if (fd < 0) {
    if (errno == ELOOP) return DosFileNotFound;
    return DosErrorOf(errno, writing ? Side::Write : Side::Read);
  }
  if (!S_ISREG(info.st_mode) || (writing && ReadOnly(info.st_mode))) {
    close(fd);
    return RefusedFor(info.st_mode, info.st_uid);
  }
  // O_NONBLOCK stays: it means nothing for a regular file.
  last_opened.Fd = fd;
  last_opened.Info = info;
  handle = fd;
  return 0;
}

// The host name of a DOS name whose last part is taken exactly as written: the directory is
// looked up as usual, but no other entry of it can stand in for the name.
int ExactName(DosArea* area, const std::string& dos_name, HostName& name) {
  if (int code = DosResolveExact(area, dos_name, name); code != 0) return code;
  if (name.Leaf.empty()) return DosPathNotFound;
  return 0;
}

// The bits of a work file while it is written: no one but its maker can open it, so no one
// else can hold its lock.
constexpr mode_t kWorkFileMode = 0600;

// Whether what stands under the work name can be another run's work file at all: only the
// area's identity can have made a file of its own with these bits, and no one else can open
// it. Anything else is not worth waiting for, whoever holds a lock on it.
bool MayBeARunsWorkFile(const struct stat& there) {
  return S_ISREG(there.st_mode) && there.st_uid == FsCurrentUid() && there.st_nlink == 1 &&
         (there.st_mode & 07777) == kWorkFileMode;
}

// Whether another run holds the work file that stands under name, as it does while it
// rewrites the area. One that cannot be opened to tell is taken for one left behind.
bool WorkFileInUse(const HostName& name) {
  int fd = openat(name.DirFd, name.Leaf.c_str(),
                  O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);
  return held;
}

// Takes the area's lock on the work file just made as fd. Another run that met the file in
// the instant before may have taken it for one left behind and put its own in its place: the
// lock is ours only while the name still holds our file, whose status mine then is. False when
// another run has the area.
bool LockWorkFile(const HostName& name, int fd, struct stat& mine) {
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) return errno != EWOULDBLOCK && fstat(fd, &mine) == 0;
  struct stat there;
  if (fstat(fd, &mine) != 0 ||
      fstatat(name.DirFd, name.Leaf.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
      mine.st_ino != there.st_ino || mine.st_dev != there.st_dev) {
    return false;
  }
  return true;
}

// Closes the work file just made as fd, and removes it while its name still holds it.
void TakeBack(const HostName& name, int fd) {
  struct stat mine, there;
  if (fstat(fd, &mine) == 0 &&
      fstatat(name.DirFd, name.Leaf.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
      mine.st_ino == there.st_ino && mine.st_dev == there.st_dev &&
      unlinkat(name.DirFd, name.Leaf.c_str(), 0) == 0) {
    DosAreaNoted(name, nullptr);
  }
  close(fd);
}

int CreateExclusive(const HostName& name, mode_t mode) {
  return openat(name.DirFd, name.Leaf.c_str(),
                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
}

// Gives the file made as fd the owner, group, access ACL and bits (mode) of the model whose
// status is model. Owner and group first: a change of owner may clear bits that the mode then
// sets. Only root may give a file away; anyone else keeps it, with the group where it may. The
// ACL next, while the file has only its owner's bits, so that no entry of a default ACL it
// inherited ever counts; the mode after it adds owner write and leaves the ACL's mask as the
// model's, which its group bits show. What already holds (made is the file's status as it was
// made) is not set again. 0, or the errno of an ACL that could not be given: the file may then
// give others more than the model does.
int TakeModelsOwnerAndBits(int fd, const struct stat& made, const struct stat& model, mode_t mode,
                           const AccessAcl& acl) {
  bool known = model.st_uid == FsCurrentUid();
  if (!known || made.st_uid != model.st_uid || made.st_gid != model.st_gid) {
    if (fchown(fd, model.st_uid, model.st_gid) != 0)
      (void)!fchown(fd, static_cast<uid_t>(-1), model.st_gid);
    known = false;
  }
  bool acl_set = false;
  if (int error = AclGive(fd, acl, acl_set); error != 0) return error;
  if (acl_set) known = false;
  if (!known || (made.st_mode & 07777) != mode) (void)!fchmod(fd, mode);
  return 0;
}

// An area's work file, open and locked, which takes its model's owner, ACL and bits only when
// it is swapped in: until then it is one that only a run can have made. Several areas' work
// files wait for their swaps at once, by handle.
struct PendingWorkFile {
  struct stat Made;
  struct stat Model;
  mode_t Mode = 0;
  AccessAcl Acl;
};
std::map<int, PendingWorkFile> pending_work;

std::vector<std::string> command_args;

}  // namespace

static int HostOpenRead(DosArea* area, const std::string& name, DosHandle& handle) {
  return OpenRegular(area, name, O_RDONLY, false, handle);
}

namespace {

// A file that no one else can have made stand for another: a regular file of one name (no
// second name of a file someone else may write) that the runner owns.
bool RunnersOwnFile(const struct stat& info) {
  return S_ISREG(info.st_mode) && info.st_uid == FsRunnerUid() && info.st_nlink == 1;
}

int NotOwn() {
  failure_reason = " is not the runner's own file";
  return DosNotOwnFile;
}

}  // namespace

static int HostOpenOwn(const std::string& dos_name, DosHandle& handle) {
  handle = DosNoHandle;
  HostName name;
  if (int code = DosResolveName(nullptr, dos_name, name); code != 0) return code;
  if (name.Leaf.empty()) return DosPathNotFound;
  if (!DosIdentityToCreate(name)) return Refused(kNoOwnersRights);
  const char* leaf = name.Leaf.c_str();
  constexpr int kFlags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  // What holds the name is looked at before it is opened, and what opened is looked at again:
  // what takes the name or leaves it meanwhile is looked at anew, a few times at most.
  bool there = name.Exists;
  for (int tries = 0; tries < 3; ++tries) {
    int fd = -1;
    if (there) {
      struct stat info;
      if (fstatat(name.DirFd, leaf, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) return DosErrorOf(errno, Side::Write);
        there = false;
        continue;
      }
      if (!RunnersOwnFile(info)) return NotOwn();
      fd = openat(name.DirFd, leaf, kFlags);
      if (fd < 0 && errno != ENOENT && errno != ELOOP) return DosErrorOf(errno, Side::Write);
    } else {
      fd = openat(name.DirFd, leaf, kFlags | O_CREAT | O_EXCL, 0666);
      if (fd < 0 && errno != EEXIST) return DosErrorOf(errno, Side::Write);
    }
    if (fd < 0) {
      there = errno != ENOENT;
      continue;
    }
    // A file just made is the runner's, whatever its mode.
    bool made = !there;
    struct stat info;
    int code = 0;
    if (fstat(fd, &info) != 0) {
      code = DosErrorOf(errno, Side::Write);
    } else if (!RunnersOwnFile(info)) {
      code = NotOwn();
    } else if (!made && ReadOnly(info.st_mode)) {
      code = RefusedFor(info.st_mode, info.st_uid);
    }
    if (code != 0) {
      close(fd);
      return code;
    }
    handle = fd;
    return 0;
  }
  return NotOwn();
}

static int HostCreateNew(DosArea* area, const std::string& dos_name, DosHandle model,
                         DosHandle& handle) {
  handle = DosNoHandle;
  HostName name;
  if (int code = ExactName(area, dos_name, name); code != 0) return code;
  struct stat info;
  if (model != DosNoHandle && model == last_opened.Fd) {
    info = last_opened.Info;
  } else if (fstat(model, &info) != 0) {
    return DosErrorOf(errno, Side::Read);
  }
  mode_t mode = (info.st_mode & 0777) | S_IWUSR;
  // Made with the owner's bits alone: no one else can open it to take its lock first.
  mode_t first_mode = kWorkFileMode;
  if (!DosIdentityToCreate(name)) return Refused(kNoOwnersRights);
  // Mostly the name is free; else what holds it is looked at first.
  int fd = CreateExclusive(name, first_mode);
  if (fd < 0) {
    struct stat there;
    if (fstatat(name.DirFd, name.Leaf.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0) {
      // A work file left by an earlier run, or a link: the name goes, never what it points at.
      if (S_ISDIR(there.st_mode) || !(S_ISREG(there.st_mode) || S_ISLNK(there.st_mode)) ||
          (S_ISREG(there.st_mode) && ReadOnly(there.st_mode))) {
        return RefusedFor(there.st_mode, there.st_uid);
      }
      if (area != nullptr && MayBeARunsWorkFile(there) && WorkFileInUse(name))
        return DosLockViolation;
      // Gone meanwhile (another run swapped it in): the name is free all the same.
      if (unlinkat(name.DirFd, name.Leaf.c_str(), 0) != 0 && errno != ENOENT) {
        if (errno == EPERM || errno == EACCES) return Refused(" may not be removed");
        return DosErrorOf(errno, Side::Write);
      }
      DosAreaNoted(name, nullptr);
    }
    fd = CreateExclusive(name, first_mode);
    // Something that took the name since it was cleared is not ours to write through.
    if (fd < 0) {
      if (errno == EEXIST || errno == ELOOP)
        return Refused(" was taken by another while it was made");
      return DosErrorOf(errno, Side::Write);
    }
  }
  // The area's lock, held while the work file is open: another run that meets the work file
  // while the area is rewritten waits, and one that meets a work file nobody holds replaces it.
  // A file system without locks keeps no two runs apart, which is no reason to stop.
  struct stat made;
  if (area != nullptr ? !LockWorkFile(name, fd, made) : fstat(fd, &made) != 0) {
    close(fd);
    return area != nullptr ? DosLockViolation : DosErrorOf(errno, Side::Write);
  }
  if (area != nullptr) DosAreaNoted(name, &made);
  // The listing's ACL is read while the listing is open; a failure leaves no work file.
  AccessAcl acl;
  int error = AclRead(model, acl);
  if (error == 0 && area == nullptr) error = TakeModelsOwnerAndBits(fd, made, info, mode, acl);
  if (error != 0) {
    TakeBack(name, fd);
    return DosErrorOf(error, Side::Write);
  }
  handle = fd;
  if (area != nullptr) {
    PendingWorkFile& work = pending_work[fd];
    work.Made = made;
    work.Model = info;
    work.Mode = mode;
    work.Acl = std::move(acl);
  }
  return 0;
}

static int HostRead(DosHandle handle, char* buffer, std::size_t size, std::size_t& got) {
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

static int HostWrite(DosHandle handle, const char* data, std::size_t size) {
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

static int HostFileSize(DosHandle handle, std::int64_t& size) {
  struct stat info;
  if (fstat(handle, &info) != 0) return DosErrorOf(errno, Side::Read);
  size = info.st_size;
  return 0;
}

static int HostSeek(DosHandle handle, std::int64_t offset) {
  if (lseek(handle, offset, SEEK_SET) < 0) return DosErrorOf(errno, Side::Read);
  return 0;
}

static int HostTruncate(DosHandle handle, std::int64_t size) {
  if (ftruncate(handle, size) != 0) return DosErrorOf(errno, Side::Write);
  return 0;
}

static int HostSync(DosHandle handle) {
  if (fdatasync(handle) != 0 && errno != EINVAL && errno != EROFS) {
    return DosErrorOf(errno, Side::Write);
  }
  return 0;
}

namespace {

// Only where data written is known to reach the disk by a sync of the whole file system; a
// network or user-space file system may pass such a call by.
bool SyncsWholeFileSystem(int fd) {
  constexpr long kKnown[] = {
      0xEF53,      // ext2, ext3, ext4
      0x58465342,  // xfs
      0x9123683E,  // btrfs
      0xF2F52010,  // f2fs
      0x01021994,  // tmpfs, which keeps nothing on a disk
  };
  struct statfs info;
  if (fstatfs(fd, &info) != 0) return false;
  for (long known : kKnown) {
    if (static_cast<long>(info.f_type) == known) return true;
  }
  return false;
}

}  // namespace

static int HostStartWriteback(DosHandle handle) {
  // Only a hint: a file system that cannot take it is synced all the same later.
  if (sync_file_range(handle, 0, 0, SYNC_FILE_RANGE_WRITE) != 0 && errno != EINVAL &&
      errno != ESPIPE && errno != ENOSYS) {
    return DosErrorOf(errno, Side::Write);
  }
  return 0;
}

static int HostSyncFileSystem(DosHandle handle) {
  if (!SyncsWholeFileSystem(handle)) return DosInvalidFunction;
  if (syncfs(handle) != 0 && errno != EROFS) return DosErrorOf(errno, Side::Write);
  return 0;
}

static int HostClose(DosHandle handle) {
  if (handle == last_opened.Fd) last_opened.Fd = -1;
  pending_work.erase(handle);
  if (close(handle) != 0 && errno != EINTR) return DosErrorOf(errno, Side::Write);
  return 0;
}

static int HostDelete(DosArea* area, const std::string& dos_name) {
  HostName name;
  if (int code = DosResolveName(area, dos_name, name); code != 0) return code;
  if (!name.Exists) return DosFileNotFound;
  if (!S_ISLNK(name.Mode) && (!S_ISREG(name.Mode) || ReadOnly(name.Mode)))
    return RefusedFor(name.Mode, name.Uid);
  if (unlinkat(name.DirFd, name.Leaf.c_str(), 0) != 0) return DosErrorOf(errno, Side::Write);
  DosAreaNoted(name, nullptr);
  return 0;
}

namespace {

// For a rename or a link: the existing file from, and its new name to, which takes from's
// letter case. As under DOS, a new name never replaces a file. With exact, to's last part is
// the name the case rule gives it, and an entry that differs from it only in case is another
// file; otherwise any entry of that name, whatever its case, refuses it (5).
int NewNameFor(DosArea* area, const std::string& dos_from, const std::string& dos_to, bool exact,
               HostName& from, HostName& to) {
  if (int code = DosResolveName(area, dos_from, from); code != 0) return code;
  if (!from.Exists) return DosFileNotFound;
  if (int code = exact ? ExactName(area, dos_to, to) : DosResolveName(area, dos_to, to); code != 0)
    return code;
  if (to.Exists) {
    failure_on_new_name = true;
    return Refused(kThereAlready);
  }
  to.Leaf = CaseLike(from.Leaf, to.Leaf);
  // Both names resolved: the identity is the one of the directory they share.
  if (!DosIdentityFor(from)) return Refused(kNoOwnersRights);
  return 0;
}

// The refusal of a new name that an entry took: what stands there, as the sysop must see it.
int InTheWay(const HostName& to) {
  failure_on_new_name = true;
  struct stat there;
  if (fstatat(to.DirFd, to.Leaf.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0)
    return Refused(kThereAlready);
  if (S_ISREG(there.st_mode) && !ReadOnly(there.st_mode)) {
    failure_owned = true;
    failure_owner = there.st_uid;
    return Refused(kThereAlready);
  }
  return RefusedFor(there.st_mode, there.st_uid);
}

}  // namespace

static int HostRename(DosArea* area, const std::string& dos_from, const std::string& dos_to) {
  HostName from;
  HostName to;
  if (int code = NewNameFor(area, dos_from, dos_to, false, from, to); code != 0) return code;
  const char* from_leaf = from.Leaf.c_str();
  const char* to_leaf = to.Leaf.c_str();
  if (renameat2(from.DirFd, from_leaf, to.DirFd, to_leaf, RENAME_NOREPLACE) != 0) {
    if (errno == EEXIST) return InTheWay(to);
    if (errno != EINVAL && errno != ENOSYS) return DosErrorOf(errno, Side::Write);
    if (renameat(from.DirFd, from_leaf, to.DirFd, to_leaf) != 0)
      return DosErrorOf(errno, Side::Write);
  }
  DosAreaNamed(from, to, false);
  return 0;
}

static int HostLink(DosArea* area, const std::string& dos_from, const std::string& dos_to) {
  HostName from;
  HostName to;
  // linkat never replaces a file, so the exact name needs no look beforehand.
  if (int code = NewNameFor(area, dos_from, dos_to, true, from, to); code != 0) return code;
  // The link itself, not what it may point at, gets the second name.
  if (linkat(from.DirFd, from.Leaf.c_str(), to.DirFd, to.Leaf.c_str(), 0) != 0) {
    if (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS || errno == EMLINK) {
      return DosInvalidFunction;
    }
    if (errno == EEXIST) return InTheWay(to);
    return DosErrorOf(errno, Side::Write);
  }
  DosAreaNamed(from, to, true);
  return 0;
}

static int HostReplace(DosArea* area, const std::string& dos_from, const std::string& dos_to) {
  HostName from;
  HostName to;
  if (int code = ExactName(area, dos_from, from); code != 0) return code;
  if (int code = ExactName(area, dos_to, to); code != 0) return code;
  if (!DosIdentityFor(from)) return Refused(kNoOwnersRights);
  // An area's work file, still the one under the name: its model's owner and bits now.
  struct stat there;
  if (!pending_work.empty() &&
      fstatat(from.DirFd, from.Leaf.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0) {
    for (auto it = pending_work.begin(); it != pending_work.end(); ++it) {
      const PendingWorkFile& work = it->second;
      if (work.Made.st_ino != there.st_ino || work.Made.st_dev != there.st_dev) continue;
      int error = TakeModelsOwnerAndBits(it->first, work.Made, work.Model, work.Mode, work.Acl);
      pending_work.erase(it);
      if (error != 0) return DosErrorOf(error, Side::Write);
      break;
    }
  }
  if (renameat(from.DirFd, from.Leaf.c_str(), to.DirFd, to.Leaf.c_str()) != 0)
    return DosErrorOf(errno, Side::Write);
  DosAreaNamed(from, to, false);
  return 0;
}

static int HostSyncDir(DosArea& area) {
  HostName name;
  if (int code = DosResolveExact(&area, "", name); code != 0) return code;
  // A sync reads and writes nothing of the directory: the runner's rights open it, so that an
  // owner who took away their own read right does not stop it.
  FsAsRunner();
  int fd = openat(name.DirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return DosErrorOf(errno, Side::Write);
  int code = 0;
  if (fsync(fd) != 0 && errno != EINVAL && errno != EROFS) code = DosErrorOf(errno, Side::Write);
  close(fd);
  return code;
}

namespace {

// The DOS names of the files open, for the report of a failure on one of them.
std::unordered_map<int, std::string> open_names;

struct Failure {
  std::string Name;
  int Code = 0;
  int Errno = 0;
  const char* Reason = nullptr;
  std::string Owner;  // of the entry in the way, where it is not the area's owner
};
Failure last_failure;

// Keeps what the host said of a failed call on name, in a directory that dir_owner owns;
// passes the code on.
int Recorded(int code, const std::string& name, uid_t dir_owner = FsRunnerUid()) {
  if (code != 0) {
    std::string owner;
    if (failure_owned && failure_owner != dir_owner) owner = FsUserName(failure_owner);
    last_failure = {name, code, failure_errno, failure_reason, owner};
  }
  failure_errno = 0;
  failure_reason = nullptr;
  failure_owned = false;
  failure_on_new_name = false;
  return code;
}

int RecordedOn(int code, DosHandle handle) {
  auto it = open_names.find(handle);
  return Recorded(code, it == open_names.end() ? std::string() : it->second);
}

int Opened(int code, const std::string& name, const DosHandle& handle,
           uid_t dir_owner = FsRunnerUid()) {
  if (code == 0) open_names[handle] = name;
  return Recorded(code, name, dir_owner);
}

}  // namespace

int DosOpenRead(const std::string& name, DosHandle& handle) {
  return Opened(HostOpenRead(nullptr, name, handle), name, handle);
}
int DosAreaOpenRead(DosArea& area, const std::string& leaf, DosHandle& handle) {
  return Opened(HostOpenRead(&area, leaf, handle), area.Dir + leaf, handle, area.Owner);
}
int DosOpenOwn(const std::string& name, DosHandle& handle) {
  return Opened(HostOpenOwn(name, handle), name, handle);
}
int DosCreateNew(const std::string& name, DosHandle model, DosHandle& handle) {
  return Opened(HostCreateNew(nullptr, name, model, handle), name, handle);
}
int DosAreaCreateNew(DosArea& area, const std::string& leaf, DosHandle model, DosHandle& handle) {
  return Opened(HostCreateNew(&area, leaf, model, handle), area.Dir + leaf, handle, area.Owner);
}
int DosRead(DosHandle handle, char* buffer, std::size_t size, std::size_t& got) {
  return RecordedOn(HostRead(handle, buffer, size, got), handle);
}
int DosWrite(DosHandle handle, const char* data, std::size_t size) {
  return RecordedOn(HostWrite(handle, data, size), handle);
}
int DosFileSize(DosHandle handle, std::int64_t& size) {
  return RecordedOn(HostFileSize(handle, size), handle);
}
int DosSeek(DosHandle handle, std::int64_t offset) {
  return RecordedOn(HostSeek(handle, offset), handle);
}
int DosTruncate(DosHandle handle, std::int64_t size) {
  return RecordedOn(HostTruncate(handle, size), handle);
}
int DosSync(DosHandle handle) {
  return RecordedOn(HostSync(handle), handle);
}
int DosStartWriteback(DosHandle handle) {
  return RecordedOn(HostStartWriteback(handle), handle);
}
int DosSyncFileSystem(DosHandle handle) {
  return RecordedOn(HostSyncFileSystem(handle), handle);
}
int DosClose(DosHandle handle) {
  int code = RecordedOn(HostClose(handle), handle);
  open_names.erase(handle);
  return code;
}
int DosAreaDelete(DosArea& area, const std::string& leaf) {
  return Recorded(HostDelete(&area, leaf), area.Dir + leaf, area.Owner);
}
// What stands in the way of a new name is the new name's failure; anything else the file's.
int DosAreaRename(DosArea& area, const std::string& from, const std::string& to) {
  int code = HostRename(&area, from, to);
  return Recorded(code, area.Dir + (failure_on_new_name ? to : from), area.Owner);
}
int DosAreaLink(DosArea& area, const std::string& from, const std::string& to) {
  int code = HostLink(&area, from, to);
  return Recorded(code, area.Dir + (failure_on_new_name ? to : from), area.Owner);
}
int DosAreaReplace(DosArea& area, const std::string& from, const std::string& to) {
  return Recorded(HostReplace(&area, from, to), area.Dir + from, area.Owner);
}
int DosAreaSyncDir(DosArea& area, const std::string& leaf) {
  return Recorded(HostSyncDir(area), area.Dir + leaf, area.Owner);
}

namespace {

DosFileStamp StampOf(const struct stat& info) {
  DosFileStamp stamp;
  stamp.Id = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
  stamp.Size = info.st_size;
  stamp.ModifiedNs =
      static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
  return stamp;
}

}  // namespace

static int HostStampAt(DosArea& area, const std::string& leaf, DosFileStamp& stamp) {
  HostName name;
  if (int code = DosResolveName(&area, leaf, name); code != 0) return code;
  if (!name.Exists) return DosFileNotFound;
  struct stat info;
  if (fstatat(name.DirFd, name.Leaf.c_str(), &info, 0) != 0) return DosErrorOf(errno, Side::Read);
  stamp = StampOf(info);
  return 0;
}

// The status of the open file handle: as it was opened, for the file last opened to read.
bool StatusOf(DosHandle handle, struct stat& info) {
  if (handle != DosNoHandle && handle == last_opened.Fd) {
    info = last_opened.Info;
    return true;
  }
  return fstat(handle, &info) == 0;
}

static int HostHasHoles(DosHandle handle, bool& holes) {
  holes = false;
  struct stat info;
  if (!StatusOf(handle, info)) return DosErrorOf(errno, Side::Read);
  // Asked every time: blocks kept past the end can add up to the size of a file with holes.
  // A file system that cannot tell holes says the first one is at the end.
  off_t hole = lseek(handle, 0, SEEK_HOLE);
  if (hole >= 0) holes = hole < info.st_size;
  if (lseek(handle, 0, SEEK_SET) < 0) return DosErrorOf(errno, Side::Read);
  return 0;
}

int DosStampOf(DosHandle handle, DosFileStamp& stamp) {
  struct stat info;
  if (!StatusOf(handle, info)) return RecordedOn(DosErrorOf(errno, Side::Read), handle);
  stamp = StampOf(info);
  return 0;
}
int DosAreaStampAt(DosArea& area, const std::string& leaf, DosFileStamp& stamp) {
  return Recorded(HostStampAt(area, leaf, stamp), area.Dir + leaf, area.Owner);
}
int DosHasHoles(DosHandle handle, bool& holes) {
  return RecordedOn(HostHasHoles(handle, holes), handle);
}

bool DosIsTerminal(DosHandle handle) {
  return isatty(handle) == 1;
}

void DosWait(int milliseconds) {
  struct timespec wait = {milliseconds / 1000, (milliseconds % 1000) * 1'000'000L};
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

std::string DosLastFailure() {
  const Failure& failure = last_failure;
  if (failure.Code == 0 || failure.Name.empty()) return std::string();
  if (failure.Reason != nullptr)
    return failure.Name + failure.Reason +
           (failure.Owner.empty() ? "" : " owned by " + failure.Owner);
  if (failure.Errno != 0) return failure.Name + ": " + std::strerror(failure.Errno);
  return failure.Name + (failure.Code == DosFileNotFound ? " is not there" : " cannot be found");
}

std::string DosLastCause() {
  const Failure& failure = last_failure;
  if (failure.Code == 0 || failure.Reason != nullptr || failure.Errno == 0) return std::string();
  return std::strerror(failure.Errno);
}

void DosForgetFailure() {
  last_failure = Failure();
}

namespace {}  // namespace

int DosAreaNameOnDisk(DosArea& area, const std::string& leaf, std::string& on_disk) {
  HostName name;
  if (int code = DosResolveName(&area, leaf, name); code != 0) return code;
  if (!name.Exists) return DosFileNotFound;
  on_disk = name.Leaf;
  return 0;
}

DosEntry DosAreaEntryOf(DosArea& area, const std::string& leaf) {
  HostName name;
  if (DosResolveName(&area, leaf, name) != 0 || !name.Exists) return DosEntry::None;
  if (S_ISLNK(name.Mode)) return DosEntry::Link;
  // Another name of a file that is not the area owner's is never opened, only taken away.
  if (S_ISREG(name.Mode) && name.Links > 1 && name.Uid != area.Owner) return DosEntry::Link;
  if (S_ISDIR(name.Mode)) return DosEntry::Directory;
  if (!S_ISREG(name.Mode)) return DosEntry::Other;
  return ReadOnly(name.Mode) ? DosEntry::ReadOnlyFile : DosEntry::File;
}

DosEntry DosAreaEntryExact(DosArea& area, const std::string& leaf) {
  struct stat info;
  if (fstatat(area.Handle, leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return DosEntry::None;
  if (S_ISLNK(info.st_mode)) return DosEntry::Link;
  if (S_ISDIR(info.st_mode)) return DosEntry::Directory;
  if (!S_ISREG(info.st_mode)) return DosEntry::Other;
  return ReadOnly(info.st_mode) ? DosEntry::ReadOnlyFile : DosEntry::File;
}

// What stands under the exact leaf now: the work name, where something was in the way.
std::string DosStrangerOwnerOf(DosArea& area, const std::string& leaf) {
  struct stat entry;
  if (area.Handle < 0 || fstatat(area.Handle, leaf.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0 ||
      entry.st_uid == area.Owner) {
    return {};
  }
  return DosUserName(entry.st_uid);
}

bool DosAreaWorkFileInUse(DosArea& area, const std::string& leaf) {
  HostName name;
  struct stat info;
  return ExactName(&area, leaf, name) == 0 &&
         fstatat(name.DirFd, name.Leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(info.st_mode) && WorkFileInUse(name);
}

int DosAreaHostPath(DosArea& area, const std::string& leaf, std::string& path) {
  HostName name;
  if (int code = DosResolveName(&area, leaf, name); code != 0) return code;
  if (!name.Exists) return DosFileNotFound;
  // The directory as the kernel names it: its real parts, wherever a link led.
  char here[PATH_MAX];
  if (getcwd(here, sizeof here) == nullptr) return DosErrorOf(errno, Side::Read);
  std::string cwd = here;
  std::string dir = cwd;
  if (name.DirFd != AT_FDCWD) {
    char text[PATH_MAX];
    std::string link = "/proc/self/fd/" + std::to_string(name.DirFd);
    ssize_t size = readlink(link.c_str(), text, sizeof text - 1);
    if (size <= 0) return DosErrorOf(errno, Side::Read);
    dir.assign(text, static_cast<std::size_t>(size));
  }
  path = dir == "/" ? "/" + name.Leaf : dir + "/" + name.Leaf;
  std::string below = cwd == "/" ? cwd : cwd + "/";
  if (path.compare(0, below.size(), below) == 0) path.erase(0, below.size());
  return 0;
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
int locked_file_fd = -1;

// Takes the lock on fd; 33 while another process holds it, the host's code where the file
// system keeps no locks.
int LockOpenFile(int fd, Side side) {
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return DosLockViolation;
    if (errno != EINTR) return DosErrorOf(errno, side);
  }
  return 0;
}

int HostLockRun(const std::string& dos_name) {
  HostName name;
  if (int code = DosResolveExact(nullptr, dos_name, name); code != 0) return code;
  if (lock_fd < 0) {
    if (!DosIdentityToCreate(name)) return Refused(kNoOwnersRights);
    lock_fd = OpenLockFile(name);
    if (lock_fd < 0) return DosErrorOf(errno, Side::Write);
  }
  return LockOpenFile(lock_fd, Side::Write);
}

int HostLockRunOn(const std::string& dos_name) {
  if (locked_file_fd < 0) {
    DosHandle handle = DosNoHandle;
    if (int code = HostOpenRead(nullptr, dos_name, handle); code != 0) return code;
    locked_file_fd = handle;
  }
  return LockOpenFile(locked_file_fd, Side::Read);
}

}  // namespace

int DosLockRun(const std::string& name) {
  return Recorded(HostLockRun(name), name);
}

int DosLockRunOn(const std::string& name) {
  return Recorded(HostLockRunOn(name), name);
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
