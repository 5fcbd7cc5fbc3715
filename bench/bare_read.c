/* The least a run can do: read the used part of both ship files in large
 * blocks and, with "rewrite", write all 500 record pairs back in place.
 * With "log" it also empties a log in the directory and writes one line to
 * it, as every run of rimwrap must. With "durable" it makes the writes and
 * syncs that a run moving all 500 needs to survive a power cut: the log
 * emptied and synced, every position record and a sync, every ship record
 * and a sync, the log's line and a sync; with "durable-cleared", every
 * ship record twice with a sync after each round, as for ships whose warp
 * and waypoint a run must clear first. The benchmark measures rimwrap
 * against it. */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static unsigned char ship_buf[53502], xy_buf[4000];

static int read_all(const char* path, unsigned char* buf, size_t n) {
  int fd = open(path, O_RDWR);
  if (fd < 0) return -1;
  size_t got = 0;
  while (got < n) {
    ssize_t r = read(fd, buf + got, n - got);
    if (r <= 0) return -1;
    got += (size_t)r;
  }
  return fd;
}

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  char ship[4096], xy[4096];
  snprintf(ship, sizeof ship, "%s/ship.hst", argv[1]);
  snprintf(xy, sizeof xy, "%s/shipxy.hst", argv[1]);
  int sfd = read_all(ship, ship_buf, sizeof ship_buf);
  int xfd = read_all(xy, xy_buf, sizeof xy_buf);
  if (sfd < 0 || xfd < 0) return 2;
  int rewrite = 0, log = 0, durable = 0;
  for (int i = 2; i < argc; ++i) {
    rewrite |= strcmp(argv[i], "rewrite") == 0;
    log |= strcmp(argv[i], "log") == 0;
    if (strcmp(argv[i], "durable") == 0) durable = 1;
    if (strcmp(argv[i], "durable-cleared") == 0) durable = 2;
  }
  if (durable) {
    char path[4096];
    snprintf(path, sizeof path, "%s/rimwrap.log", argv[1]);
    int fd = open(path, O_WRONLY | O_CREAT, 0666);
    if (fd < 0 || ftruncate(fd, 0) != 0 || fdatasync(fd) != 0) return 4;
    for (int i = 0; i < 500; ++i)
      if (pwrite(xfd, xy_buf + 8 * i, 8, 8 * i) != 8) return 3;
    if (fdatasync(xfd) != 0) return 3;
    for (int step = 0; step < durable; ++step) {
      for (int i = 0; i < 500; ++i)
        if (pwrite(sfd, ship_buf + 2 + 107 * i, 107, 2 + 107 * i) != 107) return 3;
      if (fdatasync(sfd) != 0) return 3;
    }
    if (write(fd, "done\n", 5) != 5 || fdatasync(fd) != 0) return 4;
    close(fd);
  }
  if (log) {
    char path[4096];
    snprintf(path, sizeof path, "%s/rimwrap.log", argv[1]);
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0 || write(fd, "done\n", 5) != 5) return 4;
    close(fd);
  }
  if (rewrite) {
    for (int i = 0; i < 500; ++i) {
      if (pwrite(xfd, xy_buf + 8 * i, 8, 8 * i) != 8) return 3;
      if (pwrite(sfd, ship_buf + 2 + 107 * i, 107, 2 + 107 * i) != 107) return 3;
    }
  }
  close(sfd);
  close(xfd);
  return 0;
}
