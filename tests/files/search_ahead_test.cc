// Files searched ahead at tiny limits (a ring of four slots, eight record
// chunks, a worker line of 4 KiB) give the output and status of the run on
// one thread: the ring wraps all the time, the pool runs dry, records
// outgrow their share and workers give long-lined files back.
#include "files/search_ahead.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "cli/driver.h"
#include "console/console.h"
#include "console/output.h"
#include "console/signals.h"
#include "test_support.h"

namespace {

struct RunResult {
  std::string out;
  int status = 0;
  EngineReport report;
};

RunResult run(const std::vector<std::string>& args, int threads, const EngineLimits& limits) {
  RunResult r;
  int fd = memfd_create("zelk-out", 0);
  NullConsole console;
  auto z = std::make_unique<Zelk>();
  z->console = &console;
  z->out.fd = fd;
  reset_interrupt();
  r.status = run_zelk(*z, args, threads, limits, &r.report);
  out_flush(show_side(*z));
  char chunk[65536];
  ssize_t n;
  for (off_t at = 0; (n = pread(fd, chunk, sizeof chunk, at)) > 0; at += n) r.out.append(chunk, n);
  close(fd);
  return r;
}

EngineLimits tiny_limits() {
  EngineLimits l;
  l.ring_slots = 4;
  l.record_chunks = 8;
  l.share_min = 2;
  l.worker_line = 4096;
  return l;
}

class SearchAheadTest : public ::testing::Test {
 protected:
  void write(const std::string& name, const std::string& data) {
    std::filesystem::create_directories(std::filesystem::path(root_ + "/" + name).parent_path());
    std::ofstream(root_ + "/" + name, std::ios::binary) << data;
  }
  // A tree of a few hundred files: most short, some with many matching
  // lines (more than a share of the pool), some with lines longer than a
  // worker holds, before and after their matches.
  void make_tree(unsigned seed) {
    std::mt19937 rng(seed);
    const char* words[] = {"needle", "count", "x", "plain", "struct", "/*", "*/", ";", "\t"};
    for (const char* dir : {"", "a/", "a/b/", "c/"}) {
      for (int i = 0; i < 80; ++i) {
        std::string data;
        const unsigned kind = rng() % 20;
        if (kind == 0) {
          for (int k = 0; k < 4000; ++k) data += "needle count x;\n";
        } else if (kind == 1) {
          data = "plain\n" + std::string(9000 + rng() % 3000, 'q') + "\nneedle after\n";
        } else if (kind == 2) {
          data = "needle first\n" + std::string(9000, 'n') + "needle\nneedle last\n";
        } else {
          const int lines = static_cast<int>(rng() % 40);
          for (int k = 0; k < lines; ++k) {
            const int n = static_cast<int>(rng() % 8);
            for (int w = 0; w < n; ++w) data += std::string(words[rng() % 9]) + " ";
            data += "\n";
          }
        }
        write(std::string(dir) + "f" + std::to_string(i) + (i % 3 ? ".c" : ".h"), data);
      }
    }
  }

