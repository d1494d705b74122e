// The files of the run form one queue in enumeration order, a ring of
// slots. The enumerator thread appends to it; workers take the next file
// nobody has taken yet and search it into a record; the showing thread goes
// down the queue in order and shows each file: it replays a finished record,
// waits for a record in progress, or takes a file nobody has started and
// searches it itself. A worker gives a file back to the showing thread
// (which then opens and searches it as a run on one thread would, messages
// included) whenever its record is not certain to be what that search would
// show: a name typed that is no regular file, a file that does not open,
// is not a regular file or is standard output's own file, a read that
// failed, a line longer than a worker holds (EngineLimits::worker_line),
// a record that outgrows its share of the budget, memory the worker cannot
// get; and a file large enough to be searched in chunks by every thread
// while it is shown (files/chunk_ahead.h). A directory that could not be
// listed takes a slot of its own, so that its message comes in its place.
// Every limit comes from one EngineLimits record. When descriptors or
// memory run short, the engine does less (files/fd_gate.h): helpers give
// their work back, and the walk goes in step with the showing thread.
#include "files/search_ahead.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/seams.h"
#include "console/messages.h"
#include "console/pager.h"
#include "console/print_ahead.h"
#include "console/status.h"
#include "files/chunk_ahead.h"
#include "files/find_state.h"
#include "files/engine_limits.h"
#include "files/engine_os.h"
#include "files/fd_gate.h"
#include "files/heap.h"
#include "files/listing_ahead.h"
#include "files/order_ring.h"
#include "files/read_hints.h"
#include "files/thread.h"
#include "files/waiter.h"
#include "search/file_posix.h"
#include "search/reader.h"
#include "search/record.h"
#include "search/scan_file.h"

namespace {

// Of the record chunks (EngineLimits::record_chunks), a worker starts a
// file only while fewer than three quarters are in use, so that the files
// in progress find room; once that many are in use the workers sleep until
// the showing thread has brought it down to half, so that they are not
// woken for every file shown. A file that takes long (a large one) holds
// up the showing of the files after it, while the workers go on with the
// rest of the ring.

using SlotState = OrderRing::State;
constexpr SlotState kRecorded = OrderRing::kDone;
constexpr SlotState kShowHere = OrderRing::kShowHere;

// While the showing thread waits for the enumeration or for a worker, it
// looks at the keys this often.
constexpr int kWalkPollMs = 20;

// Address space a worker may take, at most: its stack, its buffers, its
// share of the heap.
constexpr size_t kAddressPerWorker = 16 * 1024 * 1024;

bool run_ahead(const ShowSide& side, const SearchConfig& config, int threads, const EngineLimits& limits,
               FindState* enumerator_find, const std::function<void(FileVisitor&)>& enumerate,
               EngineReport* report);

// A directory the walk held open, duplicated for its files that wait in
// the ring: they are opened relative to it, as the walk itself would open
// them, and it is closed with the last of them.
struct SharedDir {
  SharedDir(int f, std::atomic<int>* h) : fd(f), held(h) { held->fetch_add(1); }
  ~SharedDir() {
    dir_close(fd);
    held->fetch_sub(1);
  }
  SharedDir(const SharedDir&) = delete;
  SharedDir& operator=(const SharedDir&) = delete;
  const int fd;
  std::atomic<int>* held;
};

// A cache line.
constexpr size_t kLine = 64;

// Hint threads on a cold cache (files/read_hints.h). On the kernel tree,
// cold, 16 ran 0.76x the time of none and 48 no faster (bench/engine.py,
// KC).
constexpr int kHintThreads = 16;

// Threads from which the walk has a CPU to itself (see run_ahead): on 15
// CPUs one worker fewer ran the kernel tree 0.92x the time; on 8, 1.01x.
constexpr int kWalkOwnCpuFrom = 12;

// Directories held so at most: a quarter of the descriptors the process
// may open, and no more than this. Beyond, or once descriptors ran short,
// files are opened by their whole path (but for paths too long for that).
constexpr int kDirsHeldMost = 1024;

int dirs_to_hold() { return std::min(descriptor_limit() / 4, kDirsHeldMost); }

struct Slot {
  FileToShow file;
  std::shared_ptr<SharedDir> dir;  // what file.open_dir belongs to
  bool unlistable = false;  // not a file: a directory that could not be listed
  int error = 0;            // its errno
  SearchRecord record;
};

// The run's files in the ring (files/order_ring.h), counted from 0: file i
// is in slot order.slot_of(i). Files [first, listed) are in the ring. Only
// the walk lists files, only the showing thread shows them.
struct Queue {
  explicit Queue(const EngineLimits& l)
      : claim_below(std::max<size_t>(l.record_chunks / 4 * 3, 1)),
        refill_below(std::max<size_t>(l.record_chunks / 2, 1)),
        order(l.ring_slots, std::chrono::microseconds(l.spin_us)),
        slots(std::make_unique<Slot[]>(order.slots())),
        pool(l.record_chunks),
        workers(std::chrono::microseconds(l.spin_us)),
        enumerator(std::chrono::microseconds(l.spin_us)) {}
  const size_t claim_below;
  const size_t refill_below;
  OrderRing order;
  std::unique_ptr<Slot[]> slots;
  Slot& slot(size_t i) { return slots[order.slot_of(i)]; }
  alignas(kLine) std::atomic<bool> enumeration_done{false};
  std::atomic<bool> stop{false};  // the run ends: every thread returns
  std::atomic<bool> walk_failed{false};  // the walk found no memory
  alignas(kLine) ChunkPool pool;
  alignas(kLine) FdGate gate;  // the descriptors workers and listing readers hold
  alignas(kLine) std::atomic<int> dirs_held{0};  // SharedDir alive
  const int dirs_cap = dirs_to_hold();
  // Reads kept in flight when they wait for the disk.
  ReadHints hints{gate, kHintThreads};
  // Where the workers wait for work, and, apart, for room in the record
  // pool (so that the files and listings handed out meanwhile do not wake
  // them for nothing); where the walk waits for room in the ring. The
  // showing thread waits in the ring's own place.
  Waiter workers, pool_room_wait, enumerator;
  Waiter& shower() { return order.shower(); }
  // The shown mark the walk waits for: the showing thread wakes it only
  // once the mark has come that far, not at every file shown while the
  // walk waits for room for a batch. Set before the walk waits; one it
  // waited for earlier is behind the mark already.
  alignas(kLine) std::atomic<size_t> wake_walk_at{0};

