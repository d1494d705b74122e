// Heap settings for a run on several threads (glibc's allocator).
#include "files/heap.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>  // defines __GLIBC__ under glibc
#include <sys/resource.h>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#include <pthread.h>
#endif

namespace {
// Each thread's heap grows by this much at a time and keeps up to this much
// freed at its top. Growing or shrinking a heap changes the process's
// memory map, which stops every thread's page faults meanwhile; address
// space reserved this way costs no memory until it is used.
constexpr int kHeapStep = 16 * 1024 * 1024;
constexpr int kHeapKept = 64 * 1024 * 1024;
// The stack of each thread started from here on. The searches need little
// of it; the default (the stack limit, often 8 MiB) counts against a limit
// on address space (ulimit -v) with every thread.
constexpr size_t kThreadStack = 1024 * 1024;
}  // namespace

size_t address_space_left() {
  struct rlimit rl;
  if (getrlimit(RLIMIT_AS, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
  // The first field of /proc/self/statm: pages mapped now.
  size_t pages = 0;
  if (FILE* f = fopen("/proc/self/statm", "re")) {
    if (fscanf(f, "%zu", &pages) != 1) pages = 0;
    fclose(f);
  }
  const size_t used = pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return rl.rlim_cur > used ? static_cast<size_t>(rl.rlim_cur - used) : 0;
}

void heap_for_threads() {
#if defined(__GLIBC__)
  // A step the address space cannot give would make an allocation fail
  // that fits without it.
  const size_t room = address_space_left();
  if (room >= size_t{kHeapKept} * 8) {
    mallopt(M_TOP_PAD, kHeapStep);
    mallopt(M_TRIM_THRESHOLD, kHeapKept);
  }
  // Each thread's own heap reserves 64 MiB of address space at once: under
  // a limit, the threads share the process's heap instead.
  if (room < size_t{kHeapKept} * 64) mallopt(M_ARENA_MAX, 1);
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) == 0) {
    if (pthread_attr_setstacksize(&attr, kThreadStack) == 0) pthread_setattr_default_np(&attr);
    pthread_attr_destroy(&attr);
  }
#endif
}
