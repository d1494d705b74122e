// The engine's one way to wait: a wake reaches a sleeper whenever it comes,
// a bound ends a wait in time, and a wake of all reaches every sleeper.
#include "files/waiter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A sleeper that lingers between its last look at what it waits for and
// its sleep: the window where a wake finds it on its way to sleep.
struct SlowToSleep {
  static void before_sleep() { std::this_thread::sleep_for(200us); }
};

// Waits until `done` holds, for `bound` at most.
template <typename Done>
bool within(Done done, std::chrono::milliseconds bound) {
  const auto until = Clock::now() + bound;
  while (!done()) {
    if (Clock::now() >= until) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(Waiter, AWakeOnTheSleepersWayToSleepIsNotLost) {
  // Two threads take turns: each round the sleeper waits for its turn,
  // with no spin and no bound, and the waker gives it the turn while the
  // sleeper is in the window. A sleeper that read the word it sleeps on
  // after its last look would sleep through the wake, for ever.
  BasicWaiter<SlowToSleep> w(0us);
  constexpr int kRounds = 200;
  std::atomic<int> turn{0}, reached{0};
  std::thread sleeper([&] {
    for (int r = 1; r <= kRounds; ++r) {
      w.wait([&] { return turn.load() >= r; }, false);
      reached.store(r);
    }
  });
  int lost_at = 0;
  for (int r = 1; r <= kRounds; ++r) {
    turn.store(r);
    w.wake();
    if (!within([&] { return reached.load() >= r; }, 2000ms)) {
      lost_at = r;
      break;
    }
  }
  EXPECT_EQ(0, lost_at) << "the wake of round " << lost_at << " was lost";
  // A sleeper left asleep is let go, so that the test ends.
  turn.store(kRounds);
  while (!within([&] { return reached.load() == kRounds; }, 10ms)) w.wake_all();
  sleeper.join();
}

TEST(Waiter, ABoundEndsTheWaitAndAWakeOfAllReachesEverySleeper) {
  Waiter w(20us);
  const auto start = Clock::now();
  EXPECT_FALSE(w.wait_for([] { return false; }, 30));
  EXPECT_GE(Clock::now() - start, 25ms);
  EXPECT_TRUE(w.wait_for([] { return true; }, 30));

  std::atomic<bool> go{false};
  std::atomic<int> woken{0};
  std::vector<std::thread> sleepers;
  for (int i = 0; i < 4; ++i)
    sleepers.emplace_back([&] {
      w.wait([&] { return go.load(); });
      woken.fetch_add(1);
    });
  ASSERT_TRUE(within([&] { return w.has_sleepers(); }, 2000ms));
  std::this_thread::sleep_for(20ms);  // the rest on their way to sleep too
  go.store(true);
  w.wake_all();
  EXPECT_TRUE(within([&] { return woken.load() == 4; }, 2000ms));
  go.store(true);
  while (woken.load() < 4) w.wake_all();
  for (auto& t : sleepers) t.join();
}

}  // namespace
