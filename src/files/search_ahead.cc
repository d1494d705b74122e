// The files of the run form one queue in enumeration order. The enumerator
// thread appends to it; workers take the next file nobody has taken yet and
// search it into a record; the showing thread goes down the queue in order
// and shows each file: it replays a finished record, waits for a record in
// progress, or takes a file nobody has started and searches it itself. A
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
#include <deque>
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
// A file's record may hold at most this share of the budget...
constexpr size_t kRecordShareMin = 64 * 1024;
constexpr size_t kRecordShareMax = 1024 * 1024;
// Files enumerated but not yet shown, at most.
constexpr size_t kMostAhead = 4096;
// From this size on a file is left to the showing thread, which maps it.
constexpr uint64_t kLargeFile = 4 * 1024 * 1024;

enum class JobState { kQueued, kWorking, kRecorded, kShowHere };

struct Job {
  std::string path;
  bool regular = false;  // the enumeration saw a regular file
  JobState state = JobState::kQueued;
  SearchRecord record;
};

struct Queue {
  std::mutex mu;
  std::condition_variable work_cv;  // workers and the enumerator wait here
  std::condition_variable show_cv;  // the showing thread waits here
  std::deque<std::unique_ptr<Job>> jobs;  // jobs[0] is the file shown next
  size_t first = 0;       // index in the run of jobs[0]
  size_t enumerated = 0;  // files appended so far
  size_t next_claim = 0;  // the first file nobody has taken
  bool enumeration_done = false;
  size_t held = 0;        // bytes of the finished records not yet shown
  std::atomic<bool> stop{false};  // the run ends: every thread returns
};

class QueueVisitor : public FileVisitor {
 public:
  explicit QueueVisitor(Queue& q) : q_(q) {}
  bool visit(const std::string& path, bool regular) override {
    std::unique_lock<std::mutex> lock(q_.mu);
    q_.work_cv.wait(lock, [&] {
      return q_.stop.load() || q_.enumerated - q_.first < kMostAhead;
    });
    if (q_.stop.load()) return false;
    auto job = std::make_unique<Job>();
    job->path = path;
    job->regular = regular;
    q_.jobs.push_back(std::move(job));
    q_.enumerated += 1;
    q_.work_cv.notify_all();
    q_.show_cv.notify_one();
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

// Searches `path` into `record`; false when the showing thread must search
// it itself.
bool search_one_ahead(const AheadContext& c, FileSearch& fs, const Job& job,
                      SearchRecord* record) {
  const Settings& s = c.config->settings;
  const FilePlan plan = plan_file(s, job.path);
  if (!plan.is_text && s.binary_option == 1) return false;  // /nt: nothing to read
  // Only what was listed as a regular file is opened here: opening a FIFO,
  // even without waiting, would let its writer go on.
  if (!job.regular) return false;
  int fd = file_open_nowait(job.path.c_str());
  if (fd < 0) return false;
  FileInfo info;
  if (!file_info(fd, &info) || !info.regular || info.size >= kLargeFile ||
      (c.output.regular && info.device == c.output.device && info.inode == c.output.inode)) {
    file_close(fd);
    return false;
  }
  start_file(fs, plan);
  attach_input(fs.reader, fd);
  RecordingSink sink(record, c.share, s.quiet != 0, &c.queue->stop);
  fs.sink = &sink;
  search_open_file(fs);
  fs.sink = nullptr;
  close_input(fs.reader);
  return !sink.overflowed();
}

void worker(const AheadContext& c) {
  Queue& q = *c.queue;
  FileSearch fs;
  fs.config = c.config;
  fs.reader.map_from = SIZE_MAX;  // read, never mapped
  for (;;) {
    Job* job;
    {
      std::unique_lock<std::mutex> lock(q.mu);
      q.work_cv.wait(lock, [&] {
        return q.stop.load() || (q.next_claim < q.enumerated && q.held < kRecordBudget) ||
               (q.enumeration_done && q.next_claim >= q.enumerated);
      });
      if (q.stop.load() || q.next_claim >= q.enumerated) return;
      job = q.jobs[q.next_claim - q.first].get();
      q.next_claim += 1;
      job->state = JobState::kWorking;
    }
    bool recorded = search_one_ahead(c, fs, *job, &job->record);
    if (!recorded) {
      job->record.data.clear();
      job->record.data.shrink_to_fit();
    }
    {
      std::lock_guard<std::mutex> lock(q.mu);
      job->state = recorded ? JobState::kRecorded : JobState::kShowHere;
      q.held += job->record.data.capacity();
    }
    q.show_cv.notify_one();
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
      std::lock_guard<std::mutex> lock(q.mu);
      q.enumeration_done = true;
      q.work_cv.notify_all();
      q.show_cv.notify_one();
    });
    for (size_t i = 0; i < workers; ++i) pool.emplace_back([&] { worker(c); });
  }

  FileSearch fs;  // for the files shown here
  fs.config = &config;
  for (;;) {
    Job* job;
    {
      std::unique_lock<std::mutex> lock(q.mu);
      // The next file, once it is enumerated and nobody is searching it.
      q.show_cv.wait(lock, [&] { return q.first < q.enumerated || q.enumeration_done; });
      if (q.first >= q.enumerated) break;  // every file shown
      job = q.jobs.front().get();
      if (q.next_claim == q.first) {
        q.next_claim += 1;
        job->state = JobState::kShowHere;
      }
      q.show_cv.wait(lock, [&] { return job->state != JobState::kWorking; });
    }
    const bool go_on =
        show_file(z, fs, job->path, job->state == JobState::kRecorded ? &job->record : nullptr);
    {
      std::lock_guard<std::mutex> lock(q.mu);
      q.held -= job->record.data.capacity();
      q.jobs.pop_front();
      q.first += 1;
    }
    q.work_cv.notify_all();
    if (!go_on) break;
  }
  {
    std::lock_guard<std::mutex> lock(q.mu);
    q.stop.store(true);
  }
  q.work_cv.notify_all();
  for (std::thread& t : pool) t.join();
}
