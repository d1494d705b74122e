// The files of the run form one queue in enumeration order, a ring of
// slots. The enumerator thread appends to it; workers take the next file
// nobody has taken yet and search it into a record; the showing thread goes
// down the queue in order and shows each file: it replays a finished record,
// waits for a record in progress, or takes a file nobody has started and
// searches it itself. A
// worker gives a file back to the showing thread (which then searches it as
// a run on one thread would) whenever its record is not certain to be what
// that search would show: the file does not open without waiting, is not a
// regular file, is large, is standard output's own file, or its record
// outgrows its share of the budget.
#include "files/search_ahead.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "console/signals.h"
#include "search/file_posix.h"
#include "search/record.h"

namespace {

// Memory for the records held ahead, finished or in progress.
constexpr size_t kRecordBudget = 16 * 1024 * 1024;
// A file's record may hold at most this share of the budget.
constexpr size_t kRecordShareMin = 64 * 1024;
constexpr size_t kRecordShareMax = 1024 * 1024;
// Files enumerated but not yet shown, at most: the slots of the ring.
constexpr size_t kRing = 4096;
// From this size on a file is left to the showing thread, which maps it.
constexpr uint64_t kLargeFile = 4 * 1024 * 1024;
// Rounds a thread with nothing to do looks again before it sleeps: files
// come and go every few microseconds, and a sleep and a wake cost more.
constexpr int kSpinRounds = 200;

enum SlotState : int { kQueued, kRecorded, kShowHere };

struct Slot {
  std::string path;
  bool regular = false;  // the enumeration saw a regular file
  std::atomic<int> state{kQueued};
  SearchRecord record;
};

// The indexes count the run's files from 0; file i is in slot i % kRing.
// Files [first, enumerated) are in the ring, [next_claim, enumerated) are
// taken by nobody yet. Only the enumerator moves `enumerated`, only the
// showing thread moves `first`; `next_claim` moves by compare-and-swap.
struct Queue {
  std::unique_ptr<Slot[]> slots = std::make_unique<Slot[]>(kRing);
  std::atomic<size_t> enumerated{0};
  std::atomic<size_t> next_claim{0};
  std::atomic<size_t> first{0};
  std::atomic<bool> enumeration_done{false};
  std::atomic<size_t> held{0};  // bytes of the finished records not yet shown
  std::atomic<bool> stop{false};  // the run ends: every thread returns

  // Sleeping: a thread says that it waits before it looks a last time, and
  // whoever changes what it waits for wakes it only when it said so.
  std::mutex mu;
  std::condition_variable work_cv, enum_cv, show_cv;
  std::atomic<int> idle_workers{0};
  std::atomic<int> enumerator_waits{0};
  std::atomic<int> show_waits{0};

  void wake(std::condition_variable& cv, const std::atomic<int>& waiting, bool all = false) {
    if (waiting.load() == 0) return;
    std::lock_guard<std::mutex> lock(mu);
    if (all)
      cv.notify_all();
    else
      cv.notify_one();
  }

  template <typename Ready>
  void wait(std::condition_variable& cv, std::atomic<int>& waiting, Ready ready) {
    for (int i = 0; i < kSpinRounds; ++i) {
      if (ready()) return;
      std::this_thread::yield();
    }
    std::unique_lock<std::mutex> lock(mu);
    waiting.fetch_add(1);
    cv.wait(lock, ready);
    waiting.fetch_sub(1);
  }
};

class QueueVisitor : public FileVisitor {
 public:
  explicit QueueVisitor(Queue& q) : q_(q) {}
  bool visit(const std::string& path, bool regular) override {
    const size_t e = q_.enumerated.load(std::memory_order_relaxed);
    auto room = [&] { return q_.stop.load() || e - q_.first.load() < kRing; };
    if (!room()) q_.wait(q_.enum_cv, q_.enumerator_waits, room);
    if (q_.stop.load()) return false;
    Slot& s = q_.slots[e % kRing];
    s.path = path;
    s.regular = regular;
    s.state.store(kQueued, std::memory_order_relaxed);
    q_.enumerated.store(e + 1);
    q_.wake(q_.work_cv, q_.idle_workers);
    q_.wake(q_.show_cv, q_.show_waits);
    return true;
  }
  bool stopping(bool) override { return q_.stop.load(); }

