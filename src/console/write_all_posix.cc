// write(2) in a loop; poll(2) for room on a descriptor that would block.
#include "console/write_all.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <poll.h>
#include <unistd.h>

int write_all(int fd, const char* data, size_t len, int room_wait_ms) {
  while (len > 0) {
    ssize_t n = write(fd, data, len);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      struct pollfd p = {fd, POLLOUT, 0};
      int ready = poll(&p, 1, room_wait_ms);
      if (ready > 0 || (ready < 0 && errno == EINTR && room_wait_ms < 0)) continue;
      return EAGAIN;
    }
    if (n < 0) return errno;
    if (n == 0) return EIO;
    data += n;
    len -= static_cast<size_t>(n);
  }
  return 0;
}

void widen_pipe(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) return;
  long most = 0;
  if (FILE* f = fopen("/proc/sys/fs/pipe-max-size", "re")) {
    if (fscanf(f, "%ld", &most) != 1) most = 0;
    fclose(f);
  }
  // A user past the system's soft limit on pipe pages gets less: halves
  // are tried down to the size the pipe has.
  const int now = fcntl(fd, F_GETPIPE_SZ);
  for (long size = most; size > now && size > 0; size /= 2)
    if (fcntl(fd, F_SETPIPE_SZ, static_cast<int>(size)) >= 0) return;
}
