// A file searched in chunks, each recorded ahead from a guessed state or
// searched where it is shown, writes what the mapped scan of the whole file
// writes: over seeded random files whose comments, display groups, long
// lines, CR, NUL and Ctrl-Z cross the chunk ends, binary files whose
// matches and dump rows do, and random switch sets. And where chunks begin
// and end.
#include "search/chunk_search.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "search/scan_reference.h"

namespace {

using scan_reference::Path;
using scan_reference::scan_in_chunks;
using scan_reference::scan_with;

TEST(ChunkRange, TextChunksHoldTheLinesThatStartInThem) {
  // Lines start at 0, 4, 8 and 30 (a line of 22 bytes), 31 bytes in all.
  const std::string data = "abc\nabc\n" + std::string(21, 'x') + "\nz";
  const auto* d = reinterpret_cast<const unsigned char*>(data.data());
  struct Case {
    size_t chunk, index, from, to;
  } cases[] = {
      {4, 0, 0, 4},   {4, 1, 4, 8},   {4, 2, 8, 30},  {4, 3, 16, 16},  // no line starts in 12-15
      {4, 7, 30, 31}, {5, 0, 0, 8},   {5, 1, 8, 30},  {5, 5, 30, 30},  {5, 6, 30, 31},
      {100, 0, 0, 31}, {1, 30, 30, 31}, {1, 29, 30, 30},
  };
  for (const Case& c : cases) {
    const ChunkRange r = chunk_range(d, data.size(), c.chunk, c.index, true);
    EXPECT_EQ(c.from, r.from) << c.chunk << " #" << c.index;
    EXPECT_EQ(c.to, r.to) << c.chunk << " #" << c.index;
  }
  EXPECT_EQ(8u, chunk_count(31, 4));
  EXPECT_EQ(0u, chunk_count(0, 4));
  // A binary file's chunks are its bytes as they fall.
  const ChunkRange b = chunk_range(d, data.size(), 4, 7, false);
  EXPECT_EQ(28u, b.from);
  EXPECT_EQ(31u, b.to);
}

TEST(ChunkReplay, RowsTheChunksBeforeDumpedAreLeftOut) {
  struct Capture : ReplaySink {
    std::vector<int64_t> offsets;
    std::vector<bool> firsts;
    bool on_match(bool first) override {
      firsts.push_back(first);
      return true;
    }
    void on_line(int64_t, const unsigned char*, size_t, bool) override {}
    void on_group_end() override {}
    void on_dump(const DumpRow* rows, int count) override {
      for (int i = 0; i < count; ++i) offsets.push_back(rows[i].offset);
    }
    void poll() override {}
    bool stopped() const override { return false; }
  } out;
  unsigned char bytes[64] = {};
  DumpRow rows[3];
  for (int i = 0; i < 3; ++i) {
    rows[i].offset = 0x10000010 + 16 * i;
    rows[i].len = static_cast<uint8_t>(format_dump_row(rows[i].text, rows[i].offset, bytes, 16));
  }
  int64_t matches = 0, dumped_until = 0x10000020;
  ChunkReplaySink replay(&out, 0, &matches, &dumped_until);
  replay.on_match(true);
  replay.on_dump(rows, 3);      // the row at 0x10000010 was dumped already
  replay.on_match(true);        // a chunk's first match, not the file's
  replay.on_dump(rows + 1, 2);  // all dumped already: nothing at all
  EXPECT_EQ((std::vector<int64_t>{0x10000020, 0x10000030}), out.offsets);
  EXPECT_EQ((std::vector<bool>{true, false}), out.firsts);
  EXPECT_EQ(0x10000040, dumped_until);
  EXPECT_EQ(2, matches);
}

// The state guessed for each chunk from the lines before it is the state
// the search of the whole file is in there: C comments open across chunk
// ends, display groups counted or up to a stop line, matching lines whose
// comment marks are not followed.
TEST(ChunkGuess, IsTheStateTheWholeSearchIsInAtEachChunk) {
  std::mt19937 rng(8);
  const char* words[] = {"x", "/*", "*/", "//", "};", ";", "a", "  ", "\n", "\n", "\n"};
  const std::vector<std::vector<std::string>> switch_sets = {
      {"/x"}, {"/l3"}, {"/l0};"}, {"/l;"}, {"/l25", "/x"}, {"/l0};", "/x", "/w"}};
  for (int round = 0; round < 60; ++round) {
    std::string data;
    while (data.size() < 20000) data += words[rng() % std::size(words)];
    std::vector<std::string> args = {"x"};
    for (const std::string& a : switch_sets[round % switch_sets.size()]) args.push_back(a);
    const std::string path = scan_reference::temp_file(testing::TempDir(), data, ".c");
    ASSERT_NE(path, "");
    scan_reference::Run run(args);
    FileSearch& fs = run.fs;
    fs.reader.map_from = 1;
    run.start(path);
    ASSERT_GE(open_input(fs.reader, path), 0);
    const FileState plan = fs.file;
    FileSearch worker;
    worker.config = fs.config;
    worker.reader.map_data = fs.reader.map_data;
    worker.reader.map_size = fs.reader.map_size;
    ChunkCarry carry;
    const size_t chunk = 100 + rng() % 900;
    size_t guessed_right = 0, count = chunk_count(data.size(), chunk);
    for (size_t k = 0; k < count; ++k) {
      const ChunkRange range = chunk_range(fs.reader.map_data, data.size(), chunk, k, true);
      worker.file = plan;
      const ChunkStart guess = chunk_guess(worker, range);
      guessed_right += start_holds(fs, guess, carry.at);
      show_chunk(fs, range, nullptr, &carry);
    }
    close_input(fs.reader);
    unlink(path.c_str());
    EXPECT_EQ(count, guessed_right) << args[1] << " chunks of " << chunk << ", round " << round;
  }
}

void expect_chunked_same(const std::vector<std::string>& args, const std::string& data,
                         const char* ext, std::mt19937& rng) {
  std::string path = scan_reference::temp_file(testing::TempDir(), data, ext);
  ASSERT_NE(path, "");
  const std::string whole = scan_with(args, path, Path::kMapped, data);
  static const size_t kChunks[] = {1, 7, 64, 300, 1000, 4096};
  for (int k = 0; k < 3; ++k) {
    const size_t chunk = kChunks[rng() % std::size(kChunks)];
    const uint64_t ahead = k == 0 ? ~uint64_t{0} : (uint64_t{rng()} << 32 | rng());
    const std::string chunked = scan_in_chunks(args, path, chunk, ahead, 1 + rng() % 6);
    std::string what;
    for (const std::string& a : args) what += a + " ";
    ASSERT_EQ(whole, chunked) << what << "on " << data.size() << " bytes" << ext << ", chunks of "
                              << chunk << ", ahead " << std::hex << ahead;
  }
  unlink(path.c_str());
}

TEST(ChunkSearch, RandomFilesInChunksAgreeWithTheWholeScan) {
  std::mt19937 rng(20261221);
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  const char* words[] = {"ab", "x", "xx", "/*", "*/", "//", ";", "};", "{", "(", " ", "\t",
                         "abx", "AB", "**/", "/*/", "\n", "\n", "\n", "\n"};
  const char* switches[] = {"/g", "/w", "/w2", "/z0", "/v2", "/x", "/xc", "/xa", "/l3", "/l25",
                            "/l0};", "/l;{", "/l", "/a1", "/i1(", "/e0;", "/q", "/b", "/m"};
  const char* exts[] = {".c", ".asm", ".txt", ".h", ".exe"};
  for (int round = 0; round < 200; ++round) {
    const char* ext = exts[pick(std::size(exts))];
    const size_t size = pick(round % 10 == 0 ? 40000 : 3000);
    std::string data;
    while (data.size() < size) {
      const unsigned r = rng() % 1000;
      if (r < 2)
        data += '\x1a';
      else if (r < 8)
        data += '\0';
      else if (r < 20)
        data += '\r';
      else if (r < 25)
        data += std::string(200 + pick(3000), 'b');  // a line longer than a chunk
      else if (r < 30)
        data += static_cast<char>(0x80 + rng() % 128);
      else
        data += words[pick(std::size(words))];
    }
    std::string pattern;
    const int alternatives = 1 + static_cast<int>(pick(3));
    for (int a = 0; a < alternatives; ++a) {
      if (a) pattern += '|';
      const int n = 1 + static_cast<int>(pick(3));
      for (int k = 0; k < n; ++k) pattern += "abx/*;"[pick(6)];
    }
    if (pattern[0] == '/') pattern = "\\" + pattern;  // not a switch
    std::vector<std::string> args = {pattern};
    const int extra = static_cast<int>(pick(4));
    for (int k = 0; k < extra; ++k) args.push_back(switches[pick(std::size(switches))]);
    expect_chunked_same(args, data, ext, rng);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
