// Listings read ahead of a "**" walk: a queue in walk order and the
// listings read from it, each handed to the walk once.
#include "files/listing_ahead.h"

#include <new>

#include <cstdint>
#include <iterator>
#include <cstring>
#include <thread>

#include "files/spin_wait.h"

namespace {

// Paths waiting to be read, at most.
constexpr size_t kQueuedMax = 16384;

// Rounds of spinning for the lock before a helper sleeps, and before the
// walk gives its processor away between rounds.
constexpr int kSpinTries = 200;
constexpr int kWalkSpinTries = 2000;

void spin_round() {
  for (int k = 0; k < 8; ++k) cpu_relax();
}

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

void ListingAhead::WalkFirstLock::lock_first() {
  if (try_lock()) return;
  // The walk never sleeps for it: the holder is a helper that lets go in
  // a moment (or one that lost its processor, which another gets back).
  walk_waits_.store(true, std::memory_order_relaxed);
  for (int i = 0; !try_lock(); ++i) {
    if (i < kWalkSpinTries)
      spin_round();
    else
      std::this_thread::yield();
  }
  walk_waits_.store(false, std::memory_order_relaxed);
}

bool ListingAhead::WalkFirstLock::lock_helper(bool wait) {
  for (int i = 0;; ++i) {
    if (!walk_waits_.load(std::memory_order_relaxed) && try_lock()) return true;
    if (!wait) return false;
    if (i == kSpinTries) break;
    spin_round();
  }
  // Asleep until the lock is let go. The state says a thread may sleep,
  // so that whoever lets go wakes one; a thread woken takes the lock in
  // the same way, so that the next one is woken in turn.
  while (state_.exchange(2, std::memory_order_acquire) != 0)
    state_.wait(2, std::memory_order_relaxed);
  return true;
}

bool ListingAhead::over_budget_locked(bool half) const {
  const size_t div = half ? 2 : 1;
  return items_.size() >= kHeldMax / div || held_bytes_ >= kHeldBytesMax / div;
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

bool ListingAhead::queue_locked(const std::string& dir, const DirListing& l) {
  bool all = true;
  std::string path;
  // A listing is sorted, and its directories' paths come in walk order one
  // after another: each is put where the one before it went.
  auto hint = queued_paths_.end();
  for (const DirListing::Entry& e : l.entries) {
    if (!e.is_dir || e.is_link) continue;  // "**" never steps through a link
    const char* name = l.name_of(e);
    const size_t len = std::strlen(name);
    // A long path is left to the walk, which opens each directory
    // relative to its parent.
    if (dir.size() + len + 1 >= kLongPath || queued_paths_.size() >= kQueuedMax) {
      all = false;
      continue;
    }
    path.assign(dir);
    path.append(name, len);
    path += '/';
    if (items_.count(path)) continue;
    const size_t before = queued_paths_.size();
    hint = std::next(queued_paths_.insert(hint, path));
    if (queued_paths_.size() != before) queued_.fetch_add(1, std::memory_order_relaxed);
  }
  return all;
}

void ListingAhead::queue_subdirs(const std::string& dir, const DirListing& l) {
  {
    mu_.lock_first();
    Held<WalkFirstLock> held(mu_);
    if (closed_) return;
    queue_locked(dir, l);
  }
  if (has_work()) on_work_();
}

std::shared_ptr<const DirListing> ListingAhead::take(const std::string& dir) {
  mu_.lock_first();
  std::shared_ptr<const DirListing> l;
  bool wake = false;
  {
    Held<WalkFirstLock> held(mu_);
    if (closed_) return nullptr;
    auto q = queued_paths_.find(dir);
    if (q != queued_paths_.end()) {
      queued_paths_.erase(q);
      queued_.fetch_sub(1, std::memory_order_relaxed);
      return nullptr;
    }
    auto it = items_.find(dir);
    if (it == items_.end()) return nullptr;
    if (!it->second.read.load(std::memory_order_acquire)) {
      // Being read: waited for without the lock. Only the walk takes
      // items out, so this one stays.
      it->second.waited = true;
      mu_.unlock();
      it->second.read.wait(false, std::memory_order_acquire);
      mu_.lock_first();
    }
    l = std::move(it->second.listing);
    const bool dropped = it->second.subdirs_dropped;
    items_.erase(it);
    if (l) held_bytes_ -= bytes_of(*l);
    if (full_.load(std::memory_order_relaxed) && !over_budget_locked(true)) {
      full_.store(false, std::memory_order_relaxed);
      wake = true;
    }
    if (l && dropped) {
      queue_locked(dir, *l);
      wake = true;
    }
  }
  if (wake && has_work()) on_work_();
  return l;
}

bool ListingAhead::read_one(bool (*keep_going)(void*), void* ctx, bool wait_for_lock) {
  // Looked at without the lock first: the helpers ask between every file,
  // and the walk must not wait behind them for the lock.
  if (!has_work()) return false;
  std::string dir;
  {
    if (!mu_.lock_helper(wait_for_lock)) return false;
    Held<WalkFirstLock> held(mu_);
    if (closed_ || queued_paths_.empty() || full_.load(std::memory_order_relaxed)) return false;
    dir = std::move(queued_paths_.extract(queued_paths_.begin()).value());
    queued_.fetch_sub(1, std::memory_order_relaxed);
    items_.try_emplace(dir);
    if (over_budget_locked(false)) full_.store(true, std::memory_order_relaxed);
  }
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
        whole = dir_list(fd, l.get(), keep_going, ctx);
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
  bool wake = false;
  {
    mu_.lock_helper(true);
    Held<WalkFirstLock> held(mu_);
    auto it = items_.find(dir);
    if (it != items_.end()) {
      if (whole) {
        if (!closed_ && !l->error) {
          try {
            it->second.subdirs_dropped = !queue_locked(dir, *l);
          } catch (const std::bad_alloc&) {
            it->second.subdirs_dropped = true;  // queued again when the walk takes it
          }
        }
        held_bytes_ += bytes_of(*l);
        if (over_budget_locked(false)) full_.store(true, std::memory_order_relaxed);
        it->second.listing = std::move(l);
      }
      // Woken with the lock held: the walk may take the item out once it
      // is let go.
      it->second.read.store(true, std::memory_order_release);
      if (it->second.waited) it->second.read.notify_all();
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
