// Directory listings read ahead of a "**" walk on other threads. The walk
// names the sub-directories it will enter; helpers read them (and, in turn,
// theirs) in the order the walk will come to them, and the walk takes each
// listing when its turn comes, or reads it itself when none is ready.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/short_lock.h"
#include "files/dir_listing.h"
#include "files/fd_gate.h"
#include "files/waiter.h"

// Paths in the order a depth-first walk over sorted listings reaches them:
// byte order, with the separator before every other byte ("a/x/" before
// "a-b/").
struct WalkOrder {
  bool operator()(const std::string& a, const std::string& b) const;
};

class ListingAhead {
 public:
  // `on_work` is called (without the lock held) whenever a listing is
  // queued, to wake helpers that sleep.
  // `gate`, when given, counts the directories helpers hold open.
  explicit ListingAhead(std::function<void()> on_work, FdGate* gate = nullptr)
      : on_work_(std::move(on_work)), gate_(gate) {
    handed_.reserve(kHeldMax);
    spare_.reserve(kHeldMax);
  }
  ~ListingAhead();
  ListingAhead(const ListingAhead&) = delete;
  ListingAhead& operator=(const ListingAhead&) = delete;

  // Queues the sub-directories of `dir` (a path as shown: "" or ending in
  // "/") that a "**" walk steps into, while the budget allows.
  void queue_subdirs(const std::string& dir, const DirListing& l);
  // The listing of `dir` when it was read ahead, waiting a moment for one
  // being read; null when the walk is to read it itself (it is then no
  // longer queued, and a helper still reading it drops what it read).
  std::shared_ptr<const DirListing> take(const std::string& dir);
  // Whether a listing waits to be read.
  bool has_work() const {
    return queued_.load(std::memory_order_relaxed) > 0 && !full_.load(std::memory_order_relaxed);
  }
  // Reads the first listing in walk order that waits, if any and the
  // budget allows; `poll` is asked per entry read, and a no from it ends
  // the read early. False when there was none, or when the lock
  // was taken and `wait_for_lock` is false (a helper then has other work).
  bool read_one(ListingPoll* poll, bool wait_for_lock = true);
  // Ends the reading ahead: nothing more is queued or handed out.
  void close();

 private:
  // A listing a helper has read, on its way to the walk.
  struct Ready {
    std::string path;
    std::shared_ptr<const DirListing> listing;  // null when cut short
    bool subdirs_dropped = false;  // some sub-directory found no room
    size_t bytes = 0;  // what it counts against the budget
  };
  // The lock over the queue and the listings being read, held for a few
  // set operations at a time. The walk, whose wait is the run's, goes
  // first: while it waits, a helper that has other work to do steps back.
  class WalkFirstLock {
   public:
    // For the walk.
    void lock_first() {
      walk_waits_.store(true, std::memory_order_relaxed);
      lock();
      walk_waits_.store(false, std::memory_order_relaxed);
    }
    // For the helpers: false, without the lock, when it is held or the
    // walk waits for it and `wait` is false.
    bool lock_helper(bool wait) {
      if (wait) {
        lock();
        return true;
      }
      return !walk_waits_.load(std::memory_order_relaxed) && mu_.try_lock();
    }
    void unlock() { mu_.unlock(); }

   private:
    void lock() { mu_.lock(); }
    ShortLock mu_;
    std::atomic<bool> walk_waits_{false};
  };
  // Listings being read or read and not yet taken, at most, and the bytes
  // they may hold: a few hundred ahead keep every helper busy, and the
  // budget bounds memory whatever the tree (each helper may pass it by one
  // listing).
  static constexpr size_t kHeldMax = 512;
  static constexpr size_t kHeldBytesMax = 16 * 1024 * 1024;
  using PathSet = std::set<std::string, WalkOrder>;
  using ReadyMap = std::unordered_map<std::string_view, std::unique_ptr<Ready>>;
  // Whether the budget is used up, or half of it again once it was.
  bool over_budget(bool half) const;
  // The paths of the sub-directories of `dir` a "**" walk steps into, into
  // `out`; `all` is set false when one is left to the walk (a long path).
  static void collect_subdirs(const std::string& dir, const DirListing& l, PathSet* out, bool* all);
  // Moves into the queue what fits of `paths` and is not being read or
  // in `ready` (what is left stays in `paths`); false when some found no
  // room.
  bool queue_locked(PathSet& paths, const ReadyMap* ready);
  // The walk's: moves the listings helpers handed over into ready_.
  void drain();
  // The same, for a caller that holds the lock.
  void drain_locked();
  // Moves the listings handed over (now in spare_) into ready_.
  void file_ready();
  // The walk's: the listing of `dir` out of ready_, if there.
  bool take_ready(const std::string& dir, std::shared_ptr<const DirListing>* out);

  std::function<void()> on_work_;
  FdGate* gate_;
  WalkFirstLock mu_;
  PathSet queued_paths_;
  PathSet reading_;    // taken by a helper, not yet handed over
  PathSet abandoned_;  // of those, the ones the walk stopped waiting for
  bool closed_ = false;
  std::atomic<size_t> queued_{0};
  // Listings being read, handed over or in ready_ (not yet taken by the
  // walk), and the bytes of those read.
  std::atomic<size_t> held_{0};
  std::atomic<size_t> held_bytes_{0};
  // Set once the budget is used up: the helpers then rest until the walk
  // has taken half of it, so that it does not wake one per listing.
  std::atomic<bool> full_{false};
  // Listings read, pushed by helpers with the lock held and taken all at
  // once by the walk; the flag says, without the lock, whether any are.
  std::vector<std::unique_ptr<Ready>> handed_;
  std::atomic<bool> any_handed_{false};
  // The walk's: what it took of handed_, swapped with it each time so
  // that each keeps room for as many listings as may be held.
  std::vector<std::unique_ptr<Ready>> spare_;
  // The walk's own, without a lock: the listings handed over, by path.
  ReadyMap ready_;
  // How long the walk looks again for a listing a helper is reading
  // before it reads the directory itself: reading one takes some tens of
  // microseconds, and a helper that lost its processor may not run again
  // for milliseconds.
  static constexpr int kReadWaitUs = 100;
  Waiter read_wait_{std::chrono::microseconds(kReadWaitUs)};
};
