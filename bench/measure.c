/* Runs a command headless and reports its wall time and peak RSS.
 *
 *   measure [-n RUNS] CMD ARGS...
 *
 * The child gets a session of its own (no controlling terminal), stdin from /dev/null,
 * stdout and stderr to /dev/null, and an environment of PATH alone, so that no TERM or
 * option variable leaks in. Prints "SECONDS PEAK_RSS_KIB": the median wall time of RUNS
 * runs (default 1) and the largest peak RSS among them and their children. Exits 1 when a
 * run fails. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static int Compare(const void* a, const void* b) {
  double x = *(const double*)a, y = *(const double*)b;
  return x < y ? -1 : x > y;
}

int main(int argc, char** argv) {
  int runs = 1;
  int first = 1;
  if (argc > 2 && strcmp(argv[1], "-n") == 0) {
    runs = atoi(argv[2]);
    first = 3;
  }
  if (first >= argc || runs < 1) {
    fprintf(stderr, "usage: measure [-n RUNS] CMD ARGS...\n");
    return 2;
  }
  char* env[] = {"PATH=/usr/local/bin:/usr/bin:/bin", NULL};
  double* times = malloc(sizeof(double) * (size_t)runs);
  long peak = 0;
  for (int i = 0; i < runs; ++i) {
    double start = Now();
    pid_t pid = fork();
    if (pid < 0) {
      perror("fork");
      return 1;
    }
    if (pid == 0) {
      setsid();
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      execvpe(argv[first], argv + first, env);
      _exit(127);
    }
    int status = 0;
    struct rusage usage;
    if (wait4(pid, &status, 0, &usage) < 0) {
      perror("wait4");
      return 1;
    }
    times[i] = Now() - start;
    if (usage.ru_maxrss > peak) peak = usage.ru_maxrss;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      fprintf(stderr, "measure: %s failed (status %d)\n", argv[first], status);
      return 1;
    }
  }
  qsort(times, (size_t)runs, sizeof(double), Compare);
  printf("%.6f %ld\n", times[runs / 2], peak);
  return 0;
}