  // The walk waits until the shown mark reaches `at` (or the run stops),
  // with `ready` as what it waits for.
  template <typename Ready>
  void walk_waits_for(size_t at, Ready ready) {
    wake_walk_at.store(at);
    enumerator.wait(ready);
  }
  // The showing thread has shown the files before `shown`.
  void walk_may_go_on(size_t shown) {
    if (shown >= wake_walk_at.load()) enumerator.wake();
  }

  // Gives a record's chunks back; the workers that wait for room are
  // woken once the pool is down to half: one of them here, which wakes the
  // others (room_came), so that the showing thread, which gives back every
  // record, does not wait for all of them to be woken.
  void release(SearchRecord* record) {
    const size_t held = pool.in_use();
    release_record(record, pool);
    if (held >= refill_below && pool.in_use() < refill_below) pool_room_wait.wake();
  }
  // A worker that waited for room in the pool found it: the others that
  // wait for it are woken too.
  void room_came() { pool_room_wait.wake_all(); }

  // Whether a worker may start a file (or a chunk): the record pool has
  // room for what it makes.
  bool pool_room() const { return pool.in_use() < claim_below; }

  // For the walk, whose open met a shortage: waits until the helpers hold
  // no descriptor and every file enumerated is shown (the showing thread
  // holds none either). True when anything was held: the open may succeed
  // now.
  bool make_room() {
    bool held = gate.wait_for_helpers();
    const size_t e = order.listed();
    auto shown = [&] { return stop.load() || order.first() == e; };
    if (!shown()) {
      held = true;
      walk_waits_for(e, shown);
    }
    return held && !stop.load();
  }
};

// The walk's side of the ring. The files of one directory are handed out
// together: the ring's listed mark moves once for them, as every worker reads it, and
// once before the walk may wait (for a listing, for room, for the files
// before to be shown).
class QueueVisitor : public FileVisitor, public WalkHooks {
 public:
  explicit QueueVisitor(Queue& q) : q_(q) {}
  bool visit(const FileToShow& f) override {
    // The files held back so far are of another directory: out they go.
    if (pending_ > 0 && !same_directory(f.path)) flush();
    Slot* s = next_slot();
    if (!s) return false;
    // A slot keeps its path's room; when a longer one finds no memory, it
    // is tried again once every file before it is shown (their records
    // given back).
    for (int tries = 0;; ++tries) {
      try {
        s->file.path = f.path;
        break;
      } catch (const std::bad_alloc&) {
        if (tries > 0 || !drained()) throw;
      }
    }
    s->file.named = f.named;
    s->file.subdir_pass = f.subdir_pass;
    s->file.is_stdin = f.is_stdin;
    s->file.short_read_ends = f.short_read_ends;
    s->file.open_dir = -1;
    s->file.open_name.clear();
    if (f.open_dir >= 0) {
      s->dir = dir_of(f);
      if (s->dir) {
        s->file.open_dir = s->dir->fd;
        s->file.open_name = f.open_name;
      }
    }
    s->unlistable = false;
    // On a cold cache, a file listed as regular on a disk is read in ahead.
    if (q_.hints.active() && f.short_read_ends && f.path.size() < kLongPath)
      hinted_.push_back(f.path);
    ++pending_;
    // Once descriptors or memory ran short, each file goes out at once
    // (see flush).
    if (pending_ >= kBatchMost || q_.gate.ran_short()) flush();
    return true;
  }
  void unlistable(const std::string& dir, int err) override {
    Slot* s = next_slot();
    if (!s) return;
    s->file.named = false;
    s->file.subdir_pass = false;
    s->file.is_stdin = false;
    s->file.short_read_ends = false;
    s->file.open_dir = -1;
    s->file.open_name.clear();
    s->file.path = dir;
    s->unlistable = true;
    s->error = err;
    ++pending_;
    flush();
  }
  bool stopping(bool) override { return q_.stop.load(); }

