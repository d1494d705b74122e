// Threads with a stack of a set size: one started the usual way takes the
// process's stack limit (`ulimit -s`) as its size, and a small limit would
// leave a search no room. POSIX implementation in thread_posix.cc.
#pragma once

#include <cstddef>
#include <functional>

// The stack each thread of a run is given: the usual limit's 8 MiB, of
// which a thread touches only the pages it uses.
constexpr size_t kThreadStack = size_t{8} << 20;

class Thread {
 public:
  Thread() = default;
  ~Thread() { join(); }
  Thread(Thread&& other) noexcept;
  Thread& operator=(Thread&&) = delete;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Runs `run` on a new thread with a stack of `stack` bytes and the
  // caller's signal mask. False when no thread can be had (no memory or no
  // thread left): nothing runs.
  bool start(std::function<void()> run, size_t stack = kThreadStack);
  // Waits for the thread to end (nothing when none was started).
  void join();

 private:
  unsigned long id_ = 0;
  bool running_ = false;
};

// Runs `run` and returns what it returns: on a thread with a stack of
// kThreadStack bytes when the process's stack limit is smaller, so that a
// run never meets that limit; the signals meant for the process then go to
// that thread while the caller waits. On the caller's thread otherwise, or
// when no thread can be had.
int run_with_stack(const std::function<int()>& run);
