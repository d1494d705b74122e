// Reads kept in flight on a cold page cache. Each worker reads one file at
// a time, so when reads wait for the disk no more reads are outstanding
// than there are workers. Once the workers' opens are seen to wait, the
// walk hands the paths it enumerates to a few dozen hint threads as well,
// which open each file, ask the system to read it in (posix_fadvise
// WILLNEED) and close it: when a worker comes to the file, its data is
// there or on its way. On a warm cache nothing of this runs: the walk
// looks at one flag per file.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "files/fd_gate.h"
#include "files/thread.h"

class ReadHints {
 public:
  // `threads` hint threads at most, started once the reads wait; each
  // open goes through `gate` (none when the helpers may open no more).
  // With `disk_reads_seen`, a slow open counts only when the thread that
  // made it has read from the disk since its last slow one (tests that time
  // opens alone turn it off).
  ReadHints(FdGate& gate, int threads, bool disk_reads_seen = true)
      : gate_(gate), threads_wanted_(threads), disk_reads_seen_(disk_reads_seen) {}
  ~ReadHints() { stop(); }
  ReadHints(const ReadHints&) = delete;
  ReadHints& operator=(const ReadHints&) = delete;

  // Whether the walk is to hand its paths over.
  bool active() const { return active_.load(std::memory_order_relaxed); }
  // A worker's open (with its first read) took `took`: once many of them,
  // and a good share of all, waited for the disk, the hint threads start.
  // A slow open that read nothing from the disk (a thread that lost its
  // processor, or a first open of a thread just started) is not counted:
  // on a warm cache of a few thousand files, the first opens of fifteen
  // threads alone were a quarter of the first sixty and started the hints,
  // which then opened every file a second time (1 run in 6 took 3-8x as
  // long).
  void note_open(std::chrono::nanoseconds took);
  // The walk: files it enumerated, when active(); `paths` is emptied.
  void push(std::vector<std::string>* paths);
  // Ends the hint threads (what is queued is dropped) and waits for them.
  void stop();

 private:
  void run();

  // An open that takes this long waited for the disk: on the kernel tree
  // a cached one took under 50 us for all but 0.2% of the files, and on a
  // cold cache 70% took longer than this. This many of them, and a
  // quarter of all opens at least, start the hints.
  static constexpr std::chrono::microseconds kSlowOpen{100};
  static constexpr int kSlowOpens = 16;
  // Paths queued at most: the hints need be no further ahead than this.
  static constexpr size_t kQueuedMost = 4096;

  FdGate& gate_;
  const int threads_wanted_;
  const bool disk_reads_seen_;
  std::atomic<bool> active_{false};
  std::atomic<int> slow_{0};
  std::atomic<int> opens_{0};
  std::mutex mu_;
  std::condition_variable work_;
  std::deque<std::string> paths_;
  bool ending_ = false;
  std::vector<Thread> threads_;  // started and joined under mu_
  static constexpr size_t kHintStack = 256 * 1024;
};