  // Hands out the files held back.
  void flush() {
    if (pending_ == 0) return;
    const size_t e = q_.order.listed();
    const size_t n = pending_;
    pending_ = 0;
    if (!hinted_.empty()) q_.hints.push(&hinted_);
    q_.order.publish(e + n);
    q_.workers.wake(static_cast<int>(n));
    // The showing thread waits only for the file after those it has shown,
    // and is woken only when asleep (as wake() would find).
    if (q_.shower().has_sleepers()) {
      const size_t f = q_.order.first();
      if (f >= e && f < e + n) q_.shower().wake();
    }
    // Once descriptors or memory ran short, the walk goes in step with the
    // showing thread: it holds the directories of the file being shown, as
    // the walk of a run on one thread would, and no more.
    if (q_.gate.ran_short()) {
      auto shown = [&] { return q_.stop.load() || q_.order.first() >= e + n; };
      q_.walk_waits_for(e + n, shown);
    }
  }
  // The walk's hooks: what is held back goes out before the walk may
  // wait, and a walk that met a shortage waits for room (Queue::make_room).
  void before_listing() override { flush(); }
  bool make_room() override {
    flush();
    return q_.make_room();
  }

 private:
  // Files held back at most: a directory of many gets them out as it goes.
  static constexpr size_t kBatchMost = 16;
  // The part of the ring a full ring waits to be free before the walk goes
  // on.
  static constexpr size_t kRoomBatchPart = 8;

  // Whether `path` is in the directory of the file held back last.
  bool same_directory(const std::string& path) const {
    const size_t e = q_.order.listed() + pending_ - 1;
    const std::string& last = q_.slot(e).file.path;
    const size_t dir = last.rfind('/') + 1;  // 0 without one
    return path.size() > dir && path.compare(0, dir, last, 0, dir) == 0 &&
           path.find('/', dir) == std::string::npos;
  }

