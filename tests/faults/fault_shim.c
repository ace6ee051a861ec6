// Preloaded into the program by the fault-injection tests. It sees every file operation on
// a path below FAULT_ROOT (and on the descriptors and directory streams opened there, paths
// relative to such a descriptor included), logs each one to FAULT_LOG as "N op path", and can
// make operation FAULT_AT fail with errno FAULT_ERRNO, or kill the process just before it when
// FAULT_KILL is set.
// FAULT_NO_LINK set: every link below the root fails with EPERM, as on a file system without
// hard links (after it was counted, so that it can still be faulted or killed).
// FAULT_POWER_LOG names a second log for the power-cut model, in inode numbers: "C ino" when a
// file opened for writing is empty after its open (created or emptied), "S ino size" after a
// sync of it, "T ino size" after a truncation. A sync of a whole file system (syncfs) syncs
// every file the run created or emptied (the tests' trees lie on one file system): an "S" line
// for each. All its own calls go to
// the real functions.
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#define MAX_FDS 1024
#define MAX_DIRS 64
#define MAX_MADE 256

static char root[4096];
static size_t root_len;
static int log_fd = -1;
static long fault_at;
static int fault_errno;
static int fault_kill;
static int no_link;
static int power_fd = -1;
static int trace_fd = -1;
static long op_count;

static char* fd_path[MAX_FDS];
// The files the run created or emptied, for a syncfs: a path-only handle of each, which holds
// no lock and keeps the file's size at hand wherever it was renamed.
static int made_fd[MAX_MADE];
static int made_count;
static DIR* dir_stream[MAX_DIRS];
static char* dir_path[MAX_DIRS];

