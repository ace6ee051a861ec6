// Preloaded into the program by the tests that signal, stop or race a run, so that they act at a
// known point of it and never after a time.
// QUANDEL_PAUSE_AT: a path suffix, or several one a line; QUANDEL_PAUSE_FD: the number of an
// inherited socket. Just before the first open (open, open64, openat, openat64, creat) of a
// path whose full path ends with a suffix, the shim writes "paused\n" to the socket and blocks
// until it reads one byte from it (or the socket's end); then the real call goes on. Only the
// first match of each suffix pauses.
// QUANDEL_PAUSE_OP=write: the pause comes instead just before the first write(2) to a
// descriptor opened on a matching path, in the middle of writing that file.
// A signal handler may run, or stop the process, while it is held: the wait goes on after it.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#define MAX_FDS 1024
#define MAX_SUFFIXES 8

static char suffixes[4096];
static const char* suffix[MAX_SUFFIXES];
static size_t suffix_len[MAX_SUFFIXES];
static int suffix_count;
static int pause_fd = -1;
static int on_write;
static int paused[MAX_SUFFIXES];
// 1 + the suffix that the path a descriptor was opened on matched, for the write pause; 0: none.
static unsigned char watched[MAX_FDS];

#define REAL(name)                      \
  static __typeof__(name)* real_##name; \
  if (!real_##name) real_##name = (__typeof__(name)*)dlsym(RTLD_NEXT, #name)

__attribute__((constructor)) static void PauseInit(void) {
  const char* at = getenv("QUANDEL_PAUSE_AT");
  const char* fd = getenv("QUANDEL_PAUSE_FD");
  if (!at || !*at || strlen(at) >= sizeof suffixes || !fd || !*fd) return;
  strcpy(suffixes, at);
  for (char* line = strtok(suffixes, "\n"); line && suffix_count < MAX_SUFFIXES;
       line = strtok(NULL, "\n")) {
    suffix[suffix_count] = line;
    suffix_len[suffix_count++] = strlen(line);
  }
  pause_fd = atoi(fd);
  const char* op = getenv("QUANDEL_PAUSE_OP");
  on_write = op && strcmp(op, "write") == 0;
}

// The first suffix, not yet paused at, that the full path of path (relative to dirfd) ends
// with; -1 for none.
static int Matches(int dirfd, const char* path) {
  if (pause_fd < 0 || !path) return -1;
  char full[8192];
  size_t len = 0;
  if (path[0] != '/') {
    if (dirfd == AT_FDCWD) {
      if (!getcwd(full, sizeof full - 1)) return -1;
      len = strlen(full);
    } else {
      char link[64];
      snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
      ssize_t got = readlink(link, full, sizeof full - 1);
      if (got < 0) return -1;
      len = (size_t)got;
    }
    full[len++] = '/';
  }
  int n = snprintf(full + len, sizeof full - len, "%s", path);
  if (n < 0 || (size_t)n >= sizeof full - len) return -1;
  len += (size_t)n;
  for (int i = 0; i < suffix_count; ++i) {
    if (!paused[i] && len >= suffix_len[i] &&
        memcmp(full + len - suffix_len[i], suffix[i], suffix_len[i]) == 0) {
      return i;
    }
  }
  return -1;
}

// Raw calls: the program's own wrappers (and a sanitizer's) must not see the shim's talk.
static void Pause(int which) {
  int saved = errno;
  paused[which] = 1;
  static const char line[] = "paused\n";
  size_t sent = 0;
  while (sent < sizeof line - 1) {
    long n = syscall(SYS_write, pause_fd, line + sent, sizeof line - 1 - sent);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    sent += (size_t)n;
  }
  char byte;
  while (syscall(SYS_read, pause_fd, &byte, 1) < 0 && errno == EINTR) {
  }
  errno = saved;
}

static int OpenCommon(int dirfd, const char* path, int flags, mode_t mode) {
  REAL(openat);
  int match = Matches(dirfd, path);
  if (match >= 0 && !on_write) Pause(match);
  int fd = real_openat(dirfd, path, flags, mode);
  if (fd >= 0 && fd < MAX_FDS)
    watched[fd] = (unsigned char)(match >= 0 && on_write ? match + 1 : 0);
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
  return OpenCommon(AT_FDCWD, path, flags, mode);
}
int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = ModeOf(flags, args);
  va_end(args);
  return OpenCommon(AT_FDCWD, path, flags, mode);
}
int openat(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = ModeOf(flags, args);
  va_end(args);
  return OpenCommon(dirfd, path, flags, mode);
}
int openat64(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = ModeOf(flags, args);
  va_end(args);
  return OpenCommon(dirfd, path, flags, mode);
}
int __open_2(const char* path, int flags) {
  return OpenCommon(AT_FDCWD, path, flags, 0);
}
int __open64_2(const char* path, int flags) {
  return OpenCommon(AT_FDCWD, path, flags, 0);
}
int creat(const char* path, mode_t mode) {
  return OpenCommon(AT_FDCWD, path, O_WRONLY | O_CREAT | O_TRUNC, mode);
}

ssize_t write(int fd, const void* data, size_t size) {
  REAL(write);
  if (fd >= 0 && fd < MAX_FDS && watched[fd] && !paused[watched[fd] - 1]) Pause(watched[fd] - 1);
  return real_write(fd, data, size);
}

// A descriptor number used again later names another file.
int close(int fd) {
  REAL(close);
  if (fd >= 0 && fd < MAX_FDS) watched[fd] = 0;
  return real_close(fd);
}
