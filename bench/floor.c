/* The floor: what any rewrite of the areas must at least do, and nothing more. Per area of
 * AREALIST.CTL (in the working directory): delete FILES.BAK, rename FILES.BBS to it, and
 * stream it once into a new FILES.BBS, lines found with memchr in 1 MiB blocks and each
 * written with CR LF. A Ctrl-Z ends the file. No counter work. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define BLOCK (1 << 20)

static char in_buf[BLOCK];
static char out_buf[BLOCK + 2];
static size_t out_len;
static char* carry; /* a line cut by the end of a block */
static size_t carry_len, carry_cap;

static void Die(const char* what) {
  perror(what);
  exit(1);
}

static void Flush(int fd) {
  size_t done = 0;
  while (done < out_len) {
    ssize_t n = write(fd, out_buf + done, out_len - done);
    if (n < 0) Die("write");
    done += (size_t)n;
  }
  out_len = 0;
}

static void Put(int fd, const char* p, size_t n) {
  while (n > 0) {
    if (out_len == BLOCK) Flush(fd);
    size_t k = BLOCK - out_len < n ? BLOCK - out_len : n;
    memcpy(out_buf + out_len, p, k);
    out_len += k;
    p += k;
    n -= k;
  }
}

static void Keep(const char* p, size_t n) {
  if (carry_len + n > carry_cap) {
    carry_cap = (carry_len + n) * 2;
    carry = realloc(carry, carry_cap);
    if (carry == NULL) Die("realloc");
  }
  memcpy(carry + carry_len, p, n);
  carry_len += n;
}

static void EndLine(int fd, const char* p, size_t n) {
  if (carry_len > 0) {
    Keep(p, n);
    p = carry;
    n = carry_len;
    carry_len = 0;
  }
  if (n > 0 && p[n - 1] == '\r') --n;
  Put(fd, p, n);
  Put(fd, "\r\n", 2);
}

static void Stream(const char* from, const char* to) {
  int in = open(from, O_RDONLY);
  if (in < 0) Die(from);
  int out = open(to, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (out < 0) Die(to);
  int ended = 0;
  while (!ended) {
    ssize_t got = read(in, in_buf, BLOCK);
    if (got < 0) Die("read");
    if (got == 0) break;
    const char* end = memchr(in_buf, 0x1A, (size_t)got);
    if (end != NULL) ended = 1;
    else end = in_buf + got;
    const char* p = in_buf;
    for (;;) {
      const char* lf = memchr(p, '\n', (size_t)(end - p));
      if (lf == NULL) break;
      EndLine(out, p, (size_t)(lf - p));
      p = lf + 1;
    }
    Keep(p, (size_t)(end - p));
  }
  if (carry_len > 0) EndLine(out, "", 0);
  Flush(out);
  if (close(out) != 0) Die(to);
  close(in);
}

int main(void) {
  FILE* ctl = fopen("AREALIST.CTL", "rb");
  if (ctl == NULL) Die("AREALIST.CTL");
  char line[4096];
  while (fgets(line, sizeof line, ctl) != NULL) {
    line[strcspn(line, " \r\n")] = '\0';
    for (char* c = line; *c; ++c)
      if (*c == '\\') *c = '/';
    char bbs[4200], bak[4200];
    snprintf(bbs, sizeof bbs, "%s%sFILES.BBS", line, *line ? "/" : "");
    snprintf(bak, sizeof bak, "%s%sFILES.BAK", line, *line ? "/" : "");
    unlink(bak);
    if (rename(bbs, bak) != 0) Die(bbs);
    Stream(bak, bbs);
  }
  fclose(ctl);
  return 0;
}
