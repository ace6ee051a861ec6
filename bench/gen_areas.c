/* Writes a file-area tree as a sysop's BBS would hold it: AREALIST.CTL naming the areas,
 * one FILES.BBS per area with 8.3 names padded to column 14, counters in the shapes that
 * occur in the wild ([12], [ 5], [1 2 ], [7]Text), descriptions, continuation lines,
 * headers, CR LF line ends and now and then a Ctrl-Z as the last byte.
 *
 *   gen_areas [-u] [-c] DIR many AREAS LINES   AREAS areas of LINES lines each
 *   gen_areas [-u] [-c] DIR big BYTES          one area whose listing holds about BYTES bytes
 *
 * -u: each area also holds an empty file for every name its listing gives (the uploads; at
 *     most 50,000 an area), as a real area directory does.
 * -c: calm listings, as real ones are: about 1 line in 100 needs spacing (headers without
 *     brackets, nearly every counter already spaced).
 *
 * The same arguments always give the same bytes. */
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static uint64_t rng_state = 0x9E3779B97F4A7C15ull;

static uint32_t Next(void) {
  /* xorshift64*: fast, and the same on every host */
  rng_state ^= rng_state >> 12;
  rng_state ^= rng_state << 25;
  rng_state ^= rng_state >> 27;
  return (uint32_t)((rng_state * 0x2545F4914F6CDD1Dull) >> 32);
}

static uint32_t Below(uint32_t n) { return Next() % n; }

static const char* const kWords[] = {
    "Shareware", "utility",  "for",      "DOS",      "and",     "OS/2",   "the",     "best",
    "game",      "of",       "1994",     "v2.1",     "BBS",     "door",   "with",    "source",
    "ANSI",      "editor",   "fast",     "disk",     "cache",   "manager", "new",    "version",
    "file",      "viewer",   "archive",  "ZIP",      "support", "menu",   "driven",  "Windows",
    "3.1",       "font",     "pack",     "modem",    "terminal", "program", "Zmodem", "QWK",
    "offline",   "reader",   "mail",     "tosser",   "FidoNet", "nodelist", "compiler", "Pascal",
    "unit",      "library",  "sound",    "blaster",  "demo",    "music",  "MOD",     "player",
    "GIF",       "picture",  "adventure", "arcade",  "a",       "nice",   "little",  "tool",
    "registered", "freeware", "update",  "patch",    "fixes",   "bugs",   "-",       "(C)"};
#define WORD_COUNT (sizeof kWords / sizeof kWords[0])

static const char* const kExts[] = {"ZIP", "ARJ", "LZH", "EXE", "TXT", "GIF", "ZOO", "COM"};

typedef struct {
  char* data;
  size_t len;
} Line;

static char line_buf[512];
static int calm = 0;
/* The file name of the last line made, when it named a file. */
static char upload_name[16];
static size_t upload_len;

static size_t AppendWords(char* p, size_t len, size_t limit) {
  while (len < limit) {
    const char* w = kWords[Below(WORD_COUNT)];
    size_t n = strlen(w);
    if (len + 1 + n > limit) break;
    p[len++] = ' ';
    memcpy(p + len, w, n);
    len += n;
  }
  return len;
}

static size_t FileName(char* p) {
  size_t len = 1 + Below(8);
  for (size_t i = 0; i < len; ++i) {
    uint32_t r = Below(36);
    p[i] = (char)(r < 26 ? 'A' + r : '0' + (r - 26));
  }
  p[len++] = '.';
  memcpy(p + len, kExts[Below(sizeof kExts / sizeof kExts[0])], 3);
  return len + 3;
}

/* One counter in one of the shapes that listings hold; *glued when the description is to
 * follow without a blank. */
