// The engine's system calls: sched_getaffinity, getrlimit, fcntl,
// posix_fadvise and pthread_sigmask.
#include "files/engine_os.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

// Stateless queries turn a failed call into a fallback value, while the signal guard keeps its
// thread's former mask until it is destroyed.
int cpus_available() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(1, CPU_COUNT(&set));
}

int descriptor_limit() {
  struct rlimit rl;
  if (getrlimit(RLIMIT_NOFILE, &rl) != 0) return 0;
  // Tested before the cast, since rlim_t can hold values an int cannot.
  if (rl.rlim_cur == RLIM_INFINITY || rl.rlim_cur > INT_MAX) return INT_MAX;
  return static_cast<int>(rl.rlim_cur);
}

int dup_directory(int fd) { return fcntl(fd, F_DUPFD_CLOEXEC, 0); }

long thread_blocks_read() {
  rusage u;
  if (getrusage(RUSAGE_THREAD, &u) != 0) return 0;
  return u.ru_inblock;
}

void hint_file_read(const char* path) {
  // O_NONBLOCK keeps the open of a FIFO that has no writer from hanging.
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return;
  posix_fadvise(fd, 0, 0, POSIX_FADV_WILLNEED);
  close(fd);
}

struct AsyncSignalsBlocked::Saved {
  sigset_t mask;
};

AsyncSignalsBlocked::AsyncSignalsBlocked() : saved_(std::make_unique<Saved>()) {
  sigset_t all;
  sigfillset(&all);
  for (int sig : {SIGBUS, SIGSEGV, SIGFPE, SIGILL, SIGABRT}) sigdelset(&all, sig);
  // A new thread inherits its creator's mask, so this must come before the threads are started.
  pthread_sigmask(SIG_BLOCK, &all, &saved_->mask);
}

// The mask belongs to a thread, so this must run on the one that constructed the object.
AsyncSignalsBlocked::~AsyncSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &saved_->mask, nullptr); }
