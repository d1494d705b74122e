// Parking on a word with the Linux futex call.
#include "files/park.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t),
              "a futex is a plain 32-bit word");

void park_wait(std::atomic<uint32_t>* word, uint32_t expected, int ms) {
  struct timespec limit;
  struct timespec* bound = nullptr;
  if (ms >= 0) {
    limit.tv_sec = ms / 1000;
    limit.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    bound = &limit;
  }
  // EAGAIN (the word changed), EINTR and a timeout all end the wait.
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT_PRIVATE, expected, bound,
          nullptr, 0);
}

void park_wake(std::atomic<uint32_t>* word, int count) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE_PRIVATE, count, nullptr,
          nullptr, 0);
}
