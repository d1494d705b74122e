// The in-order ring of the search-ahead engine, for the files of a run and
// the chunks of one large file alike: items are listed in order, searched
// ahead by any thread, and shown one after another in their order by one
// thread. Item i lives in slot i % slots(); the ring holds only the items'
// states, the caller keeps what they carry in its own array of slots.
//
// The rule, for every thread: an item is taken by one thread only (claim()
// or take_here()); the one that took it says when it is done (finish()),
// and only then is what it carries read by the showing thread, which waits
// for it (await()) and, while it waits, takes later items by the same rule
// as any helper. The showing thread alone moves the shown mark (shown()),
// which frees the item's slot for the item `slots()` after it. Nobody takes
// the item to be shown next: the showing thread does it at once itself.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>

#include "files/waiter.h"

class OrderRing {
 public:
  enum State : int {
    kOpen,      // listed, not yet done (or its slot is free)
    kDone,      // done: what it carries may be shown
    kShowHere,  // done, but of no use: the showing thread does it again itself
  };

  // `slots` at least 1; `spin` is how long the showing thread looks again
  // before it sleeps.
  OrderRing(size_t slots, std::chrono::nanoseconds spin)
      : slots_(slots < 1 ? 1 : slots),
        states_(std::make_unique<std::atomic<int>[]>(slots_)),
        shower_(spin) {
    for (size_t k = 0; k < slots_; ++k) states_[k].store(kOpen, std::memory_order_relaxed);
  }
  OrderRing(const OrderRing&) = delete;
  OrderRing& operator=(const OrderRing&) = delete;

  size_t slots() const { return slots_; }
  size_t slot_of(size_t i) const { return i % slots_; }

  // The lister: items [0, n) are listed now (n never goes down). Before it
  // fills the slot of item n it waits until has_room(n).
  void publish(size_t n) { listed_.store(n); }
  size_t listed() const { return listed_.load(); }
  // Whether item n's slot is free: the item `slots()` before it is shown.
  bool has_room(size_t n) const { return n - first_.load() < slots_; }
  // The item shown next.
  size_t first() const { return first_.load(); }

  // Starts the ring again with items [0, n) listed, every slot free. Only
  // while no other thread uses it.
  void restart(size_t n) {
    for (size_t k = 0; k < slots_; ++k) states_[k].store(kOpen);
    first_.store(0);
    next_claim_.store(0);
    listed_.store(n);
  }

  // A helper: takes the next item nobody has taken, when it is listed, is
  // not the one shown next and its slot is its own; false when there is
  // none to take now, or when `room` is false (the caller has no room for
  // what it would make).
  bool claim(size_t* item, bool room = true) {
    if (!room) return false;
    size_t c = next_claim_.load();
    for (;;) {
      const size_t first = first_.load();
      if (c >= listed_.load() || c <= first || c - first >= slots_) return false;
      if (next_claim_.compare_exchange_weak(c, c + 1)) {
        *item = c;
        return true;
      }
    }
  }
  // Whether claim() would find an item now.
  bool has_claimable() const {
    const size_t c = next_claim_.load(), first = first_.load();
    return c < listed_.load() && c > first && c - first < slots_;
  }
  // Items taken so far (those before it are taken or shown).
  size_t claimed() const { return next_claim_.load(); }

  // The showing thread, at item i (== first()): takes it itself when
  // nobody has; true when it did.
  bool take_here(size_t i) {
    size_t expected = i;
    return next_claim_.compare_exchange_strong(expected, i + 1);
  }

  // The helper that took item i is done with it: `s` is kDone or kShowHere.
  // Wakes the showing thread when it waits for this one.
  void finish(size_t i, State s) {
    states_[slot_of(i)].store(s);
    // The showing thread stores the item it waits for before it looks at
    // its state: it looks after this store, or is woken here.
    if (first_.load() == i) shower_.wake();
  }
  State state(size_t i) const { return static_cast<State>(states_[slot_of(i)].load()); }
  bool is_done(size_t i) const { return state(i) != kOpen; }

  // The showing thread waits until item i (taken by a helper) is done and
  // returns its state. Meanwhile it calls `help()`, which takes and does a
  // later item by the same rule as a helper (true when it did one), and,
  // when nothing is done for `poll_ms`, `still_waiting()` (to look at the
  // keys: a run told to stop still waits, for a helper sees the stop too).
  template <typename Help, typename StillWaiting>
  State await(size_t i, int poll_ms, Help help, StillWaiting still_waiting) {
    auto done = [&] { return is_done(i); };
    auto looked = std::chrono::steady_clock::now();
    const auto poll = std::chrono::milliseconds(poll_ms);
    while (!done()) {
      if (help()) {
        if (std::chrono::steady_clock::now() - looked < poll) continue;
      } else if (shower_.wait_for(done, poll_ms)) {
        break;
      }
      looked = std::chrono::steady_clock::now();
      still_waiting();
    }
    return state(i);
  }

  // The showing thread has shown item i (== first()): its slot is free for
  // the item `slots()` after it.
  void shown(size_t i) {
    states_[slot_of(i)].store(kOpen);
    first_.store(i + 1);
  }

  // Where the showing thread waits: for items to be done, and for whatever
  // else the caller wakes it for (wake it there too).
  Waiter& shower() { return shower_; }

 private:
  const size_t slots_;
  std::unique_ptr<std::atomic<int>[]> states_;
  // Each written by its own thread, or by many, and read by all: on lines
  // of their own, so that a write does not take from the others' reads.
  alignas(64) std::atomic<size_t> listed_{0};
  alignas(64) std::atomic<size_t> next_claim_{0};
  alignas(64) std::atomic<size_t> first_{0};
  Waiter shower_;
};
