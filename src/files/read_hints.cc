#include "files/read_hints.h"

#include "files/engine_os.h"

void ReadHints::note_open(std::chrono::nanoseconds took) {
  if (active()) return;
  const int opens = opens_.fetch_add(1, std::memory_order_relaxed) + 1;
  if (took < kSlowOpen) return;
  if (disk_reads_seen_) {
    // What this thread has read from the disk at its last slow open.
    thread_local long blocks_seen = 0;
    const long blocks = thread_blocks_read();
    const bool read_from_disk = blocks > blocks_seen;
    blocks_seen = blocks;
    if (!read_from_disk) return;
  }
  const int slow = slow_.fetch_add(1) + 1;
  if (slow < kSlowOpens || slow * 4 < opens) return;
  std::lock_guard<std::mutex> lock(mu_);
  if (ending_ || !threads_.empty()) return;
  // Fewer hint threads, or none: the workers read as they do anyway. A
  // hint thread's work is shallow: a small stack of its own size does.
  threads_.reserve(static_cast<size_t>(threads_wanted_));
  for (int i = 0; i < threads_wanted_; ++i) {
    threads_.emplace_back();
    if (!threads_.back().start([this] { run(); }, kHintStack)) {
      threads_.pop_back();
      break;
    }
  }
  if (!threads_.empty()) active_.store(true);
}

void ReadHints::push(std::vector<std::string>* paths) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (std::string& p : *paths) {
      if (ending_ || paths_.size() >= kQueuedMost) break;
      paths_.push_back(std::move(p));
    }
  }
  paths->clear();
  work_.notify_all();
}

void ReadHints::run() {
  std::string path;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mu_);
      work_.wait(lock, [this] { return ending_ || !paths_.empty(); });
      if (ending_) return;
      path.swap(paths_.front());
      paths_.pop_front();
    }
    if (!gate_.enter()) continue;
    hint_file_read(path.c_str());
    gate_.leave();
  }
}

void ReadHints::stop() {
  std::vector<Thread> threads;
  {
    std::lock_guard<std::mutex> lock(mu_);
    ending_ = true;
    paths_.clear();
    threads.swap(threads_);
  }
  active_.store(false);
  work_.notify_all();
  for (Thread& t : threads) t.join();
}
