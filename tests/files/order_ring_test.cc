// The in-order ring against the plain loop: a lister, many helpers and the
// showing thread, with random delays and a ring of a few slots, show what a
// loop over the items shows, in order, and stop when told wherever they are.
#include "files/order_ring.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// What the lister puts into item n's slot, and what an item makes of it.
uint64_t input_of(size_t n) { return n * 7 + 1; }
uint64_t make(uint64_t in) { return (in * 0x9E3779B97F4A7C15ull) ^ (in >> 3); }

// A slot as a caller keeps it: plain fields, read and written by the
// ring's rule alone.
struct Item {
  uint64_t input = 0;
  uint64_t output = 0;
};

// A moment of work, now and then a long one (a thread that lost its CPU).
void pause(std::mt19937& rng) {
  const unsigned r = rng() % 100;
  if (r < 2)
    std::this_thread::sleep_for(std::chrono::microseconds(100 + rng() % 300));
  else if (r < 30)
    for (unsigned k = rng() % 2000; k > 0; --k) cpu_relax();
}

// Runs the ring over `items` items with `helpers` helper threads; the
// showing thread stops after `stop_after` items. What it showed.
std::vector<uint64_t> run_ring(size_t slots, size_t items, int helpers, size_t stop_after,
                               unsigned seed) {
  OrderRing ring(slots, 20us);
  std::vector<Item> slot(slots);
  std::atomic<bool> stop{false}, all_listed{false};
  Waiter helpers_wait(20us), lister_wait(20us);
  std::vector<std::thread> threads;
  threads.emplace_back([&] {
    std::mt19937 rng(seed);
    for (size_t n = 0; n < items; ++n) {
      lister_wait.wait([&] { return stop.load() || ring.has_room(n); });
      if (stop.load()) break;
      slot[ring.slot_of(n)].input = input_of(n);
      pause(rng);
      ring.publish(n + 1);
      helpers_wait.wake();
      ring.shower().wake();
    }
    all_listed.store(true);
    helpers_wait.wake_all();
    ring.shower().wake_all();
  });
  // Does item i, taken by claim(): now and then it comes out of no use.
  auto do_item = [&](size_t i, std::mt19937& rng) {
    Item& it = slot[ring.slot_of(i)];
    pause(rng);
    it.output = make(it.input);
    ring.finish(i, rng() % 8 == 0 ? OrderRing::kShowHere : OrderRing::kDone);
  };
  for (int h = 0; h < helpers; ++h) {
    threads.emplace_back([&, h] {
      std::mt19937 rng(seed * 31 + static_cast<unsigned>(h));
      for (;;) {
        size_t i = 0;
        if (ring.claim(&i)) {
          do_item(i, rng);
          continue;
        }
        if (stop.load()) return;
        helpers_wait.wait([&] { return stop.load() || ring.has_claimable(); });
      }
    });
  }
  std::vector<uint64_t> shown;
  std::mt19937 rng(seed * 17);
  for (size_t i = 0; i < stop_after; ++i) {
    ring.shower().wait([&] { return ring.listed() > i || all_listed.load(); });
    if (ring.listed() <= i) break;
    Item& it = slot[ring.slot_of(i)];
    uint64_t got;
    if (ring.take_here(i)) {
      helpers_wait.wake();
      got = make(it.input);
    } else {
      auto help = [&] {
        size_t later = 0;
        if (rng() % 2 == 0 || !ring.claim(&later)) return false;
        do_item(later, rng);
        return true;
      };
      const OrderRing::State st = ring.await(i, 5, help, [] {});
      got = st == OrderRing::kDone ? it.output : make(it.input);
    }
    shown.push_back(got);
    pause(rng);
    ring.shown(i);
    lister_wait.wake();
    helpers_wait.wake();
  }
  stop.store(true);
  helpers_wait.wake_all();
  lister_wait.wake_all();
  for (auto& t : threads) t.join();
  return shown;
}

TEST(OrderRing, ShowsWhatThePlainLoopShowsAndStopsWhereTold) {
  constexpr size_t kItems = 2000;
  std::vector<uint64_t> plain;
  for (size_t n = 0; n < kItems; ++n) plain.push_back(make(input_of(n)));
  struct Case {
    size_t slots;
    int helpers;
    size_t stop_after;
  } cases[] = {
      {1, 4, kItems}, {2, 8, kItems}, {3, 8, kItems}, {5, 3, kItems},
      {2, 8, 700},    {4, 16, 1},     {3, 8, 0},
  };
  for (const Case& c : cases) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
      const std::vector<uint64_t> got = run_ring(c.slots, kItems, c.helpers, c.stop_after, seed);
      const std::vector<uint64_t> want(plain.begin(), plain.begin() + std::min(kItems, c.stop_after));
      EXPECT_EQ(want, got) << c.slots << " slots, " << c.helpers << " helpers, seed " << seed;
    }
  }
}

}  // namespace
