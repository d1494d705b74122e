// The one way the search-ahead threads wait for each other: a thread looks
// again for a measured time (spinning), then sleeps on a word (park.h);
// whoever makes what it waits for come true wakes it. No lock is taken on
// either side. The spin is EngineLimits::spin_us: files come and go every
// few microseconds, and a sleep and a wake cost more than that.
#pragma once

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>

#include "files/park.h"
#include "files/spin_wait.h"

// What a waiter does in the window between its last look at what it waits
// for and its sleep: nothing. A test puts a delay there, where a wake that
// came in the window would be lost were the word read after the look.
struct NoWaitHooks {
  static void before_sleep() {}
};

// A place where threads wait. A sleeper first reads `epoch_`, then says it
// sleeps (`asleep_`), then looks a last time and sleeps only while `epoch_`
// still holds what it read: a wake, which moves `epoch_` on, that comes
// after the last look keeps it from sleeping. A waker wakes only when a
// thread said it sleeps and none still spins (a spinner sees the change
// itself, or sleeps only after a last look that sees it).
template <typename Hooks = NoWaitHooks>
class alignas(64) BasicWaiter {
 public:
  explicit BasicWaiter(std::chrono::nanoseconds spin = std::chrono::microseconds(150))
      : spin_(spin) {}
  BasicWaiter(const BasicWaiter&) = delete;
  BasicWaiter& operator=(const BasicWaiter&) = delete;

  // Waits until `ready()` holds (it is called again and again, and may
  // take what it finds); with `spin` false the thread sleeps at once.
  template <typename Ready>
  void wait(Ready ready, bool spin = true) {
    if (spin && spun_until(ready)) return;
    sleep_until(ready, -1);
  }
  // As wait(), for `ms` milliseconds at most; whether `ready()` holds.
  template <typename Ready>
  bool wait_for(Ready ready, int ms, bool spin = true) {
    if (spin && spun_until(ready)) return true;
    return sleep_until(ready, ms);
  }
  // Looks again for the measured time only; whether `ready()` came to hold.
  template <typename Ready>
  bool spun_until(Ready ready) {
    spinning_.fetch_add(1);
    const auto until = std::chrono::steady_clock::now() + spin_;
    bool got;
    while (!(got = ready()) && std::chrono::steady_clock::now() < until) {
      for (int k = 0; k < 8; ++k) cpu_relax();
    }
    spinning_.fetch_sub(1);
    return got;
  }

  // Wakes `count` sleepers (what was waited for changed first).
  void wake(int count = 1) {
    if (asleep_.load() == 0 || spinning_.load() > 0) return;
    epoch_.fetch_add(1);
    park_wake(&epoch_, count);
  }
  // Wakes every sleeper, spinners or not.
  void wake_all() {
    if (asleep_.load() == 0) return;
    epoch_.fetch_add(1);
    park_wake(&epoch_, INT_MAX);
  }
  // Whether a thread said it sleeps here.
  bool has_sleepers() const { return asleep_.load() != 0; }

 private:
  template <typename Ready>
  bool sleep_until(Ready ready, int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      const uint32_t seen = epoch_.load();
      asleep_.fetch_add(1);
      if (ready()) {
        asleep_.fetch_sub(1);
        return true;
      }
      int left = -1;
      if (ms >= 0) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) {
          asleep_.fetch_sub(1);
          return false;
        }
        left = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(until - now).count());
      }
      Hooks::before_sleep();
      park_wait(&epoch_, seen, left);
      asleep_.fetch_sub(1);
    }
  }

  std::atomic<uint32_t> epoch_{0};
  std::atomic<int> asleep_{0};
  // Changed by every spin, and looked at only once `asleep_` says some
  // thread sleeps: on a line of its own, apart from what every wake reads.
  alignas(64) std::atomic<int> spinning_{0};
  const std::chrono::nanoseconds spin_;
};

using Waiter = BasicWaiter<>;
