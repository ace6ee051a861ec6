/* Fills a directory with empty files of long names, as a user who wants to slow the night down
 * would: the same names for the same arguments.
 *
 *   gen_junk DIR COUNT [LENGTH]   COUNT files of LENGTH bytes a name (default 200)
 *
 * Names are lower case, so that none is found as a DOS name is written. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s DIR COUNT [LENGTH]\n", argv[0]);
    return 2;
  }
  long count = atol(argv[2]);
  long length = argc > 3 ? atol(argv[3]) : 200;
  if (length < 16 || length > 255) {
    fprintf(stderr, "LENGTH must be 16 to 255\n");
    return 2;
  }
  int dir = open(argv[1], O_RDONLY | O_DIRECTORY);
  if (dir < 0) {
    perror(argv[1]);
    return 1;
  }
  char name[256];
  for (long i = 0; i < count; ++i) {
    int n = snprintf(name, sizeof name, "junk%09ld-", i);
    memset(name + n, 'x', (size_t)(length - n));
    name[length] = '\0';
    int fd = openat(dir, name, O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) {
      perror(name);
      return 1;
    }
    close(fd);
  }
  return 0;
}
