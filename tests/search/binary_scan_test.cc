#include "search/binary_scan.h"
#include "search/file_posix.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/output.h"
#include "search/candidates.h"
#include "search/hex_dump.h"
#include "search/reader.h"
#include "test_support.h"
#include "simd_levels.h"

namespace {

// The plain form the scan's skipping replaces: every byte against every
// alternative in order, the first that fits within the data wins.
std::vector<std::pair<size_t, int>> plain_matches(const PatternSet& p, const std::string& data) {
  std::vector<std::pair<size_t, int>> found;
  for (size_t i = 0; i < data.size(); ++i) {
    for (int a = 0; a < p.pattern_count; ++a) {
      size_t len = static_cast<size_t>(p.pattern_len[a]);
      if (i + len <= data.size() &&
          std::memcmp(data.data() + i, p.pattern_text[a], len) == 0) {
        found.emplace_back(i, a);
        break;
      }
    }
  }
  return found;
}

// The scan's form: the block search skips to the next byte where some
// alternative stands, match_at picks the first alternative there.
std::vector<std::pair<size_t, int>> skipping_matches(const PatternSet& p, const std::string& data) {
  CandidateFinder finder;
  build_finder(p, false, &finder);
  const unsigned char* base = reinterpret_cast<const unsigned char*>(data.data());
  std::vector<std::pair<size_t, int>> found;
  for (size_t q = 0; q < data.size(); ++q) {
    q = find_occurrence(finder, p, base, q, data.size());
    if (q >= data.size()) break;
    int a = match_at(p, base + q, data.size() - q);
    EXPECT_GE(a, 0) << q;
    if (a >= 0) found.emplace_back(q, a);
  }
  return found;
}

using Found = std::vector<std::pair<size_t, int>>;

// Run at every level of vector instructions.
class BinaryScanMatch : public AtEachSimdLevel {};
ZELK_AT_EACH_SIMD_LEVEL(BinaryScanMatch);

TEST_P(BinaryScanMatch, Table) {
  struct Case {
    std::vector<std::string> pattern;
    std::string data;
    Found found;
  };
  const Case cases[] = {
      {{"C"}, "ABCDEFGHIJKLMNOP", {{2, 0}}},
      // Overlapping occurrences are each a match.
      {{"AA"}, "AAAA", {{0, 0}, {1, 0}, {2, 0}}},
      // The first alternative wins at a byte; the next byte is tried anew.
      {{"ABC", "B"}, "xABCx", {{1, 0}, {2, 1}}},
      {{"A", "AB"}, "AB", {{0, 0}}},
      {{"AB", "A"}, "AB", {{0, 0}}},
      // A match never runs past the last byte; a shorter one may follow.
      {{"PQ"}, "ABCP", {}},
      {{"PQ", "P"}, "ABCP", {{3, 1}}},
      // Bytes are never folded; NUL and high bytes are ordinary.
      {{"abc"}, "ABC abc", {{4, 0}}},
      {{std::string("\x00\xff", 2)}, std::string("\xff\x00\xff\x00", 4), {{1, 0}}},
      // Many alternatives.
      {{"a", "b", "c", "d", "e"}, "xdxexa", {{1, 3}, {3, 4}, {5, 0}}},
      {{"a", "b", "c", "d", "e", "f", "g", "h", "i"}, "xixaxhx", {{1, 8}, {3, 0}, {5, 7}}},
  };
  for (const Case& c : cases) {
    PatternSet p = pattern_of(c.pattern);
    EXPECT_EQ(c.found, skipping_matches(p, c.data)) << c.data;
    EXPECT_EQ(c.found, plain_matches(p, c.data)) << c.data;
  }
}

TEST_P(BinaryScanMatch, SkippingAgreesWithPlainScan) {
  std::mt19937 rng(7);
  const std::vector<std::vector<std::string>> patterns = {
      {"ab"},
      {"a", "ba"},
      {"abc", "b", "ca"},
      {"ab", "ba", "cc", "d", "aa"},
      {"aaa", "aa"},
      {"ab", "ba", "cc", "d", "aa", "fa", "gh", "h", "ia", "jb", "kk"},
      {"aaaaaaaa", "aab", "b"},
      {std::string(kMaxAlternativeLen, 'a'), "a"},
  };
  std::vector<std::vector<std::string>> all = patterns;
  all.emplace_back();  // the most alternatives a pattern may hold
  for (int i = 0; i < kMaxAlternatives; ++i) {
    all.back().push_back(std::string{static_cast<char>('a' + i % 12), static_cast<char>('a' + i / 12)});
  }
  const int alphabet[] = {2, 5, 12};
  for (const auto& alternatives : all) {
    PatternSet p = pattern_of(alternatives);
    for (int round = 0; round < 20; ++round) {
      std::string data(1 + rng() % 300, 'a');
      for (char& ch : data) ch = static_cast<char>('a' + rng() % alphabet[round % 3]);
      // Long runs of one byte, where long alternatives can stand.
      if (round % 4 == 0) data.replace(data.size() / 2, std::min<size_t>(100, data.size() / 2), 100, 'a');
      EXPECT_EQ(plain_matches(p, data), skipping_matches(p, data)) << data;
    }
  }
}

// A temporary file that is removed again; holds the bytes given.
class TempFile {
 public:
  explicit TempFile(const std::string& data) {
    char tmpl[] = "/tmp/zelk_binary_XXXXXX";
    fd_ = mkstemp(tmpl);
    path_ = tmpl;
    if (fd_ >= 0 && !data.empty()) {
      EXPECT_EQ(static_cast<ssize_t>(data.size()), write(fd_, data.data(), data.size()));
    }
    if (fd_ >= 0) lseek(fd_, 0, SEEK_SET);
  }
  ~TempFile() {
    if (fd_ >= 0) close(fd_);
    unlink(path_.c_str());
  }
  int fd() const { return fd_; }
  std::string contents() const { return read_from_start(fd_); }