  // The directory `f` is opened relative to, shared with the files before
  // it from the same directory; null when it is to be opened by its path.
  std::shared_ptr<SharedDir> dir_of(const FileToShow& f) {
    const size_t dir_len = f.path.size() - std::min(f.path.size(), f.open_name.size());
    if (last_dir_ && last_dir_path_.size() == dir_len &&
        f.path.compare(0, dir_len, last_dir_path_) == 0)
      return last_dir_;
    last_dir_.reset();
    // Paths from kLongPath on are always opened relative to their
    // directory, which is kept for them whatever the count of those held.
    const bool long_path = f.path.size() >= kLongPath;
    if (!long_path && (q_.gate.ran_short() || q_.dirs_held.load() >= q_.dirs_cap)) return nullptr;
    const int fd = dup_directory(f.open_dir);
    if (fd < 0) return nullptr;
    try {
      last_dir_ = std::make_shared<SharedDir>(fd, &q_.dirs_held);
      last_dir_path_.assign(f.path, 0, dir_len);
    } catch (const std::bad_alloc&) {
      if (!last_dir_) dir_close(fd);
      last_dir_.reset();
    }
    return last_dir_;
  }

  // The slot of the next file once there is room for it; null once the run
  // stops.
  Slot* next_slot() {
    const size_t e = q_.order.listed() + pending_;
    // The shown mark only grows: while the one seen last leaves room, it
    // is not read again (the showing thread writes it at every file).
    const size_t slots = q_.order.slots();
    if (e - first_seen_ >= slots) {
      auto room = [&] {
        first_seen_ = q_.order.first();
        return q_.stop.load() || q_.order.has_room(e);
      };
      if (!room()) {
        // The files held back must be shown for room to come. Once the
        // ring is full, the walk waits for room for a batch of files, so
        // that it is not woken for every file shown.
        flush();
        const size_t batch = std::max<size_t>(slots / kRoomBatchPart, 1);
        auto batch_room = [&] {
          first_seen_ = q_.order.first();
          return q_.stop.load() || q_.order.has_room(e + batch - 1);
        };
        q_.walk_waits_for(e + batch - slots, batch_room);
      }
    }
    if (q_.stop.load()) return nullptr;
    return &q_.slot(e);
  }
  // Waits until every file enumerated so far is shown; false when the run
  // stops first.
  bool drained() {
    flush();
    const size_t e = q_.order.listed();
    auto shown = [&] { return q_.stop.load() || q_.order.first() == e; };
    q_.walk_waits_for(e, shown);
    return !q_.stop.load();
  }