  TempDir temp_{"ahead"};
  std::string root_ = temp_.path();
};

TEST_F(SearchAheadTest, TinyLimitsGiveTheOneThreadRun) {
  ASSERT_FALSE(root_.empty());
  make_tree(20261220);
  std::mt19937 rng(5);
  const std::vector<std::string> patterns = {"needle", "count", "x", "needle|struct", ";"};
  const std::vector<std::string> switches = {"/w", "/g", "/l3", "/l", "/m", "/nf", "/f",
                                             "/xc", "/q", "/s", "/z", "/a1", "/nl"};
  const std::vector<std::string> specs = {root_ + "/**/*.c", root_ + "/*.h", root_ + "/a/**/*",
                                          root_ + "/c/*.c", root_ + "/f1.c"};
  for (int round = 0; round < 30; ++round) {
    std::vector<std::string> args = {patterns[rng() % patterns.size()]};
    args.push_back(specs[rng() % specs.size()]);
    if (rng() % 2) args.push_back(specs[rng() % specs.size()]);
    for (int k = static_cast<int>(rng() % 3); k > 0; --k)
      args.push_back(switches[rng() % switches.size()]);
    const RunResult want = run(args, 1, EngineLimits{});
    // Rings of 4 slots, and of 24, where a full ring waits for room for
    // more than one file before the walk goes on.
    const struct {
      int threads;
      size_t ring;
    } runs[] = {{2, 4}, {5, 4}, {9, 4}, {5, 24}, {9, 24}};
    for (const auto& r : runs) {
      const int threads = r.threads;
      EngineLimits limits = tiny_limits();
      limits.ring_slots = r.ring;
      const RunResult got = run(args, threads, limits);
      std::string what = "threads " + std::to_string(threads) + ", ring " + std::to_string(r.ring) + ":";
      for (const std::string& a : args) what += " " + a;
      EXPECT_EQ(want.status, got.status) << what;
      EXPECT_EQ(want.out, got.out) << what;
      // Every chunk of every record came back to the pool.
      EXPECT_EQ(0u, got.report.chunks_left) << what;
    }
  }
}

// The records are made ahead: at tiny limits too, workers record most
// files and the chunks a record held are back in the pool once it is shown.
TEST_F(SearchAheadTest, RecordsAreMadeAheadAndGivenBack) {
  ASSERT_FALSE(root_.empty());
  for (int i = 0; i < 400; ++i) write("m" + std::to_string(i) + ".c", "plain\nneedle\n");
  write("long.c", std::string(9000, 'q') + "\nneedle\n");
  const std::vector<std::string> args = {"needle", root_ + "/*.c"};
  const RunResult want = run(args, 1, EngineLimits{});
  const RunResult got = run(args, 5, tiny_limits());
  EXPECT_EQ(want.out, got.out);
  EXPECT_EQ(want.status, got.status);
  EXPECT_GT(got.report.files_replayed, 0u);
  EXPECT_EQ(0u, got.report.chunks_left);
}

// Large files searched in chunks by every thread while they are shown:
// with chunks of a few hundred bytes, a few of them ahead, and the tiny
// pool, the output is the one-thread run's, records of chunks are made
// ahead and shown, and their record chunks all come back.
TEST_F(SearchAheadTest, LargeFilesInChunksGiveTheOneThreadRun) {
  ASSERT_FALSE(root_.empty());
  std::mt19937 rng(21);
  const char* words[] = {"needle", "x", "plain", "/*", "*/", "//", ";", "};", "\t", "\r"};
  std::vector<std::string> names;
  for (int i = 0; i < 12; ++i) {
    std::string data;
    const size_t size = 100 + rng() % 30000;
    while (data.size() < size) {
      const unsigned r = rng() % 100;
      if (r < 2)
        data += std::string(500 + rng() % 2000, 'q');  // longer than a chunk
      else if (r < 20)
        data += "\n";
      else
        data += std::string(words[rng() % std::size(words)]) + " ";
    }
    if (i == 5) data += "\x1a needle after the end\n";
    names.push_back("big" + std::to_string(i) + (i % 4 == 3 ? ".obj" : i % 2 ? ".c" : ".txt"));
    write(names.back(), data);
  }
  const std::vector<std::string> patterns = {"needle", "x", "needle|};", ";"};
  const std::vector<std::string> switches = {"/w", "/g", "/l3", "/l0};", "/l;", "/m", "/xc",
                                             "/q", "/a1", "/nl", "/b"};
  size_t replayed = 0;
  for (int round = 0; round < 24; ++round) {
    std::vector<std::string> args = {patterns[rng() % patterns.size()]};
    args.push_back(root_ + "/" + (round % 3 ? "big*" : names[rng() % names.size()]));
    for (int k = static_cast<int>(rng() % 3); k > 0; --k)
      args.push_back(switches[rng() % switches.size()]);
    const RunResult want = run(args, 1, EngineLimits{});
    for (int threads : {2, 5, 9}) {
      EngineLimits limits = tiny_limits();
      limits.split_from = 1 + rng() % 2000;
      limits.split_bytes = 1 + rng() % 700;
      limits.split_ahead = 1 + rng() % 6;
      const RunResult got = run(args, threads, limits);
      std::string what = "threads " + std::to_string(threads) + ", chunks of " +
                         std::to_string(limits.split_bytes) + ":";
      for (const std::string& a : args) what += " " + a;
      EXPECT_EQ(want.status, got.status) << what;
      EXPECT_EQ(want.out, got.out) << what;
      EXPECT_EQ(0u, got.report.chunks_left) << what;
      replayed += got.report.parts_replayed;
    }
  }
  EXPECT_GT(replayed, 100u);
}

// A keyboard that has Esc waiting once `after` has passed since it was made.
class EscLater : public NullConsole {
 public:
  explicit EscLater(std::chrono::milliseconds after)
      : at_(std::chrono::steady_clock::now() + after) {}
  int kbd_read() override {
    return std::chrono::steady_clock::now() >= at_ ? kKeyEsc : kKeyNone;
  }

