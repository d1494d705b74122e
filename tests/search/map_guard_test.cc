// Guarded mappings of files cut short while they are read: the zeros a cut
// leaves are only ever read past the valid size the guard gives after the
// read, on one thread or on several at once.
#include "search/map_guard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace {

const size_t kPage = static_cast<size_t>(sysconf(_SC_PAGESIZE));

// A file of `size` bytes of lines without a NUL, open for reading.
int text_file(const std::string& path, size_t size) {
  std::string data(size, 'a');
  for (size_t i = 63; i < size; i += 64) data[i] = '\n';
  const int w = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  EXPECT_EQ(static_cast<ssize_t>(size), write(w, data.data(), size));
  close(w);
  return open(path.c_str(), O_RDONLY);
}

TEST(MapGuard, ACutFileReadsZerosPastTheCutAndSaysWhere) {
  GuardedFaults faults;
  TempDir dir("guard");
  const std::string path = dir.path() + "/f.txt";
  const int fd = text_file(path, 64 * kPage);
  const unsigned char* data = nullptr;
  const int slot = map_guarded(fd, 64 * kPage, &data);
  ASSERT_GE(slot, 0);
  const size_t cut = 10 * kPage + kPage / 2;
  ASSERT_EQ(0, truncate(path.c_str(), static_cast<off_t>(cut)));
  // A page past the cut faults, and reads as zeros once the guard has
  // put them there; the page the cut lies in reads zeros after it.
  EXPECT_EQ(0, static_cast<const volatile unsigned char*>(data)[20 * kPage]);
  EXPECT_EQ(cut, guarded_valid(slot));
  EXPECT_EQ('a', data[cut - 2]);
  EXPECT_EQ(0, data[cut]);
  for (size_t upto : {size_t{0}, cut - 1, 63 * kPage})
    EXPECT_EQ(cut, guarded_valid_through(slot, upto)) << upto;
  unmap_guarded(slot);
  close(fd);
}

TEST(MapGuard, ThreadsReadingWhileTheFileIsCutFindEveryZeroPastTheCut) {
  GuardedFaults faults;
  TempDir dir("guard");
  constexpr size_t kSize = 8 << 20, kBlock = 64 << 10;
  for (int round = 0; round < 8; ++round) {
    const std::string path = dir.path() + "/f" + std::to_string(round) + ".txt";
    const int fd = text_file(path, kSize);
    const unsigned char* data = nullptr;
    const int slot = map_guarded(fd, kSize, &data);
    ASSERT_GE(slot, 0);
    std::atomic<int> zeros_trusted{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
      readers.emplace_back([&, t] {
        while (!go.load()) {
        }
        // Block after block, as a search reads: a zero it finds must lie
        // past the valid size looked at after the read.
        for (size_t at = (t * kBlock * 7) % kSize;; at = (at + kBlock) % kSize) {
          const void* zero = memchr(data + at, 0, kBlock);
          const size_t valid = guarded_valid_through(slot, at + kBlock - 1);
          if (zero && static_cast<size_t>(static_cast<const unsigned char*>(zero) - data) < valid)
            zeros_trusted.fetch_add(1);
          if (valid < kSize) return;
        }
      });
    }
    go.store(true);
    std::this_thread::sleep_for(std::chrono::microseconds(200 * round));
    ASSERT_EQ(0, truncate(path.c_str(), static_cast<off_t>(kSize / 3 + round * 1000)));
    for (std::thread& r : readers) r.join();
    EXPECT_EQ(0, zeros_trusted.load()) << round;
    EXPECT_EQ(kSize / 3 + round * 1000, guarded_valid(slot));
    unmap_guarded(slot);
    close(fd);
  }
}

}  // namespace
