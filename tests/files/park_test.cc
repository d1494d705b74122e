// Parking on a word: a sleeper wakes when woken, a changed word or a bound
// ends the wait at once or in time, and a wake reaches no more sleepers
// than it names.
#include "files/park.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

TEST(Park, AChangedWordOrABoundEndsTheWait) {
  std::atomic<uint32_t> word{1};
  auto start = Clock::now();
  park_wait(&word, 0, -1);  // the word is not what the caller saw: no sleep
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
  start = Clock::now();
  park_wait(&word, 1, 30);
  const auto slept = Clock::now() - start;
  EXPECT_GE(slept, std::chrono::milliseconds(25));
  EXPECT_LT(slept, std::chrono::seconds(5));
}

// Whether thread `tid` of this process sleeps in the kernel.
bool sleeping(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const size_t end = line.rfind(')');  // the state follows the name
  return end != std::string::npos && end + 2 < line.size() && line[end + 2] == 'S';
}

TEST(Park, AWakeReachesAsManySleepersAsItNames) {
  // Three threads sleep on the word with no bound, each until the word
  // moves on from what it saw: a wake of one lets exactly one go, a wake of
  // all the rest.
  std::atomic<uint32_t> word{0};
  std::atomic<int> woken{0};
  std::atomic<pid_t> tids[3] = {0, 0, 0};
  std::vector<std::thread> sleepers;
  for (int i = 0; i < 3; ++i) {
    sleepers.emplace_back([&, i] {
      tids[i].store(static_cast<pid_t>(syscall(SYS_gettid)));
      while (word.load() == 0) park_wait(&word, 0, -1);
      woken.fetch_add(1);
    });
  }
  // Every one of them asleep in the wait.
  auto all_asleep = [&] {
    for (auto& t : tids)
      if (t.load() == 0 || !sleeping(t.load())) return false;
    return true;
  };
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (!all_asleep() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(all_asleep());
  // Woken without the word moved on, a sleeper looks and sleeps again.
  park_wake(&word, 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(0, woken.load());
  while (!all_asleep() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  word.store(1);
  park_wake(&word, 1);
  while (woken.load() < 1 && Clock::now() < deadline) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(1, woken.load()) << "one named, one woken";
  park_wake(&word, 1 << 30);
  for (std::thread& t : sleepers) t.join();
  EXPECT_EQ(3, woken.load());
}

}  // namespace