static size_t Counter(char* p, int* glued) {
  unsigned n = Below(100) < 70 ? Below(100) : Below(10000);
  uint32_t shape = Below(100);
  *glued = 0;
  if (calm) { /* about 1 in 100 of all lines needs spacing */
    if (Below(100) < 98) return (size_t)sprintf(p, "[%u] ", n);
    shape = 40 + Below(48);
  }
  if (shape < 40) return (size_t)sprintf(p, "[%u]", n);   /* already spaced */
  if (shape < 60) return (size_t)sprintf(p, "[%2u]", n);  /* right-aligned */
  if (shape < 70) {                                       /* text glued on */
    *glued = 1;
    return (size_t)sprintf(p, "[%u]", n);
  }
  if (shape < 75) return (size_t)sprintf(p, "[ %u ]", n);
  if (shape < 80) return (size_t)sprintf(p, "[%u ]", n);
  if (shape < 84) {
    *glued = 1;
    return (size_t)sprintf(p, "[%3u]", n);
  }
  if (shape < 88) { /* digits apart, as hand-edited counters are */
    char d[16];
    int k = sprintf(d, "%u", n);
    size_t len = 0;
    p[len++] = '[';
    for (int i = 0; i < k; ++i) {
      p[len++] = d[i];
      p[len++] = ' ';
    }
    p[len++] = ']';
    return len;
  }
  if (shape < 94) return (size_t)sprintf(p, "%u]", n); /* no opening bracket */
  return 0;                                            /* no counter at all */
}

static size_t MakeLine(int first) {
  char* p = line_buf;
  size_t len = 0;
  uint32_t kind = first ? 0 : Below(1000);
  upload_len = 0;
  if (kind < 20 && calm) {
    len = (size_t)sprintf(p, "-- %s %s: %s and %s --", kWords[Below(WORD_COUNT)],
                          kWords[Below(WORD_COUNT)], kWords[Below(WORD_COUNT)],
                          kWords[Below(WORD_COUNT)]);
  } else if (kind < 20) { /* header or separator */
    len = (size_t)sprintf(p, "-- %s %s [%s and %s] --", kWords[Below(WORD_COUNT)],
                          kWords[Below(WORD_COUNT)], kWords[Below(WORD_COUNT)],
                          kWords[Below(WORD_COUNT)]);
  } else if (kind < 30) { /* empty line */
    len = 0;
  } else if (kind < 230) { /* continuation line */
    size_t indent = Below(4) == 0 ? 1 + Below(3) : 31;
    memset(p, ' ', indent);
    len = indent;
    if (Below(4) == 0) {
      memcpy(p + len, "| ", 2);
      len += 2;
    }
    if (Below(20) == 0) len += (size_t)sprintf(p + len, "[ %u] ", Below(50));
    len = AppendWords(p, len, 40 + Below(38));
  } else if (kind < 240) { /* short name, counter before column 14 */
    len = FileName(p);
    memcpy(upload_name, p, len);
    upload_len = len;
    len += (size_t)sprintf(p + len, " [%u]", Below(100));
    len = AppendWords(p, len, 30 + Below(40));
  } else { /* file line */
    len = FileName(p);
    memcpy(upload_name, p, len);
    upload_len = len;
    while (len < 13) p[len++] = ' ';
    if (Below(4) == 0) len += (size_t)sprintf(p + len, "%02u-%02u-%02u ", 1 + Below(12),
                                              1 + Below(28), 88 + Below(10));
    int glued = 0;
    len += Counter(p + len, &glued);
    if (glued) {
      const char* w = kWords[Below(WORD_COUNT)];
      memcpy(p + len, w, strlen(w));
      len += strlen(w);
    }
    size_t limit = Below(100) == 0 ? 100 + Below(300) : 45 + Below(34);
    len = AppendWords(p, len, limit);
    if (!calm && Below(50) == 0) { /* a trailing counter in the description */
      len += (size_t)sprintf(p + len, " [%u]", Below(9));
    }
  }
  p[len++] = '\r';
  p[len++] = '\n';
  return len;
}