  Queue& q_;
  size_t first_seen_ = 0;  // the ring's shown mark when last read
  size_t pending_ = 0;  // files in slots not yet handed out
  std::shared_ptr<SharedDir> last_dir_;
  std::string last_dir_path_;
  std::vector<std::string> hinted_;  // paths of the files held back, for ReadHints
};

struct AheadContext {
  const SearchConfig* config;
  Queue* queue;
  ListingAhead* listings;
  size_t share;  // chunks a record may hold
  size_t worker_line;  // the longest line a worker holds
  const ReaderState* shown_reader;  // standard output's file, noted there
  const PrintAhead* print;  // how records are printed; null: they keep the events
  ChunkAhead* chunks;  // the large file being shown, searched in chunks
  uint64_t split_from;  // files this large are left to be searched so
  // Only files known to be no larger than this are searched (the showing
  // thread's searches ahead, during which it does not look at the keys).
  uint64_t most_bytes = UINT64_MAX;
};

// Searches the file of slot `s` into its record. Returns kRecorded, or
// kShowHere when the showing thread must search it itself.
SlotState search_one_ahead(const AheadContext& c, FileSearch& fs, Slot& s, ChunkStash* stash) {
  const FileToShow& f = s.file;
  if (s.unlistable || f.is_stdin) return kShowHere;
  const Settings& set = c.config->settings;
  const FilePlan plan = plan_file(set, f.path);
  if (!plan.is_text && set.binary_option == kBinarySkipped) return kShowHere;  // /nt: nothing to read
  // A name typed without wildcards may name a FIFO, which is opened only
  // where it is shown (opening it here, even without waiting, would let
  // its writer go on): it is looked at first. What a listing found is a
  // regular file, opened so that the open cannot wait and refused when it
  // is not a regular file any more.
  if (f.named && !file_path_is_regular(f.path.c_str())) return kShowHere;
  // A directory the walk holds is not in a worker's own table.
  if (f.open_dir >= 0 && file_table_is_own()) return kShowHere;
  start_file(fs, plan);
  ReaderState& r = fs.reader;
  r.output_is_file = c.shown_reader->output_is_file;
  r.output_dev = c.shown_reader->output_dev;
  r.output_ino = c.shown_reader->output_ino;
  if (!c.queue->gate.enter()) return kShowHere;
  const InputOrigin origin = f.short_read_ends ? kInputListed : kInputFound;
  const auto opening = std::chrono::steady_clock::now();
  const int fd = f.open_dir >= 0 ? open_input_at(r, f.open_dir, f.open_name, origin)
                                 : open_input(r, f.path, origin);
  c.queue->hints.note_open(std::chrono::steady_clock::now() - opening);
  if (fd < 0) {
    if (r.open_outcome == kOpenFailed && is_shortage(r.open_error)) c.queue->gate.helper_short();
    c.queue->gate.leave();
    return kShowHere;
  }
  // Searched in chunks when shown; or too large for this search: searched
  // when shown, as a file nobody took.
  const bool too_large = c.most_bytes != UINT64_MAX && !r.read_eof &&
                         !(r.is_regular && r.file_size > 0 && r.file_size <= c.most_bytes);
  if ((r.is_regular && r.file_size >= c.split_from) || too_large) {
    close_input(r);
    c.queue->gate.leave();
    return kShowHere;
  }
  std::optional<RecordingSink> events;
  std::optional<PrintingSink> printed;
  RecordingSink* sink;
  if (c.print)
    sink = &printed.emplace(&s.record, &c.queue->pool, c.share, set.quiet != 0, &c.queue->stop,
                            *c.print, plan.tab_size, &f.path, stash);
  else
    sink = &events.emplace(&s.record, &c.queue->pool, c.share, set.quiet != 0, &c.queue->stop,
                           stash);
  fs.sink = sink;
  search_open_file(fs);
  fs.sink = nullptr;
  s.record.is_text = fs.file.is_text;
  const bool faulted = r.read_error != 0 || r.line_too_long;  // its message comes in order
  close_input(r);
  c.queue->gate.leave();
  return sink->overflowed() || faulted ? kShowHere : kRecorded;
}

// As search_one_ahead, but memory the worker cannot get gives the file
// back: it is searched where it is shown, as on one thread.
SlotState search_one_ahead_or_give_back(const AheadContext& c, FileSearch& fs, Slot& s,
                                        ChunkStash* stash) {
  try {
    return search_one_ahead(c, fs, s, stash);
  } catch (const std::bad_alloc&) {
    fs.sink = nullptr;
    if (fs.reader.file_handle >= 0) c.queue->gate.leave();
    close_input(fs.reader);
    return kShowHere;
  }
}

// Takes the next file nobody has taken; false when there is none to take
// now. `file` is set to its index. The file to be shown next is left to
// the showing thread, which searches it at once (a run of one large file
// is searched there, mapped, as on one thread).
bool claim(Queue& q, size_t* file) { return q.order.claim(file, q.pool_room()); }

// Searches file `i`, taken by claim(), into its slot's record, with the
// chunks of `stash` first (a worker's own; null for none).
void search_claimed(const AheadContext& c, FileSearch& fs, size_t i, ChunkStash* stash = nullptr) {
  Queue& q = *c.queue;
  Slot& s = q.slot(i);
  SlotState result = search_one_ahead_or_give_back(c, fs, s, stash);
  if (result != kRecorded) q.release(&s.record);
  q.order.finish(i, result);
}

// A file search set up as a worker's: files are read, never mapped, and
// hold lines up to the worker's cap.
void make_worker_search(const AheadContext& c, FileSearch* fs) {
  fs->config = c.config;
  fs->reader.map_from = SIZE_MAX;
  fs->reader.may_map = false;
  fs->reader.line_cap = c.worker_line;
}

void worker(const AheadContext& c) {
  // Opens and closes on a table of its own: the process's one is locked
  // for each, and every worker opens a file every few microseconds.
  file_own_table();
  Queue& q = *c.queue;
  FileSearch fs;
  make_worker_search(c, &fs);
  // The worker's own few chunks for its records, given back when it ends:
  // the pool's lock was what the workers waited for most, a file taking a
  // chunk every few microseconds.
  struct OwnChunks {
    explicit OwnChunks(ChunkPool& p) : pool(p) {}
    ~OwnChunks() { pool.give_back(&stash); }
    ChunkPool& pool;
    ChunkStash stash;
  } own(q.pool);
  ListingAhead& listings = *c.listings;
  // A listing read ahead ends when the run does.
  class UntilStop : public ListingPoll {
   public:
    explicit UntilStop(const Queue& q) : q_(q) {}
    bool keep_going() override { return !q_.stop.load(); }

   private:
    const Queue& q_;
  } until_stop(q);
  for (;;) {
    // Listings first: the walk waits for them, and the files for the walk.
    // While another thread holds the listings' lock, a file is searched
    // instead of waiting for it.
    if (listings.read_one(&until_stop, false)) continue;
    // Then the chunks of the large file being shown, which it waits for.
    if (c.chunks->work(fs)) continue;
    size_t i = SIZE_MAX;
    if (!claim(q, &i)) {
      if (listings.read_one(&until_stop)) continue;
      if (!q.pool_room()) {
        // The pool is full: asleep until the showing thread has brought it
        // down to half, so that the workers are not woken for every file
        // shown. Meanwhile the walk reads its listings itself, and the
        // ring keeps the files it hands out.
        auto room = [&] { return q.stop.load() || q.pool.in_use() < q.refill_below; };
        if (!room()) {
          q.pool_room_wait.wait(room, false);
          q.room_came();
        }
        if (q.stop.load()) return;
        continue;
      }
      // A pool that fills meanwhile ends the wait too (for the one above).
      auto ready = [&] {
        return q.stop.load() || listings.has_work() || c.chunks->has_work() || !q.pool_room() ||
               claim(q, &i);
      };
      // claim() inside ready() takes the file when there is one.
      if (!ready()) q.workers.wait(ready);
    }
    // Once every file is taken, a worker stays for the chunks of a large
    // file still to be shown, until the run ends.
    if (i == SIZE_MAX) {
      if (q.stop.load()) return;
      continue;
    }
    if (q.stop.load()) return;
    search_claimed(c, fs, i, &own.stash);
  }
}

// What the chunks of a large file being shown call back into.
class ShowingRun : public ChunkHost {
 public:
  ShowingRun(const ShowSide& side, Queue& q) : side_(side), q_(q) {}
  void wake_workers(bool all) override {
    if (all)
      q_.workers.wake_all();
    else
      q_.workers.wake();
    // The chunks shown give their records back too.
    if (q_.pool.in_use() < q_.refill_below) q_.pool_room_wait.wake_all();
  }
  // Esc and Ctrl-C while the showing thread waits for a chunk: they stop
  // the workers too.
  bool poll_waiting() override {
    status_tick(side_);  // a file that has matched and shows nothing new a while
    if (!side_.flags.abort_requested) poll_abort(side_);
    if (side_.flags.abort_requested) q_.stop.store(true);
    return side_.flags.abort_requested;
  }

