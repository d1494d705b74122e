// write(2) in a loop; poll(2) for room on a descriptor that would block.
#include "console/write_all.h"

#include <errno.h>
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