 private:
  Queue& q_;
};

struct AheadContext {
  const SearchConfig* config;
  Queue* queue;
  size_t share;  // bytes a record may hold
  FileInfo output;  // standard output's file, when it is a regular one
};

// Searches the file of slot `s` into its record; false when the showing
// thread must search it itself.
bool search_one_ahead(const AheadContext& c, FileSearch& fs, Slot& s) {
  const Settings& set = c.config->settings;
  const FilePlan plan = plan_file(set, s.path);
  if (!plan.is_text && set.binary_option == 1) return false;  // /nt: nothing to read
  // Only what was listed as a regular file is opened here: opening a FIFO,
  // even without waiting, would let its writer go on.
  if (!s.regular) return false;
  int fd = file_open_nowait(s.path.c_str());
  if (fd < 0) return false;
  FileInfo info;
  if (!file_info(fd, &info) || !info.regular || info.size >= kLargeFile ||
      (c.output.regular && info.device == c.output.device && info.inode == c.output.inode)) {
    file_close(fd);
    return false;
  }
  start_file(fs, plan);
  attach_input(fs.reader, fd, true, info.size);
  RecordingSink sink(&s.record, c.share, set.quiet != 0, &c.queue->stop);
  fs.sink = &sink;
  search_open_file(fs);
  fs.sink = nullptr;
  close_input(fs.reader);
  return !sink.overflowed();
}

// Takes the next file nobody has taken; false when there is none to take
// now. `file` is set to its index.
bool claim(Queue& q, size_t* file) {
  size_t c = q.next_claim.load();
  while (c < q.enumerated.load() && q.held.load() < kRecordBudget) {
    if (q.next_claim.compare_exchange_weak(c, c + 1)) {
      *file = c;
      return true;
    }
  }
  return false;
}

void worker(const AheadContext& c) {
  Queue& q = *c.queue;
  FileSearch fs;
  fs.config = c.config;
  fs.reader.map_from = SIZE_MAX;  // read, never mapped
  for (;;) {
    size_t i;
    auto ready = [&] {
      return q.stop.load() || claim(q, &i) ||
             (q.enumeration_done.load() && q.next_claim.load() >= q.enumerated.load());
    };
    // claim() inside ready() takes the file when there is one.
    i = SIZE_MAX;
    if (!ready()) q.wait(q.work_cv, q.idle_workers, ready);
    if (i == SIZE_MAX) return;  // stopped, or every file taken
    if (q.stop.load()) return;
    Slot& s = q.slots[i % kRing];
    bool recorded = search_one_ahead(c, fs, s);
    if (!recorded) s.record.data = std::vector<unsigned char>();
    q.held.fetch_add(s.record.data.capacity());
    s.state.store(recorded ? kRecorded : kShowHere);
    q.wake(q.show_cv, q.show_waits);
  }
}

// Threads started here take no asynchronous signals: Ctrl-C and the rest go
// to the showing thread, whose waits they must end.
class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    for (int sig : {SIGBUS, SIGSEGV, SIGFPE, SIGILL, SIGABRT}) sigdelset(&all, sig);
    pthread_sigmask(SIG_BLOCK, &all, &saved_);
  }
  ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

 private:
  sigset_t saved_;
};

}  // namespace

int search_threads() {
  static const int threads = [] {
    if (const char* forced = std::getenv("ZELK_TEST_THREADS")) {
      int n = std::atoi(forced);
      if (n >= 1) return std::min(n, 256);
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return std::max(1, CPU_COUNT(&set));
  }();
  return threads;
}

void search_run_ahead(Zelk& z, const SearchConfig& config, int threads,
                      const std::function<void(FileVisitor&)>& enumerate) {
  Queue q;
  AheadContext c;
  c.config = &config;
  c.queue = &q;
  const size_t workers = static_cast<size_t>(std::max(1, threads - 1));
  c.share = std::clamp(kRecordBudget / (2 * workers), kRecordShareMin, kRecordShareMax);
  file_info(1, &c.output);

  std::vector<std::thread> pool;
  {
    SignalsBlocked blocked;
    pool.emplace_back([&] {
      QueueVisitor v(q);
      enumerate(v);
      q.enumeration_done.store(true);
      q.wake(q.work_cv, q.idle_workers, true);
      q.wake(q.show_cv, q.show_waits);
    });
    for (size_t i = 0; i < workers; ++i) pool.emplace_back([&] { worker(c); });
  }

  FileSearch fs;  // for the files shown here
  fs.config = &config;
  for (size_t i = 0;; ++i) {
    // The next file, once it is enumerated and nobody is searching it.
    auto listed = [&] { return q.enumerated.load() > i || q.enumeration_done.load(); };
    if (!listed()) q.wait(q.show_cv, q.show_waits, listed);
    if (q.enumerated.load() <= i) break;  // every file shown
    Slot& s = q.slots[i % kRing];
    size_t expected = i;
    bool here = q.next_claim.compare_exchange_strong(expected, i + 1);
    if (!here) {
      auto done = [&] { return s.state.load() != kQueued; };
      if (!done()) q.wait(q.show_cv, q.show_waits, done);
      here = s.state.load() == kShowHere;
    }
    const bool go_on = show_file(z, fs, s.path, here ? nullptr : &s.record);
    const size_t held = q.held.load();
    q.held.fetch_sub(s.record.data.capacity());
    s.record.data = std::vector<unsigned char>();
    q.first.store(i + 1);
    if (held >= kRecordBudget) q.wake(q.work_cv, q.idle_workers, true);
    q.wake(q.enum_cv, q.enumerator_waits);
    if (!go_on) break;
  }
  q.stop.store(true);
  q.wake(q.work_cv, q.idle_workers, true);
  q.wake(q.enum_cv, q.enumerator_waits);
  for (std::thread& t : pool) t.join();
}