 private:
  const ShowSide& side_;
  Queue& q_;
};

}  // namespace

int search_threads() {
  static const int threads = [] {
    if (const int forced = seam_threads(); forced >= 1) return forced;
    return cpus_available();
  }();
  return threads;
}


bool search_run_ahead(const ShowSide& side, const SearchConfig& config, int threads, const EngineLimits& limits,
                      FindState* enumerator_find,
                      const std::function<void(FileVisitor&)>& enumerate,
                      EngineReport* report) {
  // Under a limit on address space, the engine takes a share of what is
  // left: fewer workers (each with its stack, buffers and heap) and fewer
  // record chunks, down to none (the caller then runs on one thread).
  EngineLimits fit = limits;
  const size_t room = address_space_left();
  if (room != SIZE_MAX) {
    fit.record_chunks = std::min(fit.record_chunks, room / 8 / kRecordChunkBytes);
    const size_t most_workers = room / kAddressPerWorker;
    if (most_workers < 2 || fit.record_chunks < 8) return false;
    threads = static_cast<int>(std::min<size_t>(static_cast<size_t>(threads), most_workers + 1));
    fit.min_workers = static_cast<int>(std::min<size_t>(static_cast<size_t>(fit.min_workers), most_workers));
  }
  return run_ahead(side, config, threads, fit, enumerator_find, enumerate, report);
}

