// The text scans against a plain reference: lines read byte by byte, every
// alternative tried at every position, comments followed character by
// character. The scans' block search must give the same output, byte for
// byte, on every input.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cli/char_class.h"
#include "cli/switches.h"
#include "console/console.h"
#include "console/output.h"
#include "files/file_loop.h"
#include "search/context.h"
#include "search/qualify.h"
#include "search/reader.h"
#include "search/text_scan.h"
#include "test_support.h"

namespace {

std::string output_of(CapturedRun& run) {
  return run.output() + "|" + std::to_string(run.z->totals.total_matches);
}

// --- The reference: the rules as plain loops --------------------------------

bool ref_candidate(FileSearch& fs, const std::vector<unsigned char>& line, size_t len, size_t p) {
  const PatternSet& pattern = fs.config->pattern;
  for (int i = 0; i < pattern.pattern_count; ++i) {
    const unsigned char* alt = pattern.pattern_text[i];
    size_t n = pattern.pattern_len[i];
    if (alt[0] != line[p]) continue;
    bool equal = true;
    for (size_t k = 1; k < n && equal; ++k) {
      unsigned char b = p + k < len ? line[p + k] : (p + k == len ? 0 : 1);
      if (p + k > len || b != alt[k]) equal = false;
    }
    if (!equal) continue;
    if (qualify_match(fs.config->settings, fs.file.file_kind == kKindAsm, static_cast<int>(n),
                      &fs.lines.work_buf, line.data(), len, p))
      return true;
  }
  return false;
}

bool ref_search(FileSearch& fs, const std::vector<unsigned char>& line, size_t len,
                CommentMode mode) {
  for (size_t p = 0; p < len;) {
    if (mode == CommentMode::kC && fs.file.in_block_comment) {
      if (line[p] == '*' && p + 1 < len && line[p + 1] == '/') {
        fs.file.in_block_comment = 0;
        p += 2;
      } else {
        ++p;
      }
      continue;
    }
    if (ref_candidate(fs, line, len, p)) return true;
    if (mode == CommentMode::kAsm && line[p] == ';') return false;
    if (mode == CommentMode::kC && line[p] == '/' && p + 1 < len) {
      if (line[p + 1] == '/') return false;
      if (line[p + 1] == '*') {
        fs.file.in_block_comment = 1;
        p += 2;
        continue;
      }
    }
    ++p;
  }
  return false;
}

void reference_scan(FileSearch& fs, const std::string& data, CommentMode mode) {
  FileState& f = fs.file;
  const Settings& s = fs.config->settings;
  size_t pos = 0;
  bool ended = false;
  while (!ended) {
    std::vector<unsigned char> raw;
    bool got = false;
    while (pos < data.size()) {
      unsigned char c = data[pos++];
      if (c == 26) {
        ended = got = true;
        break;
      }
      if (c == '\n') {
        got = true;
        break;
      }
      if (c == '\r') continue;
      raw.push_back(c);
    }
    if (!got && raw.empty()) break;
    if (pos >= data.size()) ended = true;
    size_t len = 0;
    while (len < raw.size() && raw[len]) ++len;
    raw.resize(len);
    std::vector<unsigned char> line = raw;
    if (s.ignore_case)
      for (unsigned char& c : line) c = upper_byte(c);
    f.line_number++;
    if (ref_search(fs, line, len, mode)) {
      fs.sink->on_match(++f.file_match_count == 1);
      f.lines_to_show = s.stop_text[0] ? 1 : s.lines_after_match;
      f.lines_shown = 0;
    }
    if (f.lines_to_show) {
      fs.sink->on_line(f.line_number, raw.data(), len, f.lines_to_show == 1);
      after_display(fs, line.data(), len);
    }
  }
}

// --- Running both -------------------------------------------------------------

std::string temp_file(const std::string& data, const char* ext) {
  std::string path = testing::TempDir() + "zelk_scan_XXXXXX";
  path += ext;
  std::vector<char> name(path.begin(), path.end());
  name.push_back(0);
  int fd = mkstemps(name.data(), static_cast<int>(strlen(ext)));
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
  close(fd);
  return name.data();
}

enum class Path { kReference, kRead, kMapped };

std::string scan_with(const std::vector<std::string>& args, const std::string& path, Path how,
                      const std::string& data) {
  CapturedRun run(args);
  FileSearch& fs = run.fs;
  bool ref = how == Path::kReference;
  if (how == Path::kMapped) fs.reader.map_from = 1;
  run.start(path);
  if (ref) {
    reference_scan(fs, data, fs.file.comment_mode);
  } else {
    EXPECT_GE(open_input(fs.reader, path), 0);
    scan_text_file(fs);
    close_input(fs.reader);
  }
  return output_of(run);
}

void expect_same(const std::vector<std::string>& args, const std::string& data,
                 const char* ext) {
  std::string path = temp_file(data, ext);
  std::string slow = scan_with(args, path, Path::kReference, data);
  std::string read = scan_with(args, path, Path::kRead, data);
  std::string mapped = scan_with(args, path, Path::kMapped, data);
  unlink(path.c_str());
  std::string what;
  for (const std::string& a : args) what += a + " ";
  ASSERT_EQ(read, slow) << what << " on " << data.size() << " bytes, read";
  ASSERT_EQ(mapped, slow) << what << " on " << data.size() << " bytes, mapped";
}

TEST(TextScanTest, HandPickedCases) {
  struct Case {
    std::vector<std::string> args;
    std::string data;
    const char* ext;
  } cases[] = {
      {{"x"}, "a\nx\nb", ".txt"},
      {{"x"}, std::string("a\0x\nx\n", 7), ".txt"},
      {{"ab"}, "a\rb\nab\r\n", ".txt"},
      {{"x"}, "x\n\x1a x\n", ".txt"},
      {{"x", "/x"}, "/* x\n x */ x\n// x\nx\n", ".c"},
      {{"x", "/x"}, "mov x ; x\n; x\n", ".asm"},
      {{"b\\0"}, "ab\nabc\nb\n", ".txt"},
      {{"x", "/l3", "/a1"}, "x\n1\n2\n3\nx\nx\n", ".txt"},
      {{"x", "/g", "/l0END"}, "x\n1\nend\n2\n", ".txt"},
      {{"x", "/x"}, std::string("a\0/*\nx\n/* a\nb\0*/\nx\n", 19), ".c"},
      {{"abc", "/l3"}, "abc\n\r\r", ".txt"},
      {{"abc", "/l3"}, "abc\n\r\x1a", ".txt"},
  };
  for (const Case& c : cases) expect_same(c.args, c.data, c.ext);
}

TEST(TextScanTest, RandomInputsAgreeWithTheReference) {
  std::mt19937 rng(20261220);
  const char alphabet[] = "abxX/*;; \t\n\n\n\r_(";
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  const char* switches[] = {"/g", "/w", "/w0", "/w2", "/z0", "/v2", "/x", "/xc", "/xa",
                            "/l3", "/l0ab", "/l;",  "/a1", "/i1(", "/e0;", "/i2b"};
  const char* exts[] = {".c", ".asm", ".txt", ".h"};
  for (int round = 0; round < 300; ++round) {
    size_t size = round % 50 == 0 ? 300000 + pick(300000) : pick(3000);
    std::string data;
    data.reserve(size);
    for (size_t i = 0; i < size; ++i) {
      unsigned r = rng() % 1000;
      if (r == 0)
        data += '\x1a';
      else if (r < 6)
        data += '\0';
      else if (r < 40)
        data += static_cast<char>(0x80 + rng() % 128);
      else
        data += alphabet[pick(sizeof alphabet - 1)];
    }
    std::string pattern;
    int alternatives = round % 7 == 3 ? 5 + static_cast<int>(pick(36)) : 1 + static_cast<int>(pick(3));
    for (int a = 0; a < alternatives; ++a) {
      if (a) pattern += '|';
      int n = 1 + static_cast<int>(pick(3));
      for (int k = 0; k < n; ++k) pattern += "abx/*;"[pick(6)];
    }
    if (pattern[0] == '/') pattern = "\\" + pattern;  // not a switch
    std::vector<std::string> args = {pattern};
    int extra = static_cast<int>(pick(3));
    for (int k = 0; k < extra; ++k) args.push_back(switches[pick(std::size(switches))]);
    expect_same(args, data, exts[pick(std::size(exts))]);
    if (HasFatalFailure()) return;
  }
}

TEST(TextScanTest, RandomCommentsAgreeWithTheReference) {
  // Comment marks everywhere and a pattern that is rare: most lines are
  // passed over, and the comment state at the few that are read must be
  // the one the reference follows byte by byte.
  std::mt19937 rng(5);
  const char alphabet[] = "//**\n\n\n  ab;";
  for (int round = 0; round < 400; ++round) {
    // Now and then a file of several read blocks.
    std::string data(round % 40 == 0 ? 300000 + rng() % 400000 : rng() % 4000, ' ');
    for (char& c : data) c = alphabet[rng() % (sizeof alphabet - 1)];
    for (int k = rng() % 4 + (data.size() > 4000 ? 20 : 0); k > 0 && !data.empty(); --k)
      data[rng() % data.size()] = 'x';
    expect_same({"x", "/x"}, data, ".c");
    if (HasFatalFailure()) return;
  }
}

}  // namespace
