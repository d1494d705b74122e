// POSIX file reading for the reader.
#include "search/file_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

int file_open_read(const char* path) {
  int fd;
  do {
    fd = open(path, O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

size_t file_read_full(int fd, unsigned char* dst, size_t len) {
  size_t got = 0;
  while (got < len) {
    ssize_t n = read(fd, dst + got, len - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // end of the data, or an error that ends it
    got += static_cast<size_t>(n);
  }
  return got;
}

bool file_seek_by(int fd, int64_t delta) {
  return lseek(fd, static_cast<off_t>(delta), SEEK_CUR) >= 0;
}

void file_close(int fd) {
  if (fd >= 0) close(fd);
}
