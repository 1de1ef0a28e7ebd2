/* Makes the calls that wait for the disk return at once, so that a run of
   the program with this library preloaded (LD_PRELOAD) shows what the
   waits cost: the export benchmark runs the program with and without it. */
#define _GNU_SOURCE
#include <unistd.h>

int fsync(int fd) {
  (void)fd;
  return 0;
}

int fdatasync(int fd) {
  (void)fd;
  return 0;
}

int syncfs(int fd) {
  (void)fd;
  return 0;
}