 private:
  int fd_ = -1;
  std::string path_;
};

struct ScanResult {
  std::string out;
  int64_t matches = 0;
};

// A fresh run set up as the file loop leaves it for the binary file "f.bin"
// open on `in_fd`, output redirected, the pattern `p`.
void prepare(CapturedRun& run, const PatternSet& p, int in_fd) {
  run.z->pattern = p;
  run.finish();
  run.start("f.bin");
  run.fs.file.is_text = false;
  ReaderState& r = run.fs.reader;
  r.file_handle = in_fd;
  // As open_input leaves a regular file: its size known, nothing read yet.
  FileIdentity id;
  file_identity(in_fd, &id);
  r.is_regular = id.is_regular;
  r.file_size = id.size;
  r.read_offset = 0;
  r.read_error = 0;
}

// Runs scan_binary over `data` as the file "f.bin", output redirected; read
// in blocks, or `mapped` as a large file is.
ScanResult run_scan(const PatternSet& p, const std::string& data, bool mapped = false) {
  TempFile in(data);
  CapturedRun run;
  prepare(run, p, in.fd());
  ReaderState& r = run.fs.reader;
  if (mapped) {
    void* map = data.empty() ? MAP_FAILED : mmap(nullptr, data.size(), PROT_READ, MAP_PRIVATE, in.fd(), 0);
    r.map_data = map == MAP_FAILED ? nullptr : static_cast<const unsigned char*>(map);
    r.map_size = r.map_data ? data.size() : 0;
  }
  scan_binary(run.fs);
  if (r.map_data) munmap(const_cast<unsigned char*>(r.map_data), r.map_size);
  r.map_data = nullptr;
  r.map_size = 0;
  r.file_handle = -1;
  return {run.output(), run.z->totals.total_matches};
}

// What the scan must write, made from the whole file at once: the header,
// then for every match the rows from its first byte's row to the row of the
// byte after it, rows already written left out.
std::string plain_dump(const PatternSet& p, const std::string& data) {
  std::string out;
  int64_t dumped_until = -1;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data.data());
  const int64_t size = static_cast<int64_t>(data.size());
  for (auto [at, alt] : plain_matches(p, data)) {
    if (out.empty()) out = "\n**** f.bin ****\n";
    int64_t start = static_cast<int64_t>(at) & ~int64_t{15};
    int64_t end = ((static_cast<int64_t>(at) + p.pattern_len[alt]) & ~int64_t{15}) + 16;
    for (int64_t row = std::max(start, dumped_until); row < end; row += 16) {
      char text[kDumpRowMax];
      int in_file = static_cast<int>(std::min<int64_t>(16, size - row));
      out.append(text, format_dump_row(text, row, bytes + row, in_file));
      out += '\n';
    }
    dumped_until = std::max(dumped_until, end);
  }
  return out;
}

// Run at every level of vector instructions.
class BinaryScanFileSearch : public AtEachSimdLevel {};
ZELK_AT_EACH_SIMD_LEVEL(BinaryScanFileSearch);