namespace {

bool run_ahead(const ShowSide& side, const SearchConfig& config, int threads, const EngineLimits& limits,
               FindState* enumerator_find, const std::function<void(FileVisitor&)>& enumerate,
               EngineReport* report) {
  Queue q(limits);
  EngineReport counts;
  AheadContext c;
  c.config = &config;
  c.queue = &q;
  // One worker per CPU but the showing thread's, and never fewer than a
  // few: on two or four CPUs one or three workers leave a CPU idle
  // whenever the file to be shown next is held by a worker that the walk
  // or the showing thread has taken the CPU from. On many CPUs the walk is
  // what the workers wait for, and a worker that takes its CPU for a few
  // milliseconds stops them all: it keeps a CPU of its own there.
  const int others = threads >= kWalkOwnCpuFrom ? 2 : 1;
  const size_t workers = static_cast<size_t>(std::max(limits.min_workers, threads - others));
  const size_t share_max = std::max<size_t>(std::min(limits.share_max, limits.record_chunks), 1);
  c.share = std::clamp(limits.record_chunks / (2 * workers), std::min(limits.share_min, share_max),
                       share_max);
  c.worker_line = limits.worker_line;
  PrintAhead print;
  c.print = print_ahead_for(side, &print) ? &print : nullptr;

  ListingAhead listings([&q] { q.workers.wake(); }, &q.gate);
  c.listings = &listings;

  KeysWhileWaiting keys(side);
  FileSearch fs;  // for the files shown here
  make_show_search(side, keys, config, &fs);
  // A file the helpers' descriptors left no room for is opened again once
  // they have let go of theirs.
  fs.reader.shortage = &q.gate;
  c.shown_reader = &fs.reader;

  // A large file is searched in chunks by every thread while it is shown.
  ChunkAheadContext cc;
  cc.config = &config;
  cc.pool = &q.pool;
  cc.share = c.share;
  cc.print = c.print;
  cc.claim_below = q.claim_below;
  cc.spin = std::chrono::microseconds(limits.spin_us);
  ShowingRun run(side, q);
  cc.host = &run;
  ChunkAhead chunks(limits.split_from, limits.split_bytes, limits.split_ahead, limits.worker_line,
                    cc);
  c.chunks = &chunks;
  c.split_from = limits.split_from;
  fs.split = &chunks;
  fs.reader.map_from = std::min<uint64_t>(fs.reader.map_from, limits.split_from);

  heap_for_threads();
  // A thread that can't be started (no memory or thread left: EAGAIN) is
  // done without: with no enumerator thread the caller runs the files one
  // after another; with fewer workers this thread searches more itself.
  // Each has a stack of its own size, whatever the stack limit.
  std::vector<Thread> pool(workers + 1);
  size_t started = 0;
  {
    AsyncSignalsBlocked blocked;
    auto walk_thread = [&] {
      QueueVisitor v(q);
      WalkAhead walk;
      walk.stop = &q.stop;
      walk.listings = &listings;
      walk.hooks = &v;
      // Only long paths are opened relative to their directory: duplicating
      // every directory for the workers made the walk open each directory
      // the listing helpers had read again, 1.4x the time of a kernel-tree
      // run that finds little.
      walk.open_dir_from = kLongPath;
      enumerator_find->ahead = &walk;
      // Under a small descriptor limit the walk holds at most half of what
      // is free, so that the files shown and the listings read ahead find
      // room beside its directories.
      const int free = descriptors_free();
      enumerator_find->most_open_dirs = free == INT_MAX ? INT_MAX : std::max(2, free / 2);
      // Memory the walk cannot get ends it there, with a message after
      // the files it found.
      try {
        enumerate(v);
      } catch (const std::bad_alloc&) {
        q.walk_failed.store(true);
      }
      v.flush();
      listings.close();
      enumerator_find->ahead = nullptr;
      q.enumeration_done.store(true);
      q.workers.wake_all();
      q.pool_room_wait.wake_all();
      q.shower().wake();
    };
    if (pool[0].start(walk_thread)) {
      for (started = 1; started <= workers; ++started)
        if (!pool[started].start([&] { worker(c); })) break;
    }
  }
  if (started == 0) return false;

  // Files searched ahead by this thread while it waits (see below): only
  // those its first read takes whole, so that the keys wait a moment at
  // most.
  FileSearch ahead_here;
  make_worker_search(c, &ahead_here);
  AheadContext c_here = c;
  c_here.most_bytes = kReadBlock;
  const bool help_workers = started == workers + 1 && workers + 1 <= static_cast<size_t>(threads);
  for (size_t i = 0;; ++i) {
    // The next file, once it is enumerated and nobody is searching it.
    auto listed = [&] { return q.order.listed() > i || q.enumeration_done.load(); };
    while (!listed()) {
      // A long walk: Esc and Ctrl-C are looked for meanwhile, as the walk
      // itself would (it has no console of its own).
      if (q.shower().wait_for(listed, kWalkPollMs)) break;
      poll_abort(side);
      if (side.flags.abort_requested) break;
      walk_status_tick(side);  // the run's progress, while nothing new is shown
    }
    if (side.flags.abort_requested) break;
    if (q.order.listed() <= i) break;  // every file shown
    Slot& s = q.slot(i);
    bool here = q.order.take_here(i);
    if (here) {
      q.workers.wake();  // the files after it may be taken now
    } else {
      // With no more workers than CPUs, a later file is searched here, as
      // a worker would, while the one to show next is still searched:
      // waiting would leave this CPU idle.
      auto help = [&] {
        size_t later = 0;
        if (!help_workers || !claim(q, &later)) return false;
        search_claimed(c_here, ahead_here, later);
        return true;
      };
      bool named = false;
      auto still_waiting = [&] {
        // The file to show next is still searched: its status line, as its
        // search here would draw it once it lasted a while.
        if (!named && !side.flags.abort_requested) show_status(side, s.file.path);
        named = true;
        // A file that takes a worker long: Esc and Ctrl-C are looked for
        // meanwhile. They stop the workers; the file's record, cut short,
        // is then shown up to where the keys say stop: the run ends at it.
        if (!side.flags.abort_requested) poll_abort(side);
        if (side.flags.abort_requested) q.stop.store(true);
      };
      here = q.order.await(i, kWalkPollMs, help, still_waiting) == kShowHere;
    }
    bool go_on = true;
    if (s.unlistable) {
      show_unlistable(side, s.file.path, s.error);
    } else {
      go_on = show_file(side, fs, s.file, here ? nullptr : &s.record);
      (here ? counts.files_shown_here : counts.files_replayed) += 1;
      s.file.open_dir = -1;
      s.dir.reset();
    }
    q.release(&s.record);
    q.order.shown(i);
    q.walk_may_go_on(i + 1);
    if (!go_on) break;
  }
  q.stop.store(true);
  q.hints.stop();
  q.workers.wake_all();
  q.pool_room_wait.wake_all();
  q.enumerator.wake_all();
  for (Thread& t : pool) t.join();
  if (q.walk_failed.load() && !side.flags.abort_requested) message_text(std::strerror(ENOMEM));
  // Records and directories held for files that were never shown.
  for (size_t i = q.order.first(); i < q.order.listed(); ++i) {
    Slot& s = q.slot(i);
    release_record(&s.record, q.pool);
    s.dir.reset();
  }
  counts.chunks_left = q.pool.in_use();
  counts.parts_replayed = chunks.parts_replayed();
  counts.parts_shown_here = chunks.parts_shown_here();
  if (report) *report = counts;
  return true;
}

}  // namespace
