// POSIX file reading for the reader.
#include "search/file_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "base/interrupt.h"
#include "base/thread_sanitizer.h"

// Wraps the descriptor calls a search relies on: a path is opened without waiting, identified by
// its descriptor, switched back to blocking reads where waiting is wanted, then read piecemeal and
// closed. Two flags outlive the calls. One is process-wide and records that standard input was
// closed, so it has to be settled before standard input is tested or duplicated; the other is per
// thread and records a private descriptor table.
int file_cwd() { return AT_FDCWD; }

int file_open_read_at(int dir_fd, const char* path) {
  int fd;
  do {
    fd = openat(dir_fd, path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

void file_set_blocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0 && (flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

void file_widen_pipe(int fd) {
  const int size = fcntl(fd, F_GETPIPE_SZ);
  if (size >= 0 && size < kWidePipe) (void)fcntl(fd, F_SETPIPE_SZ, kWidePipe);
}

ssize_t file_read_some(int fd, unsigned char* dst, size_t len) {
  for (;;) {
    ssize_t n = read(fd, dst, len);
    // A signal that is not an interrupt request just restarts the read; data, end of file and
    // other errors return at once.
    if (n >= 0 || errno != EINTR) return n;
    // Ctrl-C ends a read that waits; the scan then stops on the stop flag.
    if (interrupt_pending()) return 0;
  }
}

namespace {
bool g_stdin_closed = false;
}  // namespace

void file_hold_closed_stdin() {
  if (fcntl(0, F_GETFD) >= 0 || errno != EBADF) return;
  g_stdin_closed = true;
  // open takes the lowest free number, so with 0 closed this descriptor is normally 0 and is
  // deliberately left open.
  int fd = open("/dev/null", O_RDONLY);
  if (fd > 0) close(fd);  // 0 was taken after all: leave it
}

bool file_stdin_searchable() {
  if (g_stdin_closed) return false;
  struct stat st;
  return fstat(0, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISREG(st.st_mode));
}

int file_dup_stdin() {
  if (g_stdin_closed) {
    errno = EBADF;
    return -1;
  }
  return fcntl(0, F_DUPFD_CLOEXEC, 0);
}

bool file_rewind(int fd) { return lseek(fd, 0, SEEK_SET) == 0 || errno == ESPIPE; }

uint64_t file_position(int fd) {
  off_t at = lseek(fd, 0, SEEK_CUR);
  // A pipe cannot seek, so lseek gives -1 and the position is reported as 0.
  return at > 0 ? static_cast<uint64_t>(at) : 0;
}

void file_wait_readable(int fd, int timeout_ms) {
  struct pollfd p = {fd, POLLIN, 0};
  poll(&p, 1, timeout_ms);
}

bool file_path_is_regular(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool file_path_exists(const char* path) {
  struct stat st;
  return lstat(path, &st) == 0;
}

bool file_path_is_dir(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

uint64_t file_path_regular_size(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0
             ? static_cast<uint64_t>(st.st_size)
             : 0;
}

bool file_identity(int fd, FileIdentity* id) {
  struct stat st;
  *id = FileIdentity{};
  if (fstat(fd, &st) != 0) return false;
  id->is_regular = S_ISREG(st.st_mode);
  id->is_dir = S_ISDIR(st.st_mode);
  id->size = id->is_regular && st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
  id->dev = static_cast<uint64_t>(st.st_dev);
  id->ino = static_cast<uint64_t>(st.st_ino);
  return true;
}

void file_close(int fd) {
  if (fd >= 0) close(fd);
}

namespace {
thread_local bool t_own_table = false;

// ThreadSanitizer keeps one record per descriptor number for the whole
// process: the same number open in two tables would look like a race.
#if defined(ZELK_THREAD_SANITIZER)
constexpr bool kTablesOfTheirOwn = false;
#else
constexpr bool kTablesOfTheirOwn = true;
#endif
}  // namespace

bool file_own_table() {
  if (t_own_table) return true;
  if (!kTablesOfTheirOwn) return false;
  // One call: the table is copied with descriptors 0-2 only.
  if (close_range(3, ~0U, CLOSE_RANGE_UNSHARE) != 0) return false;
  t_own_table = true;
  return true;
}

bool file_table_is_own() { return t_own_table; }

void file_release(const unsigned char* data, size_t size) {
  static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  // The start rounds up and the end down, so pages shared with neighbouring bytes stay. With
  // 4096-byte pages, address 5000 and size 10000 give 8192 to 12288: one page is dropped.
  uintptr_t start = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
  uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(page - 1);
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
}

namespace {
// A large page of the file is a power of two in size and begins at a
// multiple of it: from a place at a multiple of 2 MiB, the page kCheapStep
// on lies in the same large page when that is 512 KiB or more.
constexpr int kCheapSamples = 32;
constexpr size_t kCheapAlign = size_t{2} << 20;
constexpr size_t kCheapStep = 260 * 1024;
constexpr long kCheapNs = 1000;  // a fault takes some microseconds

long elapsed_ns(const timespec& a, const timespec& b) {
  return (b.tv_sec - a.tv_sec) * 1000000000L + (b.tv_nsec - a.tv_nsec);
}
}  // namespace

bool file_pages_come_cheap(const unsigned char* data, size_t size) {
  const size_t spacing = size / kCheapSamples & ~(kCheapAlign - 1);
  if (spacing == 0) return false;
  int cheap = 0;
  for (int k = 0; k < kCheapSamples; ++k) {
    const volatile unsigned char* at = data + static_cast<size_t>(k) * spacing;
    (void)at[0];
    timespec t0, t1;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    (void)at[kCheapStep];
    clock_gettime(CLOCK_MONOTONIC, &t1);
    if (elapsed_ns(t0, t1) < kCheapNs) ++cheap;
  }
  // Most of them: a sample that waited for its CPU reads as dear.
  return cheap * 4 >= kCheapSamples * 3;
}
