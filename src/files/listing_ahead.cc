// Listings read ahead of a "**" walk: a queue in walk order and the
// listings read from it, each handed to the walk once.
#include "files/listing_ahead.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>

namespace {

// Paths waiting to be read, at most.
constexpr size_t kQueuedMax = 16384;

// Lets a lock taken go at the end of a scope.
template <typename Lock>
class Held {
 public:
  explicit Held(Lock& l) : l_(l) {}
  ~Held() { l_.unlock(); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

 private:
  Lock& l_;
};

size_t bytes_of(const DirListing& l) {
  return l.names.capacity() + l.entries.capacity() * sizeof(DirListing::Entry);
}

}  // namespace

bool ListingAhead::over_budget(bool half) const {
  const size_t div = half ? 2 : 1;
  return held_.load(std::memory_order_relaxed) >= kHeldMax / div ||
         held_bytes_.load(std::memory_order_relaxed) >= kHeldBytesMax / div;
}

bool WalkOrder::operator()(const std::string& a, const std::string& b) const {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  // Paths of one tree share long beginnings: those are passed over eight
  // bytes at a time.
  size_t i = 0;
  for (uint64_t x, y; i + 8 <= n; i += 8) {
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x != y) break;
  }
  for (; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x == y) continue;
    if (x == '/') return true;
    if (y == '/') return false;
    return x < y;
  }
  return a.size() < b.size();
}

void ListingAhead::collect_subdirs(const std::string& dir, const DirListing& l, PathSet* out,
                                   bool* all) {
  std::string path;
  // A listing is sorted, and its directories' paths come in walk order one
  // after another: each is put where the one before it went.
  auto hint = out->end();
  for (const DirListing::Entry& e : l.entries) {
    if (!e.is_dir || e.is_link) continue;  // "**" never steps through a link
    const char* name = l.name_of(e);
    const size_t len = l.length_of(e);
    // A long path is left to the walk, which opens each directory
    // relative to its parent.
    if (dir.size() + len + 1 >= kLongPath) {
      *all = false;
      continue;
    }
    path.assign(dir);
    path.append(name, len);
    path += '/';
    hint = std::next(out->insert(hint, path));
  }
}

bool ListingAhead::queue_locked(PathSet& paths, const ReadyMap* ready) {
  bool all = true;
  // Moved node by node: nothing is allocated while the lock is held, and
  // what is left over is freed by the caller once it is let go.
  auto hint = queued_paths_.end();
  for (auto it = paths.begin(); it != paths.end();) {
    auto next = std::next(it);
    if (queued_paths_.size() >= kQueuedMax) {
      all = false;
      break;
    }
    if (!reading_.count(*it) && !(ready && ready->count(*it))) {
      const size_t before = queued_paths_.size();
      hint = std::next(queued_paths_.insert(hint, paths.extract(it)));
      if (queued_paths_.size() != before) queued_.fetch_add(1, std::memory_order_relaxed);
    }
    it = next;
  }
  return all;
}

void ListingAhead::queue_subdirs(const std::string& dir, const DirListing& l) {
  {
    PathSet paths;
    bool all = true;
    collect_subdirs(dir, l, &paths, &all);
    if (paths.empty()) return;
    mu_.lock_first();
    Held<WalkFirstLock> held(mu_);
    if (closed_) return;
    queue_locked(paths, nullptr);
  }
  if (has_work()) on_work_();
}

void ListingAhead::drain() {
  if (!any_handed_.load(std::memory_order_relaxed)) return;
  {
    mu_.lock_first();
    Held<WalkFirstLock> held(mu_);
    spare_.swap(handed_);
    any_handed_.store(false, std::memory_order_relaxed);
  }
  file_ready();
}

void ListingAhead::drain_locked() {
  spare_.swap(handed_);
  any_handed_.store(false, std::memory_order_relaxed);
  file_ready();
}

void ListingAhead::file_ready() {
  for (std::unique_ptr<Ready>& own : spare_) {
    const std::string_view key = own->path;
    // A directory read twice (queued again while its first listing was
    // on its way) is kept once.
    if (ready_.count(key)) {
      held_bytes_.fetch_sub(own->bytes, std::memory_order_relaxed);
      held_.fetch_sub(1, std::memory_order_relaxed);
      continue;
    }
    ready_.emplace(key, std::move(own));
  }
  spare_.clear();  // keeps its room for the next swap
}

bool ListingAhead::take_ready(const std::string& dir, std::shared_ptr<const DirListing>* out) {
  auto it = ready_.find(dir);
  if (it == ready_.end()) return false;
  std::unique_ptr<Ready> r = std::move(it->second);
  ready_.erase(it);
  *out = std::move(r->listing);
  held_bytes_.fetch_sub(r->bytes, std::memory_order_relaxed);
  held_.fetch_sub(1, std::memory_order_relaxed);
  bool wake = false;
  if (full_.load(std::memory_order_relaxed) && !over_budget(true)) {
    full_.store(false, std::memory_order_relaxed);
    wake = true;
  }
  if (*out && r->subdirs_dropped) {
    // Rare: a listing whose sub-directories found no room is queued
    // again, allocating under the lock.
    mu_.lock_first();
    Held<WalkFirstLock> held(mu_);
    if (!closed_) {
      drain_locked();
      PathSet paths;
      bool all = true;
      collect_subdirs(dir, **out, &paths, &all);
      queue_locked(paths, &ready_);
      wake = true;
    }
  }
  if (wake && has_work()) on_work_();
  return true;
}