 private:
  const std::chrono::steady_clock::time_point at_;
};

TEST_F(SearchAheadTest, EscWhileAWorkersFileIsAwaitedStopsTheWorker) {
  // b.dll is a hole of 64 GiB, scanned as binary, which a worker reads (as
  // zeros) for a minute while the showing thread shows a.c and then waits
  // for b.dll. Esc, seen while it waits, stops the worker too, at its next
  // block: the run ends at once, not once the worker is through the file.
  ASSERT_FALSE(root_.empty());
  std::string lines;
  for (int i = 0; i < 20000; ++i) lines += "needle\n";
  write("a.c", lines);
  write("b.dll", "");
  std::filesystem::resize_file(root_ + "/b.dll", uint64_t{64} << 30);
  EngineLimits limits;
  limits.split_from = UINT64_MAX;  // read by a worker, never in chunks
  int fd = memfd_create("zelk-out", 0);
  EscLater keys(std::chrono::milliseconds(300));
  auto z = std::make_unique<Zelk>();
  z->console = &keys;
  z->out.fd = fd;
  reset_interrupt();
  const auto start = std::chrono::steady_clock::now();
  run_zelk(*z, {"needle", root_ + "/*.c", root_ + "/*.dll"}, 4, limits, nullptr);
  const auto took = std::chrono::steady_clock::now() - start;
  close(fd);
  EXPECT_LT(took, std::chrono::seconds(5));
}

TEST(EngineLimitsTest, ParsesTheTestForm) {
  EngineLimits l;
  EXPECT_TRUE(parse_engine_limits("ring=4,chunks=8,line=4096,share_min=2", &l));
  EXPECT_TRUE(parse_engine_limits("split=300,split_bytes=64,split_ahead=3", &l));
  EXPECT_EQ(300u, l.split_from);
  EXPECT_EQ(64u, l.split_bytes);
  EXPECT_EQ(3u, l.split_ahead);
  EXPECT_EQ(4u, l.ring_slots);
  EXPECT_EQ(8u, l.record_chunks);
  EXPECT_EQ(4096u, l.worker_line);
  EXPECT_EQ(2u, l.share_min);
  for (const char* bad : {"ring", "ring=", "ring=0", "ring=-1", "nosuch=3", "ring=4,,", "ring=4x"}) {
    EngineLimits m;
    EXPECT_FALSE(parse_engine_limits(bad, &m)) << bad;
    EXPECT_EQ(EngineLimits{}.ring_slots, m.ring_slots) << bad;
  }
}

}  // namespace
