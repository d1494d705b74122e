// Heap settings for a run on several threads (glibc's allocator).
#include "files/heap.h"

#include <stdlib.h>  // defines __GLIBC__ under glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {
// Each thread's heap grows by this much at a time and keeps up to this much
// freed at its top. Growing or shrinking a heap changes the process's
// memory map, which stops every thread's page faults meanwhile; address
// space reserved this way costs no memory until it is used.
constexpr int kHeapStep = 16 * 1024 * 1024;
constexpr int kHeapKept = 64 * 1024 * 1024;
}  // namespace

void heap_for_threads() {
#if defined(__GLIBC__)
  mallopt(M_TOP_PAD, kHeapStep);
  mallopt(M_TRIM_THRESHOLD, kHeapKept);
#endif
}