std::shared_ptr<const DirListing> ListingAhead::take(const std::string& dir) {
  std::shared_ptr<const DirListing> l;
  // Nearly always read ahead and handed over: taken without the lock.
  if (take_ready(dir, &l)) return l;
  for (;;) {
    drain();
    if (take_ready(dir, &l)) return l;
    // What the lock's holder takes out is freed once it is let go.
    PathSet::node_type path_node;
    mu_.lock_first();
    Held<WalkFirstLock> held(mu_);
    if (closed_) return nullptr;
    // Helpers hand listings over with the lock held: one handed over since
    // the look above may be this one.
    if (any_handed_.load(std::memory_order_relaxed)) continue;
    if (reading_.count(dir)) break;
    auto q = queued_paths_.find(dir);
    if (q != queued_paths_.end()) {
      path_node = queued_paths_.extract(q);
      queued_.fetch_sub(1, std::memory_order_relaxed);
    }
    return nullptr;
  }
  // Being read: a helper does that in a moment, unless it lost its
  // processor. Past a moment the walk reads it itself, which costs less
  // than a wait for that helper to run again.
  if (read_wait_.spun_until([&] {
        drain();
        return take_ready(dir, &l);
      }))
    return l;
  {
    mu_.lock_first();
    Held<WalkFirstLock> held(mu_);
    if (closed_) return nullptr;
    // Still being read: the helper drops it when it is done.
    if (reading_.count(dir)) {
      abandoned_.insert(dir);
      return nullptr;
    }
  }
  // Handed over meanwhile.
  drain();
  take_ready(dir, &l);
  return l;
}

bool ListingAhead::read_one(ListingPoll* poll, bool wait_for_lock) {
  // Looked at without the lock first: the helpers ask between every file.
  if (!has_work()) return false;
  // Made outside the lock: a holder only moves nodes.
  std::unique_ptr<Ready> ready;
  try {
    ready = std::make_unique<Ready>();
  } catch (const std::bad_alloc&) {
    return false;
  }
  PathSet::iterator it;
  {
    if (!mu_.lock_helper(wait_for_lock)) return false;
    Held<WalkFirstLock> held(mu_);
    if (closed_ || queued_paths_.empty() || full_.load(std::memory_order_relaxed)) return false;
    it = reading_.insert(queued_paths_.extract(queued_paths_.begin())).position;
    queued_.fetch_sub(1, std::memory_order_relaxed);
    held_.fetch_add(1, std::memory_order_relaxed);
    if (over_budget(false)) full_.store(true, std::memory_order_relaxed);
  }
  // Only this helper takes its path out of reading_: it stays meanwhile.
  const std::string& dir = *it;
  // A listing that finds no memory is left to the walk.
  std::shared_ptr<DirListing> l;
  bool whole = true;
  try {
    l = std::make_shared<DirListing>();
    int err = 0;
    // Opened by its path, the last step not through a link, as the walk
    // would open it relative to its parent.
    std::string open_as = dir.substr(0, dir.size() - 1);
    // Without a descriptor to spare, or once the process runs short of
    // them or of memory, the walk reads the directory itself.
    const bool entered = !gate_ || gate_->enter();
    const int fd = entered ? dir_open(dir_cwd(), open_as.c_str(), false, &err) : -1;
    if (!entered) {
      whole = false;
    } else if (fd < 0) {
      l->error = err;
    } else {
      try {
        whole = dir_list(fd, l.get(), poll);
      } catch (const std::bad_alloc&) {
        whole = false;
      }
      dir_close(fd);
    }
    if (entered && is_shortage(l->error)) {
      whole = false;
      if (gate_) gate_->helper_short();
    }
    if (entered && gate_) gate_->leave();
  } catch (const std::bad_alloc&) {
    whole = false;
  }
  // The sub-directories' paths are made before the lock is taken.
  PathSet subdirs;
  bool all_subdirs = true;
  if (whole && !l->error) {
    try {
      collect_subdirs(dir, *l, &subdirs, &all_subdirs);
    } catch (const std::bad_alloc&) {
      all_subdirs = false;  // queued again when the walk takes it
    }
  }
  if (whole) {
    ready->bytes = bytes_of(*l);
    ready->listing = std::move(l);
  }
  bool wake = false;
  // What leaves the sets is freed once the lock is let go.
  PathSet::node_type done, dropped;
  {
    mu_.lock_helper(true);
    Held<WalkFirstLock> held(mu_);
    done = reading_.extract(it);
    auto gone = abandoned_.find(done.value());
    if (gone != abandoned_.end()) dropped = abandoned_.extract(gone);
    if (closed_ || dropped) {
      held_.fetch_sub(1, std::memory_order_relaxed);
    } else {
      if (ready->listing && !ready->listing->error)
        ready->subdirs_dropped = !queue_locked(subdirs, nullptr) || !all_subdirs;
      held_bytes_.fetch_add(ready->bytes, std::memory_order_relaxed);
      if (over_budget(false)) full_.store(true, std::memory_order_relaxed);
      ready->path.swap(done.value());
      // Handed over with the lock held: the walk, which finds the path
      // being read no more once it holds the lock, finds it here. There
      // is room for it (see ListingAhead's constructor) but for a listing
      // past the budget.
      handed_.push_back(std::move(ready));
      any_handed_.store(true, std::memory_order_relaxed);
    }
    wake = has_work();
  }
  if (wake) on_work_();
  return true;
}

void ListingAhead::close() {
  mu_.lock_first();
  Held<WalkFirstLock> held(mu_);
  closed_ = true;
  queued_paths_.clear();
  queued_.store(0, std::memory_order_relaxed);
}

ListingAhead::~ListingAhead() = default;