static void MakeDir(const char* path) {
  if (mkdir(path, 0777) != 0 && errno != EEXIST) {
    perror(path);
    exit(1);
  }
}

static FILE* Create(const char* path) {
  FILE* f = fopen(path, "wb");
  if (f == NULL) {
    perror(path);
    exit(1);
  }
  setvbuf(f, NULL, _IOFBF, 1 << 20);
  return f;
}

static void Close(FILE* f, const char* path) {
  if (fclose(f) != 0) {
    perror(path);
    exit(1);
  }
}

static int uploads = 0;
#define MAX_UPLOADS 50000

static void Upload(const char* dir) {
  char path[4096];
  snprintf(path, sizeof path, "%s/%.*s", dir, (int)upload_len, upload_name);
  int fd = open(path, O_WRONLY | O_CREAT, 0666);
  if (fd < 0) {
    perror(path);
    exit(1);
  }
  close(fd);
}

/* One listing: stops at max_lines lines or max_bytes bytes, whichever comes first. */
static void WriteListing(const char* dir, uint64_t max_lines, uint64_t max_bytes) {
  char path[4096];
  snprintf(path, sizeof path, "%s/FILES.BBS", dir);
  FILE* f = Create(path);
  uint64_t bytes = 0;
  unsigned long uploaded = 0;
  for (uint64_t i = 0; i < max_lines && bytes < max_bytes; ++i) {
    size_t len = MakeLine(i == 0);
    fwrite(line_buf, 1, len, f);
    bytes += len;
    if (uploads && upload_len > 0 && uploaded < MAX_UPLOADS) {
      Upload(dir);
      ++uploaded;
    }
  }
  if (Below(10) == 0) fputc(0x1A, f); /* left by a DOS editor */
  Close(f, path);
}

int main(int argc, char** argv) {
  while (argc > 1 && argv[1][0] == '-') {
    if (strcmp(argv[1], "-u") == 0) uploads = 1;
    else if (strcmp(argv[1], "-c") == 0) calm = 1;
    else break;
    ++argv;
    --argc;
  }
  if (argc < 4 || (strcmp(argv[2], "many") == 0 && argc != 5) ||
      (strcmp(argv[2], "big") == 0 && argc != 4)) {
    fprintf(stderr, "usage: %s [-u] [-c] DIR many AREAS LINES | %s [-u] [-c] DIR big BYTES\n", argv[0], argv[0]);
    return 2;
  }
  const char* root = argv[1];
  MakeDir(root);
  char path[4096];
  snprintf(path, sizeof path, "%s/AREAS", root);
  MakeDir(path);
  snprintf(path, sizeof path, "%s/AREALIST.CTL", root);
  FILE* ctl = Create(path);
  if (strcmp(argv[2], "many") == 0) {
    unsigned long areas = strtoul(argv[3], NULL, 10);
    uint64_t lines = strtoull(argv[4], NULL, 10);
    for (unsigned long a = 1; a <= areas; ++a) {
      char dir[4096];
      snprintf(dir, sizeof dir, "%s/AREAS/A%05lu", root, a);
      MakeDir(dir);
      fprintf(ctl, "AREAS\\A%05lu  %s %s area\r\n", a, kWords[Below(WORD_COUNT)],
              kWords[Below(WORD_COUNT)]);
      WriteListing(dir, lines, UINT64_MAX);
    }
  } else if (strcmp(argv[2], "big") == 0) {
    uint64_t bytes = strtoull(argv[3], NULL, 10);
    char dir[4096];
    snprintf(dir, sizeof dir, "%s/AREAS/CDROM", root);
    MakeDir(dir);
    fprintf(ctl, "AREAS\\CDROM  All files of the CD-ROM\r\n");
    WriteListing(dir, UINT64_MAX, bytes);
  } else {
    fprintf(stderr, "%s: unknown workload %s\n", argv[0], argv[2]);
    return 2;
  }
  Close(ctl, path);
  return 0;
}
