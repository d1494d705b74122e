// A parameter file opened, read and closed with POSIX calls.
#include "cli/param_source.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int param_source_open(const std::string& name, int* err) {
  const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *err = errno;
    return -1;
  }
  struct stat st;
  // A directory opens read-only without error, so it has to be refused here, before the first
  // read.
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    *err = S_ISDIR(st.st_mode) ? EISDIR : errno;
    // Closed only after *err is set, since close may change errno.
    close(fd);
    return -1;
  }
  return fd;
}

long param_source_read(int fd, char* buf, size_t n, int* err) {
  const ssize_t got = read(fd, buf, n);
  // On success or at the end *err keeps its old value, so it means something only after -1.
  if (got < 0) *err = errno;
  return static_cast<long>(got);
}

void param_source_close(int fd) { close(fd); }