TEST_P(BinaryScanFileSearch, SmallFiles) {
  struct Case {
    std::vector<std::string> pattern;
    std::string data;
    int64_t matches;
    std::string out;
  };
  const std::string ap = "ABCDEFGHIJKLMNOP";
  const Case cases[] = {
      {{"C"}, ap, 1,
       "\n**** f.bin ****\n"
       "0000000   41 42 43 44 45 46 47 48-49 4A 4B 4C 4D 4E 4F 50  ABCDEFGHIJKLMNOP\n"},
      // A match on the file's last byte also dumps the row after it.
      {{"OP"}, ap, 1,
       "\n**** f.bin ****\n"
       "0000000   41 42 43 44 45 46 47 48-49 4A 4B 4C 4D 4E 4F 50  ABCDEFGHIJKLMNOP\n"
       "0000010   00                     -                         .               \n"},
      {{"AA"}, "AAAA" + std::string(28, '.'), 3,
       "\n**** f.bin ****\n"
       "0000000   41 41 41 41 2E 2E 2E 2E-2E 2E 2E 2E 2E 2E 2E 2E  AAAA............\n"},
      {{"ABC", "B"}, "xxABCxx", 2,
       "\n**** f.bin ****\n"
       "0000000   78 78 41 42 43 78 78 00-                         xxABCxx.        \n"},
      {{"zz"}, ap, 0, ""},
      {{"C"}, "", 0, ""},
  };
  for (const Case& c : cases) {
    PatternSet p = pattern_of(c.pattern);
    for (bool mapped : {false, true}) {
      ScanResult r = run_scan(p, c.data, mapped);
      EXPECT_EQ(c.matches, r.matches) << c.data << (mapped ? " mapped" : "");
      EXPECT_EQ(c.out, r.out) << c.data << (mapped ? " mapped" : "");
    }
  }
}

TEST_P(BinaryScanFileSearch, MatchesAcrossBlocksShowTheFilesBytes) {
  // One match of the longest alternative per file, placed around the
  // reader's block boundaries; a short match on the file's last bytes
  // where it leaves the long one whole.
  std::string long_alt(kMaxAlternativeLen, 'L');
  long_alt.front() = 'Q';
  PatternSet p = pattern_of({long_alt, "QR", "Z"});
  const int64_t block = static_cast<int64_t>(kReadBlock);
  std::mt19937 rng(11);
  std::string filler(static_cast<size_t>(2 * block + 40), '\0');
  for (char& ch : filler) ch = static_cast<char>('a' + rng() % 20);
  for (int64_t size : {block, block + 1, 2 * block + 37}) {
    for (int64_t at : {block - 100, block - 96, block - 95, block - 81, block - 80,
                       block - 79, block - 17, block - 16, block - 2, block - 1, block,
                       block + 15, size - kMaxAlternativeLen}) {
      if (at < 0 || at + kMaxAlternativeLen > size) continue;
      std::string data = filler.substr(0, static_cast<size_t>(size));
      data.replace(static_cast<size_t>(at), long_alt.size(), long_alt);
      data[5] = 'Z';
      if (at + kMaxAlternativeLen <= size - 2) data.replace(data.size() - 2, 2, "QR");
      for (bool mapped : {false, true}) {
        ScanResult r = run_scan(p, data, mapped);
        EXPECT_EQ(static_cast<int64_t>(plain_matches(p, data).size()), r.matches)
            << size << " " << at << (mapped ? " mapped" : "");
        EXPECT_EQ(plain_dump(p, data), r.out) << size << " " << at << (mapped ? " mapped" : "");
      }
    }
  }
}

TEST(BinaryScanFile, QuietModeEndsAtTheFirstMatch) {
  TempFile in("ABABAB");
  CapturedRun run;
  run.z->settings.quiet = true;
  prepare(run, pattern_of({"B"}), in.fd());
  scan_binary(run.fs);
  run.fs.reader.file_handle = -1;
  EXPECT_EQ(1, run.z->totals.total_matches);
  EXPECT_TRUE(run.z->flags.quiet_done);
  EXPECT_EQ(1, run.fs.file.file_match_count);  // nothing searched after it
  EXPECT_EQ("", run.output());
}

// A console without a screen whose keyboard gives one key at its n-th read.
class KeyAtRead : public NullConsole {
 public:
  KeyAtRead(int key, int at) : key_(key), at_(at) {}
  int kbd_read() override { return ++reads_ == at_ ? key_ : 0; }

 private:
  int key_, at_, reads_ = 0;
};

TEST(BinaryScanFile, KeysStopTheScanAtTheNextByte) {
  // The keyboard is read after each block and at each match, before the
  // match is handled: a key read at the first match stops after it.
  struct Case {
    int key;
    int at_read;
    int64_t matches;
    int skip, abort;
  };
  const Case cases[] = {
      {kKeyBackspace, 1, 0, 1, 0},
      {kKeyBackspace, 2, 1, 1, 0},
      {kKeyEsc, 3, 2, 0, 1},
      {'x', 2, 3, 0, 0},
  };
  for (const Case& c : cases) {
    KeyAtRead console(c.key, c.at_read);
    TempFile in("ABABAB");
    CapturedRun run;
    prepare(run, pattern_of({"B"}), in.fd());
    run.z->console = &console;
    scan_binary(run.fs);
    run.fs.reader.file_handle = -1;
    Zelk& z = *run.z;
    EXPECT_EQ(c.matches, z.totals.total_matches) << c.at_read;
    EXPECT_EQ(c.skip, z.file.skip_rest_of_file) << c.at_read;
    EXPECT_EQ(c.abort, z.flags.abort_requested) << c.at_read;
  }
}

}  // namespace
