/* The floor: the least any crash-safe rewrite of the areas must do, and nothing more. With
 * AREALIST.CTL (in the working directory) locked, per area it names:
 *
 *   read the area's directory once (what a case-blind lookup of names needs at least),
 *   open FILES.BBS, clear FILES.$$$ and create it exclusively with the listing's mode,
 *   stream the listing into it (128 KiB blocks, lines found with memchr, each written with
 *   CR LF, a Ctrl-Z ending the file; no counter work), fdatasync it,
 *   delete FILES.BAK, link FILES.BBS to FILES.BAK, rename FILES.$$$ over FILES.BBS.
 *
 *   floor [-n] [-r] [-s]
 *
 * -n: no directory read (the floor of a lookup that finds every name as written).
 * -s: no fdatasync: the floor of a rewrite that is not crash-safe, which the program's grouped
 *     commits are measured against.
 * -r: lines that already end in CR LF are written straight from the read buffer, in runs,
 *     without being copied (the fastest a rewrite that brings the bytes in can be). */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#define BLOCK (1 << 17)

static char* in_buf;
static char* out_buf;
static size_t out_len;
static int read_dirs = 1;
static int runs = 0;
static int syncs = 1;
static volatile size_t entries_seen;

static void Die(const char* what) {
  perror(what);
  exit(1);
}

static void WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t done = write(fd, p, n);
    if (done < 0) Die("write");
    p += done;
    n -= (size_t)done;
  }
}

static void Flush(int fd) {
  WriteAll(fd, out_buf, out_len);
  out_len = 0;
}

static void Put(int fd, const char* p, size_t n) {
  if (out_len + n > BLOCK) {
    Flush(fd);
    if (n > BLOCK) {
      WriteAll(fd, p, n);
      return;
    }
  }
  memcpy(out_buf + out_len, p, n);
  out_len += n;
}

/* One line of [p, p + n), its LF already cut off. */
static void Line(int fd, const char* p, size_t n) {
  if (n > 0 && p[n - 1] == '\r') --n;
  Put(fd, p, n);
  Put(fd, "\r\n", 2);
}

static void Stream(int in, int out) {
  size_t held = 0; /* the start of a line cut by the block's end, at the buffer's start */
  int ended = 0;
  while (!ended) {
    ssize_t got = read(in, in_buf + held, BLOCK - held);
    if (got < 0) Die("read");
    if (got == 0) break;
    char* end = memchr(in_buf + held, 0x1A, (size_t)got);
    if (end != NULL) ended = 1;
    else end = in_buf + held + got;
    char* p = in_buf;
    char* run = p; /* runs mode: lines from here on already end in CR LF */
    for (;;) {
      char* lf = memchr(p, '\n', (size_t)(end - p));
      if (lf == NULL) break;
      if (runs && lf > p && lf[-1] == '\r') {
        p = lf + 1;
        continue;
      }
      if (runs && run < p) {
        Flush(out);
        WriteAll(out, run, (size_t)(p - run));
      }
      Line(out, p, (size_t)(lf - p));
      p = lf + 1;
      run = p;
    }
    if (runs && run < p) {
      Flush(out);
      WriteAll(out, run, (size_t)(p - run));
    }
    held = (size_t)(end - p);
    if (held == BLOCK) { /* a line longer than the buffer: out with its start */
      Put(out, p, held);
      held = 0;
    }
    memmove(in_buf, p, held);
  }
  if (held > 0) Line(out, in_buf, held);
  Flush(out);
}

static void ReadDir(const char* dir) {
  DIR* d = opendir(*dir ? dir : ".");
  if (d == NULL) Die(dir);
  struct dirent* e;
  while ((e = readdir(d)) != NULL) entries_seen += e->d_name[0] != '\0';
  closedir(d);
}

static void Area(const char* dir) {
  char bbs[4200], bak[4200], work[4200];
  const char* sep = *dir ? "/" : "";
  snprintf(bbs, sizeof bbs, "%s%sFILES.BBS", dir, sep);
  snprintf(bak, sizeof bak, "%s%sFILES.BAK", dir, sep);
  snprintf(work, sizeof work, "%s%sFILES.$$$", dir, sep);
  if (read_dirs) ReadDir(dir);
  int in = open(bbs, O_RDONLY | O_CLOEXEC);
  if (in < 0) Die(bbs);
  struct stat info;
  if (fstat(in, &info) != 0) Die(bbs);
  if (unlink(work) != 0 && errno != ENOENT) Die(work);
  int out = open(work, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                 (info.st_mode & 0777) | S_IWUSR);
  if (out < 0) Die(work);
  Stream(in, out);
  if (syncs && fdatasync(out) != 0) Die(work);
  if (close(out) != 0) Die(work);
  close(in);
  if (unlink(bak) != 0 && errno != ENOENT) Die(bak);
  if (link(bbs, bak) != 0) Die(bak);
  if (rename(work, bbs) != 0) Die(bbs);
}

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "-n") == 0) read_dirs = 0;
    else if (strcmp(argv[i], "-r") == 0) runs = 1;
    else if (strcmp(argv[i], "-s") == 0) syncs = 0;
    else {
      fprintf(stderr, "usage: floor [-n] [-r] [-s]\n");
      return 2;
    }
  }
  in_buf = aligned_alloc(4096, BLOCK);
  out_buf = aligned_alloc(4096, BLOCK);
  if (in_buf == NULL || out_buf == NULL) Die("aligned_alloc");
  FILE* ctl = fopen("AREALIST.CTL", "rb");
  if (ctl == NULL) Die("AREALIST.CTL");
  if (flock(fileno(ctl), LOCK_EX | LOCK_NB) != 0) Die("flock");
  char line[4096];
  while (fgets(line, sizeof line, ctl) != NULL) {
    line[strcspn(line, " \r\n")] = '\0';
    for (char* c = line; *c; ++c)
      if (*c == '\\') *c = '/';
    Area(line);
  }
  fclose(ctl);
  return 0;
}
