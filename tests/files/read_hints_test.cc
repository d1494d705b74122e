// Reads kept in flight: the hints start only once opens wait for the disk,
// not for a thread that lost its processor now and then, and they end when
// told, whatever they were given.
#include "files/read_hints.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using namespace std::chrono_literals;

TEST(ReadHints, StartOnlyWhenManyOpensWaitForTheDisk) {
  struct Case {
    int fast, slow;
    bool started;
  } cases[] = {
      {100000, 0, false},  // a cached tree
      {10000, 200, false},  // a busy machine: now and then a thread waits
      {0, 15, false},       // too few to tell
      {20, 16, true},       // a cold cache
      {30, 40, true},
  };
  for (const Case& c : cases) {
    FdGate gate;
    ReadHints hints(gate, 2, /*disk_reads_seen=*/false);
    for (int i = 0; i < c.fast; ++i) hints.note_open(5us);
    for (int i = 0; i < c.slow; ++i) hints.note_open(2ms);
    EXPECT_EQ(c.started, hints.active()) << c.fast << " fast, " << c.slow << " slow";
    hints.stop();
    EXPECT_FALSE(hints.active());
  }
}

// Slow opens of a thread that read nothing from the disk (this one reads
// nothing at all) start no hints, however many.
TEST(ReadHints, SlowOpensThatReadNoDiskStartNothing) {
  FdGate gate;
  ReadHints hints(gate, 2);
  for (int i = 0; i < 100; ++i) hints.note_open(2ms);
  EXPECT_FALSE(hints.active());
}

TEST(ReadHints, FilesHandedOverAreReadAndTheThreadsEnd) {
  TempDir dir("hints");
  std::vector<std::string> paths;
  for (int i = 0; i < 50; ++i) {
    paths.push_back(dir.path() + "/f" + std::to_string(i));
    std::ofstream(paths.back()) << "some text\n";
  }
  paths.push_back(dir.path() + "/missing");
  FdGate gate;
  ReadHints hints(gate, 4, /*disk_reads_seen=*/false);
  for (int i = 0; i < 16; ++i) hints.note_open(1ms);
  ASSERT_TRUE(hints.active());
  hints.push(&paths);
  EXPECT_TRUE(paths.empty());
  hints.stop();  // returns once every thread has ended
}

}  // namespace
