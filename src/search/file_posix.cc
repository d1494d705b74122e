// POSIX file reading for the reader.
#include "search/file_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "console/signals.h"

int file_open_read(const char* path) {
  int fd;
  do {
    // A FIFO without a writer does not hold the open: the reads that follow
    // wait for its data (and its writer) with the keys working meanwhile.
    fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR && !interrupt_pending());
  if (fd >= 0) {
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  return fd;
}

size_t file_read_full(int fd, unsigned char* dst, size_t len, bool one_read) {
  size_t got = 0;
  while (got < len) {
    ssize_t n = read(fd, dst + got, len - got);
    // Ctrl-C ends a read that waits (a pipe or terminal named as a file);
    // the scan then stops on the stop flag.
    if (n < 0 && errno == EINTR && !interrupt_pending()) continue;
    if (n <= 0) break;  // end of the data, or an error that ends it
    got += static_cast<size_t>(n);
    if (one_read) break;
  }
  return got;
}

bool file_is_regular(int fd, uint64_t* size) {
  struct stat st;
  *size = 0;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *size = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
  return true;
}

bool file_seek_by(int fd, int64_t delta) {
  return lseek(fd, static_cast<off_t>(delta), SEEK_CUR) >= 0;
}

void file_close(int fd) {
  if (fd >= 0) close(fd);
}

const unsigned char* file_map(int fd, size_t size) {
  if (size == 0) return nullptr;
  void* p = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  return p == MAP_FAILED ? nullptr : static_cast<const unsigned char*>(p);
}

void file_unmap(const unsigned char* data, size_t size) {
  if (data) munmap(const_cast<unsigned char*>(data), size);
}

void file_release(const unsigned char* data, size_t size) {
  static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  uintptr_t start = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
  uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(page - 1);
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
}
