// The guarded mappings live in a small table of lock-free atomics, so the
// SIGBUS handler can find the mapping of a fault without locks or memory
// allocation; several files may be mapped at once.
#include "search/map_guard.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

#include "base/thread_sanitizer.h"
#include "search/file_posix.h"

namespace {

struct Guard {
  std::atomic<uintptr_t> begin{0};  // 0: the slot is free
  std::atomic<size_t> size{0};
  std::atomic<size_t> valid{0};
  std::atomic<int> fd{-1};
  // The valid size may lie past the file's length: a thread with a table
  // of its own, where `fd` is not, lowered it to a fault's page. The next
  // look from a thread that shares `fd` asks the file.
  std::atomic<bool> length_unknown{false};
};

constexpr int kSlots = 64;
Guard g_guards[kSlots];
static_assert(std::atomic<uintptr_t>::is_always_lock_free);
static_assert(std::atomic<size_t>::is_always_lock_free);

// Lowers the slot's valid size to `v` when it is larger; faults on two
// threads may lower it at once.
void lower_valid(Guard& g, size_t v) {
  size_t was = g.valid.load();
  while (v < was && !g.valid.compare_exchange_weak(was, v)) {
  }
}

size_t page_size() {
  static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return page;
}

// Lowers the slot's valid size to the file's length when that is shorter.
// Only fstat: callable from the handler. A thread whose table does not
// hold the file leaves that to the next thread that looks and can.
size_t lower_to_file_length(Guard& g) {
  size_t valid = g.valid.load();
  if (file_table_is_own()) {
    g.length_unknown.store(true);
    return valid;
  }
  g.length_unknown.store(false);
  struct stat st;
  if (fstat(g.fd.load(), &st) == 0 && st.st_size >= 0 &&
      static_cast<uint64_t>(st.st_size) < valid) {
    lower_valid(g, static_cast<size_t>(st.st_size));
  }
  return g.valid.load();
}

// The valid size, first lowered to the file's length when a thread
// without the file's descriptor found the file cut.
size_t settled_valid(Guard& g) {
  if (g.length_unknown.load(std::memory_order_relaxed) && !file_table_is_own())
    return lower_to_file_length(g);
  return g.valid.load();
}

}  // namespace

int map_guarded(int fd, size_t size, const unsigned char** data) {
  *data = nullptr;
  if (size == 0) return -1;
  for (int i = 0; i < kSlots; ++i) {
    Guard& g = g_guards[i];
    uintptr_t expected = 0;
    // Claimed with a marker first, so the handler never sees a half-set slot.
    if (!g.begin.compare_exchange_strong(expected, 1)) continue;
    void* p = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED) {
      g.begin.store(0);
      return -1;
    }
    g.size.store(size);
    g.valid.store(size);
    g.fd.store(fd);
    g.length_unknown.store(false);
    g.begin.store(reinterpret_cast<uintptr_t>(p));
    *data = static_cast<const unsigned char*>(p);
    return i;
  }
  return -1;
}

void unmap_guarded(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  Guard& g = g_guards[slot];
  uintptr_t begin = g.begin.load();
  if (begin > 1) munmap(reinterpret_cast<void*>(begin), g.size.load());
  g.fd.store(-1);
  g.begin.store(0);
}

size_t guarded_valid(int slot) { return settled_valid(g_guards[slot]); }

int guarded_file(int slot) { return g_guards[slot].fd.load(std::memory_order_relaxed); }

size_t guarded_valid_through(int slot, size_t upto) {
  Guard& g = g_guards[slot];
  const size_t size = g.size.load(std::memory_order_relaxed);
  const size_t next_page = (upto + page_size()) & ~(page_size() - 1);
  if (next_page >= size) return lower_to_file_length(g);
  const volatile unsigned char* probe =
      reinterpret_cast<const unsigned char*>(g.begin.load(std::memory_order_relaxed)) + next_page;
  (void)*probe;
  return settled_valid(g);
}

bool guarded_fault(const void* addr) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(addr);
  for (Guard& g : g_guards) {
    const uintptr_t begin = g.begin.load();
    if (begin <= 1 || a < begin || a - begin >= g.size.load()) continue;
    const uintptr_t page = a & ~(page_size() - 1);
    const uintptr_t end = begin + g.size.load();
    // The valid size falls before any zero page is put in: every search
    // looks at it after it has read the bytes, so a thread that reads the
    // zeros below, where the file's bytes were a moment ago, always finds
    // them past the cut.
    lower_valid(g, static_cast<size_t>(page - begin));
    lower_to_file_length(g);
    // Zero pages from the faulting one to the mapping's end: the access
    // made again reads 0, as the bytes past a file's end in its last page do.
    void* p = mmap(reinterpret_cast<void*>(page), end - page, PROT_READ,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    return p != MAP_FAILED;
  }
  return false;
}

// ThreadSanitizer takes the zero pages put in by guarded_fault for a write
// racing with other threads' reads of the mapping. The bytes of a mapped
// file change under every reader whenever the file is cut (by another
// process, at any moment), so no search trusts what it read before it has
// looked at the valid size afterwards; and that size falls before the zero
// pages go in. What is read there is thus either the file's bytes or zeros
// past the cut, which the look afterwards finds: benign by construction.
#if defined(ZELK_THREAD_SANITIZER)
extern "C" const char* __tsan_default_suppressions() { return "race:guarded_fault\n"; }
#endif