// The next definition of a wrapped function, found once.
#define REAL(name)                      \
  static __typeof__(name)* real_##name; \
  if (!real_##name) real_##name = (__typeof__(name)*)dlsym(RTLD_NEXT, #name)

__attribute__((constructor)) static void ShimInit(void) {
  const char* value = getenv("FAULT_ROOT");
  if (value && strlen(value) < sizeof root - 1) {
    strcpy(root, value);
    root_len = strlen(root);
  }
  value = getenv("FAULT_LOG");
  // The raw call: the wrappers must not see the shim's own log.
  if (value)
    log_fd =
        (int)syscall(SYS_openat, AT_FDCWD, value, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  value = getenv("FAULT_AT");
  if (value) fault_at = atol(value);
  value = getenv("FAULT_ERRNO");
  if (value) fault_errno = atoi(value);
  value = getenv("FAULT_KILL");
  fault_kill = value && *value;
  value = getenv("FAULT_NO_LINK");
  no_link = value && *value;
  value = getenv("FAULT_POWER_LOG");
  if (value)
    power_fd =
        (int)syscall(SYS_openat, AT_FDCWD, value, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  value = getenv("FAULT_TRACE");
  if (value)
    trace_fd =
        (int)syscall(SYS_openat, AT_FDCWD, value, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

// True when path (relative to the working directory or absolute) lies below the root.
static int BelowRoot(const char* path) {
  if (!root_len || !path) return 0;
  char full[8192];
  if (path[0] == '/') {
    snprintf(full, sizeof full, "%s", path);
  } else {
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return 0;
    snprintf(full, sizeof full, "%s/%s", cwd, path);
  }
  return strncmp(full, root, root_len) == 0 && (full[root_len] == '/' || full[root_len] == 0);
}

static const char* FdPath(int fd) {
  return fd >= 0 && fd < MAX_FDS ? fd_path[fd] : NULL;
}

static void Track(int fd, const char* path) {
  if (fd < 0 || fd >= MAX_FDS) return;
  free(fd_path[fd]);
  fd_path[fd] = path ? strdup(path) : NULL;
}

// The path to log for path taken relative to dirfd, when it lies below the root (a path
// relative to a descriptor opened there is joined to that descriptor's path); else NULL.
static const char* AtPath(int dirfd, const char* path, char* buffer, size_t size) {
  if (!path) return NULL;
  if (dirfd == AT_FDCWD || path[0] == '/') return BelowRoot(path) ? path : NULL;
  const char* dir = FdPath(dirfd);
  if (!dir) return NULL;
  if (path[0] == 0) return dir;
  snprintf(buffer, size, "%s/%s", dir, path);
  return buffer;
}

// One line of the power-cut log about the file open as fd, its size from the real fstat.
static void PowerLine(char kind, int fd) {
  if (power_fd < 0) return;
  struct stat info;
  if (syscall(SYS_fstat, fd, &info) != 0) return;
  char line[100];
  int n = kind == 'C' ? snprintf(line, sizeof line, "C %llu\n", (unsigned long long)info.st_ino)
                      : snprintf(line, sizeof line, "%c %llu %lld\n", kind,
                                 (unsigned long long)info.st_ino, (long long)info.st_size);
  if (n > 0) (void)!syscall(SYS_write, power_fd, line, (size_t)n);
}

// FAULT_TRACE names a third log, for the crash-state explorer: every call below the root that
// changes what a crash may leave, once it succeeded, in inode numbers, a name escaped as %XX
// where it has a byte up to a blank, a '%' or a byte from 0x7F:
//   create DIR NAME INO MODE       an open that made NAME, its mode bits in octal
//   trunc INO SIZE                 a truncation, or an open that emptied a file
//   write INO OFFSET HEXBYTES      what a write put where
//   fdatasync INO, fsync INO       a sync of a file
//   fsyncdir DIR                   a sync of a directory
//   syncfs, sync_file_range INO    a sync of the whole file system; a range written out,
//                                  which makes nothing durable
//   link DIR NAME DIR2 NAME2 INO, rename DIR NAME DIR2 NAME2 INO, unlink DIR NAME INO
//   chmod INO MODE (octal), chown INO UID GID

// One line of the trace, written whole by one raw call.
static void TraceLine(const char* format, ...) {
  if (trace_fd < 0) return;
  char line[16384];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (n > (int)sizeof line - 1) n = (int)sizeof line - 1;
  if (n > 0) (void)!syscall(SYS_write, trace_fd, line, (size_t)n);
}

// What the real fstatat says of path relative to dirfd (dirfd itself when path is empty),
// not following a link; 0 when there is nothing there.
static int StatAt(int dirfd, const char* path, struct stat* info) {
  int flags = AT_SYMLINK_NOFOLLOW | (path[0] == 0 ? AT_EMPTY_PATH : 0);
  return syscall(SYS_newfstatat, dirfd, path, info, flags) == 0;
}

static unsigned long long InoAt(int dirfd, const char* path) {
  struct stat info;
  return StatAt(dirfd, path, &info) ? (unsigned long long)info.st_ino : 0;
}

static unsigned long long InoOf(int fd) {
  struct stat info;
  return syscall(SYS_fstat, fd, &info) == 0 ? (unsigned long long)info.st_ino : 0;
}

// "DIR NAME" for path relative to dirfd: the inode of the directory that holds its last part,
// and that part escaped.
static void NameAt(int dirfd, const char* path, char* out, size_t size) {
  const char* slash = strrchr(path, '/');
  const char* leaf = slash ? slash + 1 : path;
  char parent[8192];
  if (!slash) {
    parent[0] = 0;
  } else if (slash == path) {
    strcpy(parent, "/");
  } else {
    snprintf(parent, sizeof parent, "%.*s", (int)(slash - path), path);
  }
  int n = snprintf(out, size, "%llu ", InoAt(dirfd, parent));
  for (const unsigned char* at = (const unsigned char*)leaf; *at && n + 4 < (int)size; ++at) {
    if (*at <= ' ' || *at == '%' || *at >= 0x7F) {
      n += snprintf(out + n, size - (size_t)n, "%%%02X", *at);
    } else {
      out[n++] = (char)*at;
    }
  }
  out[n] = 0;
}

// The sync of fd that succeeded: of a directory or of a file's data (and, with all, the rest).
static void TraceSync(int fd, int all) {
  struct stat info;
  if (trace_fd < 0 || syscall(SYS_fstat, fd, &info) != 0) return;
  if (S_ISDIR(info.st_mode)) {
    TraceLine("fsyncdir %llu\n", (unsigned long long)info.st_ino);
  } else {
    TraceLine("%s %llu\n", all ? "fsync" : "fdatasync", (unsigned long long)info.st_ino);
  }
}

// A change of names that succeeded: op, the name (and the second name), the inode named.
static void TraceNames(const char* op, int dirfd, const char* path, int dirfd2, const char* path2,
                       unsigned long long ino) {
  if (trace_fd < 0) return;
  char first[8300];
  char second[8300] = "";
  NameAt(dirfd, path, first, sizeof first);
  if (path2) {
    second[0] = ' ';
    NameAt(dirfd2, path2, second + 1, sizeof second - 1);
  }
  TraceLine("%s %s%s %llu\n", op, first, second, ino);
}

// Counts and logs one operation; nonzero when it is to fail (errno is then set).
static int Operation(const char* op, const char* path) {
  ++op_count;
  if (log_fd >= 0) {
    char line[8300];
    int n = snprintf(line, sizeof line, "%ld %s %s\n", op_count, op, path ? path : "?");
    if (n > (int)sizeof line - 1) n = (int)sizeof line - 1;
    if (n > 0) (void)!syscall(SYS_write, log_fd, line, (size_t)n);
  }
  if (op_count != fault_at) return 0;
  if (fault_kill) kill(getpid(), SIGKILL);
  errno = fault_errno;
  return 1;
}

// Keeps a path-only handle of the file open as fd, for a later syncfs.
static void NoteMade(int fd) {
  if (power_fd < 0 || made_count == MAX_MADE) return;
  char self[64];
  snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  int held = (int)syscall(SYS_openat, AT_FDCWD, self, O_PATH | O_CLOEXEC);
  if (held >= 0) made_fd[made_count++] = held;
}

static int OpenCommon(int dirfd, const char* path, int flags, mode_t mode, const char* op) {
  REAL(openat);
  char buffer[8192];
  const char* where = AtPath(dirfd, path, buffer, sizeof buffer);
  if (where && Operation(op, where)) return -1;
  // Whether the open makes the name or empties a file, for the trace.
  struct stat before;
  int existed = where && trace_fd >= 0 && StatAt(dirfd, path, &before);
  int fd = real_openat(dirfd, path, flags, mode);
  if (where && fd >= 0) {
    Track(fd, where);
    struct stat made;
    if (trace_fd >= 0 && (flags & O_CREAT) && !existed && syscall(SYS_fstat, fd, &made) == 0) {
      char name[8300];
      NameAt(dirfd, path, name, sizeof name);
      TraceLine("create %s %llu %o\n", name, (unsigned long long)made.st_ino,
                (unsigned)(made.st_mode & 07777));
    } else if (existed && (flags & O_TRUNC) && (flags & O_ACCMODE) != O_RDONLY &&
               S_ISREG(before.st_mode) && before.st_size > 0) {
      TraceLine("trunc %llu 0\n", InoOf(fd));
    }
    if ((flags & O_ACCMODE) != O_RDONLY) {
      struct stat info;
      if (syscall(SYS_fstat, fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0) {
        PowerLine('C', fd);
        NoteMade(fd);
      }
    }
  }
  return fd;
}

static mode_t ModeOf(int flags, va_list args) {
  return (flags & (O_CREAT | O_TMPFILE)) ? (mode_t)va_arg(args, int) : 0;
}

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = ModeOf(flags, args);
  va_end(args);
  return OpenCommon(AT_FDCWD, path, flags, mode, "open");
}
int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = ModeOf(flags, args);
  va_end(args);
  return OpenCommon(AT_FDCWD, path, flags, mode, "open");
}
int openat(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = ModeOf(flags, args);
  va_end(args);
  return OpenCommon(dirfd, path, flags, mode, "open");
}
int openat64(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = ModeOf(flags, args);
  va_end(args);
  return OpenCommon(dirfd, path, flags, mode, "open");
}
int __open_2(const char* path, int flags) {
  return OpenCommon(AT_FDCWD, path, flags, 0, "open");
}
int __open64_2(const char* path, int flags) {
  return OpenCommon(AT_FDCWD, path, flags, 0, "open");
}
int creat(const char* path, mode_t mode) {
  return OpenCommon(AT_FDCWD, path, O_WRONLY | O_CREAT | O_TRUNC, mode, "open");
}

ssize_t read(int fd, void* buffer, size_t size) {
  REAL(read);
  const char* path = FdPath(fd);
  if (path && Operation("read", path)) return -1;
  return real_read(fd, buffer, size);
}

ssize_t write(int fd, const void* data, size_t size) {
  REAL(write);
  const char* path = FdPath(fd);
  if (path && Operation("write", path)) return -1;
  ssize_t written = real_write(fd, data, size);
  if (path && trace_fd >= 0 && written > 0) {
    // One line, the bytes in hex: the explorer's listings are small.
    long long end = (long long)syscall(SYS_lseek, fd, 0, SEEK_CUR);
    size_t room = 64 + 2 * (size_t)written;
    char* line = malloc(room);
    if (line) {
      int n = snprintf(line, room, "write %llu %lld ", InoOf(fd), end - (long long)written);
      for (ssize_t i = 0; i < written; ++i) {
        n += snprintf(line + n, room - (size_t)n, "%02x", ((const unsigned char*)data)[i]);
      }
      line[n++] = '\n';
      (void)!syscall(SYS_write, trace_fd, line, (size_t)n);
      free(line);
    }
  }
  return written;
}

// A failing close still releases the descriptor, as the kernel's does.
int close(int fd) {
  REAL(close);
  const char* path = FdPath(fd);
  int failed = path && Operation("close", path);
  int saved = errno;
  Track(fd, NULL);
  int result = real_close(fd);
  if (failed) {
    errno = saved;
    return -1;
  }
  return result;
}

int fsync(int fd) {
  REAL(fsync);
  const char* path = FdPath(fd);
  if (path && Operation("fsync", path)) return -1;
  int result = real_fsync(fd);
  if (path && result == 0) {
    PowerLine('S', fd);
    TraceSync(fd, 1);
  }
  return result;
}

int fdatasync(int fd) {
  REAL(fdatasync);
  const char* path = FdPath(fd);
  if (path && Operation("fsync", path)) return -1;
  int result = real_fdatasync(fd);
  if (path && result == 0) {
    PowerLine('S', fd);
    TraceSync(fd, 0);
  }
  return result;
}

// Only starts writeback: nothing is durable after it.
int sync_file_range(int fd, off64_t offset, off64_t size, unsigned int flags) {
  REAL(sync_file_range);
  const char* path = FdPath(fd);
  if (path && Operation("sync_file_range", path)) return -1;
  int result = real_sync_file_range(fd, offset, size, flags);
  if (path && result == 0) TraceLine("sync_file_range %llu\n", InoOf(fd));
  return result;
}

int syncfs(int fd) {
  REAL(syncfs);
  const char* path = FdPath(fd);
  if (path && Operation("syncfs", path)) return -1;
  int result = real_syncfs(fd);
  if (path && result == 0) {
    for (int i = 0; i < made_count; ++i) PowerLine('S', made_fd[i]);
    TraceLine("syncfs\n");
  }
  return result;
}

int ftruncate(int fd, off_t size) {
  REAL(ftruncate);
  const char* path = FdPath(fd);
  if (path && Operation("ftruncate", path)) return -1;
  int result = real_ftruncate(fd, size);
  if (path && result == 0) {
    PowerLine('T', fd);
    TraceLine("trunc %llu %lld\n", InoOf(fd), (long long)size);
  }
  return result;
}

int fchown(int fd, uid_t owner, gid_t group) {
  REAL(fchown);
  const char* path = FdPath(fd);
  if (path && Operation("chown", path)) return -1;
  int result = real_fchown(fd, owner, group);
  if (path && result == 0) TraceLine("chown %llu %d %d\n", InoOf(fd), (int)owner, (int)group);
  return result;
}

int fchownat(int dirfd, const char* path, uid_t owner, gid_t group, int flags) {
  REAL(fchownat);
  char buffer[8192];
  const char* where = AtPath(dirfd, path, buffer, sizeof buffer);
  if (where && Operation("chown", where)) return -1;
  int result = real_fchownat(dirfd, path, owner, group, flags);
  if (where && result == 0)
    TraceLine("chown %llu %d %d\n", InoAt(dirfd, path), (int)owner, (int)group);
  return result;
}

int chown(const char* path, uid_t owner, gid_t group) {
  REAL(chown);
  if (BelowRoot(path) && Operation("chown", path)) return -1;
  int result = real_chown(path, owner, group);
  if (BelowRoot(path) && result == 0)
    TraceLine("chown %llu %d %d\n", InoAt(AT_FDCWD, path), (int)owner, (int)group);
  return result;
}

int lchown(const char* path, uid_t owner, gid_t group) {
  REAL(lchown);
  if (BelowRoot(path) && Operation("chown", path)) return -1;
  int result = real_lchown(path, owner, group);
  if (BelowRoot(path) && result == 0)
    TraceLine("chown %llu %d %d\n", InoAt(AT_FDCWD, path), (int)owner, (int)group);
  return result;
}

int fchmod(int fd, mode_t mode) {
  REAL(fchmod);
  const char* path = FdPath(fd);
  if (path && Operation("chmod", path)) return -1;
  int result = real_fchmod(fd, mode);
  if (path && result == 0) TraceLine("chmod %llu %o\n", InoOf(fd), (unsigned)mode);
  return result;
}

int fchmodat(int dirfd, const char* path, mode_t mode, int flags) {
  REAL(fchmodat);
  char buffer[8192];
  const char* where = AtPath(dirfd, path, buffer, sizeof buffer);
  if (where && Operation("chmod", where)) return -1;
  int result = real_fchmodat(dirfd, path, mode, flags);
  if (where && result == 0) TraceLine("chmod %llu %o\n", InoAt(dirfd, path), (unsigned)mode);
  return result;
}

int chmod(const char* path, mode_t mode) {
  REAL(chmod);
  if (BelowRoot(path) && Operation("chmod", path)) return -1;
  int result = real_chmod(path, mode);
  if (BelowRoot(path) && result == 0)
    TraceLine("chmod %llu %o\n", InoAt(AT_FDCWD, path), (unsigned)mode);
  return result;
}

int flock(int fd, int operation) {
  REAL(flock);
  const char* path = FdPath(fd);
  if (path && Operation("flock", path)) return -1;
  return real_flock(fd, operation);
}

// The new listing's ACL, copied from the listing's.
ssize_t fgetxattr(int fd, const char* name, void* value, size_t size) {
  REAL(fgetxattr);
  const char* path = FdPath(fd);
  if (path && Operation("xattr", path)) return -1;
  return real_fgetxattr(fd, name, value, size);
}

int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) {
  REAL(fsetxattr);
  const char* path = FdPath(fd);
  if (path && Operation("xattr", path)) return -1;
  return real_fsetxattr(fd, name, value, size, flags);
}

int fremovexattr(int fd, const char* name) {
  REAL(fremovexattr);
  const char* path = FdPath(fd);
  if (path && Operation("xattr", path)) return -1;
  return real_fremovexattr(fd, name);
}

int link(const char* from, const char* to) {
  REAL(link);
  if (BelowRoot(from) || BelowRoot(to)) {
    if (Operation("link", from)) return -1;
    if (no_link) {
      errno = EPERM;
      return -1;
    }
  }
  unsigned long long ino = trace_fd >= 0 ? InoAt(AT_FDCWD, from) : 0;
  int result = real_link(from, to);
  if (result == 0 && (BelowRoot(from) || BelowRoot(to)))
    TraceNames("link", AT_FDCWD, from, AT_FDCWD, to, ino);
  return result;
}

int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
  REAL(linkat);
  char from_buffer[8192];
  char to_buffer[8192];
  const char* from_path = AtPath(from_dir, from, from_buffer, sizeof from_buffer);
  const char* to_path = AtPath(to_dir, to, to_buffer, sizeof to_buffer);
  if (from_path || to_path) {
    if (Operation("link", from_path ? from_path : to_path)) return -1;
    if (no_link) {
      errno = EPERM;
      return -1;
    }
  }
  unsigned long long ino = trace_fd >= 0 ? InoAt(from_dir, from) : 0;
  int result = real_linkat(from_dir, from, to_dir, to, flags);
  if (result == 0 && (from_path || to_path)) TraceNames("link", from_dir, from, to_dir, to, ino);
  return result;
}

off_t lseek(int fd, off_t offset, int whence) {
  REAL(lseek);
  const char* path = FdPath(fd);
  if (path && Operation("lseek", path)) return -1;
  return real_lseek(fd, offset, whence);
}

int fcntl(int fd, int command, ...) {
  REAL(fcntl);
  va_list args;
  va_start(args, command);
  void* argument = va_arg(args, void*);
  va_end(args);
  const char* path = FdPath(fd);
  if (path && Operation("fcntl", path)) return -1;
  int result = real_fcntl(fd, command, argument);
  if (path && result >= 0 && (command == F_DUPFD || command == F_DUPFD_CLOEXEC)) {
    Track(result, path);
  }
  return result;
}

int fstat(int fd, struct stat* info) {
  REAL(fstat);
  const char* path = FdPath(fd);
  if (path && Operation("fstat", path)) return -1;
  return real_fstat(fd, info);
}

int stat(const char* path, struct stat* info) {
  REAL(stat);
  if (BelowRoot(path) && Operation("stat", path)) return -1;
  return real_stat(path, info);
}

int lstat(const char* path, struct stat* info) {
  REAL(lstat);
  if (BelowRoot(path) && Operation("lstat", path)) return -1;
  return real_lstat(path, info);
}

int fstatat(int dirfd, const char* path, struct stat* info, int flags) {
  REAL(fstatat);
  char buffer[8192];
  const char* where = AtPath(dirfd, path, buffer, sizeof buffer);
  if (where && Operation("stat", where)) return -1;
  return real_fstatat(dirfd, path, info, flags);
}

int unlink(const char* path) {
  REAL(unlink);
  if (BelowRoot(path) && Operation("unlink", path)) return -1;
  unsigned long long ino = trace_fd >= 0 ? InoAt(AT_FDCWD, path) : 0;
  int result = real_unlink(path);
  if (BelowRoot(path) && result == 0) TraceNames("unlink", AT_FDCWD, path, 0, NULL, ino);
  return result;
}

int unlinkat(int dirfd, const char* path, int flags) {
  REAL(unlinkat);
  char buffer[8192];
  const char* where = AtPath(dirfd, path, buffer, sizeof buffer);
  if (where && Operation("unlink", where)) return -1;
  unsigned long long ino = trace_fd >= 0 ? InoAt(dirfd, path) : 0;
  int result = real_unlinkat(dirfd, path, flags);
  if (where && result == 0 && !(flags & AT_REMOVEDIR))
    TraceNames("unlink", dirfd, path, 0, NULL, ino);
  return result;
}

// A rename is watched when either name lies below the root; it is logged by its source.
static int RenameWatched(int from_dir, const char* from, int to_dir, const char* to, char* buffer,
                         size_t size) {
  char to_buffer[8192];
  const char* from_path = AtPath(from_dir, from, buffer, size);
  const char* to_path = AtPath(to_dir, to, to_buffer, sizeof to_buffer);
  if (!from_path && !to_path) return 0;
  if (!from_path)
    snprintf(buffer, size, "%s", from);
  else if (from_path != buffer)
    snprintf(buffer, size, "%s", from_path);
  return 1;
}

int rename(const char* from, const char* to) {
  REAL(rename);
  char buffer[8192];
  int watched = RenameWatched(AT_FDCWD, from, AT_FDCWD, to, buffer, sizeof buffer);
  if (watched && Operation("rename", buffer)) return -1;
  unsigned long long ino = trace_fd >= 0 ? InoAt(AT_FDCWD, from) : 0;
  int result = real_rename(from, to);
  if (watched && result == 0) TraceNames("rename", AT_FDCWD, from, AT_FDCWD, to, ino);
  return result;
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) {
  REAL(renameat);
  char buffer[8192];
  int watched = RenameWatched(from_dir, from, to_dir, to, buffer, sizeof buffer);
  if (watched && Operation("rename", buffer)) return -1;
  unsigned long long ino = trace_fd >= 0 ? InoAt(from_dir, from) : 0;
  int result = real_renameat(from_dir, from, to_dir, to);
  if (watched && result == 0) TraceNames("rename", from_dir, from, to_dir, to, ino);
  return result;
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned int flags) {
  REAL(renameat2);
  char buffer[8192];
  int watched = RenameWatched(from_dir, from, to_dir, to, buffer, sizeof buffer);
  if (watched && Operation("rename", buffer)) return -1;
  unsigned long long ino = trace_fd >= 0 ? InoAt(from_dir, from) : 0;
  int result = real_renameat2(from_dir, from, to_dir, to, flags);
  // An exchange is two renames at once, which the explorer does not model: it says so.
  if (watched && result == 0)
    TraceNames(flags & RENAME_EXCHANGE ? "exchange" : "rename", from_dir, from, to_dir, to, ino);
  return result;
}

static const char* DirPath(DIR* stream) {
  for (int i = 0; i < MAX_DIRS; ++i) {
    if (dir_stream[i] == stream && stream) return dir_path[i];
  }
  return NULL;
}

// The stream's descriptor is tracked too, for the calls made on it or relative to it.
static void TrackDir(DIR* stream, const char* path) {
  for (int i = 0; i < MAX_DIRS; ++i) {
    if (!dir_stream[i]) {
      dir_stream[i] = stream;
      dir_path[i] = strdup(path);
      Track(dirfd(stream), path);
      break;
    }
  }
}

DIR* opendir(const char* path) {
  REAL(opendir);
  int watched = BelowRoot(path);
  if (watched && Operation("opendir", path)) return NULL;
  DIR* stream = real_opendir(path);
  if (watched && stream) TrackDir(stream, path);
  return stream;
}

// The descriptor was opened already; the C library checks its flags with a call of its own,
// which this stands for.
DIR* fdopendir(int fd) {
  REAL(fdopendir);
  char* path = FdPath(fd) ? strdup(FdPath(fd)) : NULL;
  if (path && Operation("fdopendir", path)) {
    free(path);
    return NULL;
  }
  DIR* stream = real_fdopendir(fd);
  if (path && stream) TrackDir(stream, path);
  free(path);
  return stream;
}

struct dirent* readdir(DIR* stream) {
  REAL(readdir);
  const char* path = DirPath(stream);
  if (path && Operation("readdir", path)) return NULL;
  return real_readdir(stream);
}

struct dirent64* readdir64(DIR* stream) {
  REAL(readdir64);
  const char* path = DirPath(stream);
  if (path && Operation("readdir", path)) return NULL;
  return real_readdir64(stream);
}

// A directory read in blocks straight from the kernel, without a stream.
ssize_t getdents64(int fd, void* buffer, size_t size) {
  REAL(getdents64);
  const char* path = FdPath(fd);
  if (path && Operation("readdir", path)) return -1;
  return real_getdents64(fd, buffer, size);
}

int closedir(DIR* stream) {
  REAL(closedir);
  const char* path = DirPath(stream);
  int failed = path && Operation("closedir", path);
  int saved = errno;
  if (path) Track(dirfd(stream), NULL);
  for (int i = 0; i < MAX_DIRS; ++i) {
    if (dir_stream[i] == stream) {
      dir_stream[i] = NULL;
      free(dir_path[i]);
      dir_path[i] = NULL;
    }
  }
  int result = real_closedir(stream);
  if (failed) {
    errno = saved;
    return -1;
  }
  return result;
}
