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

namespace {

struct Run {
  std::unique_ptr<Zelk> z = std::make_unique<Zelk>();
  NullConsole console;
  int fd = -1;

  explicit Run(const std::vector<std::string>& args) {
    fd = memfd_create("zelk-out", 0);
    z->console = &console;
    z->out.fd = fd;
    z->flags.output_redirected = 1;
    for (const std::string& a : args) take_argument(*z, a);
    Settings& s = z->settings;
    s.include_total = s.include_count[0] + s.include_count[1] + s.include_count[2];
    s.exclude_total = s.exclude_count[0] + s.exclude_count[1] + s.exclude_count[2];
    if (s.ignore_case) {
      for (int i = 0; i < z->pattern.pattern_count; ++i)
        fold_upper_bytes(z->pattern.pattern_text[i], z->pattern.pattern_len[i]);
      for (int set = 0; set < 3; ++set) {
        fold_upper_bytes(s.include_chars[set], s.include_count[set]);
        fold_upper_bytes(s.exclude_chars[set], s.exclude_count[set]);
      }
    }
  }
  ~Run() { close(fd); }

  std::string output() {
    out_flush(*z);
    std::string all;
    char chunk[65536];
    lseek(fd, 0, SEEK_SET);
    ssize_t n;
    while ((n = read(fd, chunk, sizeof chunk)) > 0) all.append(chunk, n);
    return all + "|" + std::to_string(z->totals.total_matches);
  }
};

// --- The reference: the rules as plain loops --------------------------------

bool ref_candidate(Zelk& z, const std::vector<unsigned char>& line, size_t len, size_t p) {
  for (int i = 0; i < z.pattern.pattern_count; ++i) {
    const unsigned char* alt = z.pattern.pattern_text[i];
    size_t n = z.pattern.pattern_len[i];
    if (alt[0] != line[p]) continue;
    bool equal = true;
    for (size_t k = 1; k < n && equal; ++k) {
      unsigned char b = p + k < len ? line[p + k] : (p + k == len ? 0 : 1);
      if (p + k > len || b != alt[k]) equal = false;
    }
    if (!equal) continue;
    z.file.match_len = static_cast<int>(n);
    if (qualify_match(z, line.data(), len, p)) return true;
  }
  return false;
}

bool ref_search(Zelk& z, const std::vector<unsigned char>& line, size_t len, int mode) {
  for (size_t p = 0; p < len;) {
    if (mode == 2 && z.file.in_block_comment) {
      if (line[p] == '*' && p + 1 < len && line[p + 1] == '/') {
        z.file.in_block_comment = 0;
        p += 2;
      } else {
        ++p;
      }
      continue;
    }
    if (ref_candidate(z, line, len, p)) return true;
    if (mode == 3 && line[p] == ';') return false;
    if (mode == 2 && line[p] == '/' && p + 1 < len) {
      if (line[p + 1] == '/') return false;
      if (line[p + 1] == '*') {
        z.file.in_block_comment = 1;
        p += 2;
        continue;
      }
    }
    ++p;
  }
  return false;
}

void reference_scan(Zelk& z, const std::string& data, int mode) {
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
    if (z.settings.ignore_case)
      for (unsigned char& c : line) c = upper_byte(c);
    z.file.line_number++;
    if (ref_search(z, line, len, mode)) {
      z.totals.total_matches++;
      if (++z.file.file_match_count == 1) announce_file(z, z.file.current_file);
      z.file.lines_to_show = z.settings.stop_text[0] ? 1 : z.settings.lines_after_match;
      z.file.lines_shown = 0;
    }
    if (z.file.lines_to_show) {
      show_line(z, raw.data(), len);
      after_display(z, line.data(), len);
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
  Run run(args);
  Zelk& z = *run.z;
  bool ref = how == Path::kReference;
  if (how == Path::kMapped) z.reader.map_from = 1;
  z.file.current_file = path;
  prepare_file_state(z);
  if (ref) {
    reference_scan(z, data, z.file.comment_mode);
  } else {
    EXPECT_GE(open_input(z, path), 0);
    scan_text_file(z);
    close_input(z);
  }
  return run.output();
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
