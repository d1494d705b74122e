// A mutex for locks held a few instructions at a time (a free list, a few
// set operations): a thread that finds it held tries it again for a
// measured moment, as its holder lets go in far less, before it sleeps in
// the mutex (a holder that lost its processor needs one back first).
#pragma once

#include <chrono>
#include <mutex>

class ShortLock {
 public:
  void lock() {
    if (mu_.try_lock()) return;
    const auto until = std::chrono::steady_clock::now() + kSpin;
    do {
      for (int k = 0; k < 16; ++k) pause();
      if (mu_.try_lock()) return;
    } while (std::chrono::steady_clock::now() < until);
    mu_.lock();
  }
  bool try_lock() { return mu_.try_lock(); }
  void unlock() { mu_.unlock(); }

 private:
  // Holders let go within a microsecond; a waiter that looked this long
  // has met one that lost its processor.
  static constexpr std::chrono::microseconds kSpin{20};
  static void pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
  std::mutex mu_;
};
