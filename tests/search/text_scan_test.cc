// The text scans against a plain reference: lines read byte by byte, every
// alternative tried at every position, comments followed character by
// character. The scans' block search must give the same output, byte for
// byte, on every input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "search/scan_reference.h"
#include "simd_levels.h"

namespace {

using scan_reference::Path;
using scan_reference::scan_with;

void expect_same(const std::vector<std::string>& args, const std::string& data,
                 const char* ext) {
  std::string path = scan_reference::temp_file(testing::TempDir(), data, ext);
  ASSERT_NE(path, "");
  std::string slow = scan_with(args, path, Path::kReference, data);
  std::string read = scan_with(args, path, Path::kRead, data);
  std::string mapped = scan_with(args, path, Path::kMapped, data);
  unlink(path.c_str());
  std::string what;
  for (const std::string& a : args) what += a + " ";
  ASSERT_EQ(read, slow) << what << " on " << data.size() << " bytes, read";
  ASSERT_EQ(mapped, slow) << what << " on " << data.size() << " bytes, mapped";
}

// The block search runs at every level of vector instructions.
class TextScanTest : public AtEachSimdLevel {};
ZELK_AT_EACH_SIMD_LEVEL(TextScanTest);

TEST_P(TextScanTest, HandPickedCases) {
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
      // The line of an occurrence read in the block search's pass: CR LF
      // ends, a first occurrence that does not count before one that does,
      // a Ctrl-Z or a lone CR in that line itself, no LF at the end.
      {{"ab"}, "xx\r\nab\r\nzz ab\r\n", ".txt"},
      {{"ab", "/w"}, "q\nxab ab\nabab\n", ".txt"},
      {{"ab"}, "x\n\nab\x1a ab\nab\n", ".txt"},
      {{"ab"}, "x\nyy a\rb ab\nab\r\r\n", ".txt"},
      {{"ab", "/xc"}, "/*\nab */ ab\r\nq\nab", ".c"},
      // No occurrence is left in the file's bytes, but a lone CR dropped
      // from a line makes one.
      {{"ab"}, "x\nyy a\rb\nz\n", ".txt"},
      {{"ab", "/g"}, "q\nA\rB", ".txt"},
  };
  for (const Case& c : cases) expect_same(c.args, c.data, c.ext);
}

TEST_P(TextScanTest, RandomInputsAgreeWithTheReference) {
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

TEST_P(TextScanTest, RandomCommentsAgreeWithTheReference) {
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

// A line longer than the reader holds well, in a regular file: the rest of
// the file is searched mapped from that line on, with the line numbers,
// the comment state and the lines owed to a display group carried over.
TEST_P(TextScanTest, ALongLineInAFileIsSearchedMappedFromThere) {
  const std::string longest(kMapLineFrom + 5000, 'q');
  struct Case {
    std::vector<std::string> args;
    std::string data;
    const char* ext;
  } cases[] = {
      {{"x"}, "x 1\n" + longest + "x\nx 3\n", ".txt"},
      {{"x", "/l3"}, "a\nx 2\n" + longest + "\nb\nc\nx\n", ".txt"},
      {{"x", "/x"}, "/* x\n" + longest + " */ x\n// x\nx 4", ".c"},
      {{"Q", "/g"}, "a\n" + longest + "\nq\n", ".txt"},
      {{"x"}, "a\r\n" + longest + "\r\nx\r\n", ".txt"},
  };
  for (const Case& c : cases) expect_same(c.args, c.data, c.ext);
}

// The same line under a cap far below it: the file is mapped, never cut
// short with "line too long", while a worker's reader, which must not map,
// gives it up at its cap.
TEST_P(TextScanTest, ALineBeyondTheCapOfAMappableFileIsNotRefused) {
  const std::string data = "a\n" + std::string(100000, 'q') + "x\nx\n";
  const std::string path = scan_reference::temp_file(testing::TempDir(), data, ".txt");
  ASSERT_NE(path, "");
  for (bool worker : {false, true}) {
    scan_reference::Run run({"x"});
    FileSearch& fs = run.fs;
    fs.reader.line_cap = 4096;
    fs.reader.may_map = !worker;
    run.start(path);
    ASSERT_GE(open_input(fs.reader, path), 0);
    scan_text_file(fs);
    EXPECT_EQ(fs.reader.map_data != nullptr, !worker);
    EXPECT_EQ(fs.reader.line_too_long, worker);
    EXPECT_EQ(fs.file.file_match_count, worker ? 0 : 2);
    close_input(fs.reader);
  }
  unlink(path.c_str());
}

// The occurrences of a matching line as the sink gets them: all at once,
// or for a long line from its source, taken `step` bytes further at a
// time.
struct MarksSink : SearchSink {
  size_t step = 0;
  size_t line_len = 0;
  bool from_source = false;
  std::vector<MatchSpan> spans;
  bool on_match(bool) override { return true; }
  void on_marks(const LineMarks& m) override {
    from_source = m.source != nullptr;
    if (!m.source) {
      spans.assign(m.spans, m.spans + m.count);
      return;
    }
    for (size_t to = step;; to += step) {
      const size_t had = spans.size();
      m.source->spans_before(to, &spans);
      for (size_t i = had; i < spans.size(); ++i)
        EXPECT_LT(spans[i].start, to) << "an occurrence given before it was asked for";
      if (to > line_len) break;
    }
  }
  void on_line(int64_t, const unsigned char*, size_t len, bool) override { line_len = len; }
  void on_group_end() override {}
  void on_dump(const DumpRow*, int) override {}
  void poll() override {}
  bool stopped() const override { return false; }
};

std::vector<MatchSpan> marks_of(const std::vector<std::string>& args, const std::string& data,
                                const char* ext, size_t step, bool* from_source) {
  const std::string path = scan_reference::temp_file(testing::TempDir(), data, ext);
  scan_reference::Run run(args);
  run.z->settings.colored = true;  // every occurrence is marked
  run.finish();
  MarksSink sink;
  sink.step = step;
  sink.line_len = data.size();
  run.fs.sink = &sink;
  run.start(path);
  if (open_input(run.fs.reader, path) >= 0) {
    scan_text_file(run.fs);
    close_input(run.fs.reader);
  }
  unlink(path.c_str());
  *from_source = sink.from_source;
  return sink.spans;
}

// A long matching line's occurrences come from a source as the printer
// reaches them: the same as those of the line found at once, however far
// each look goes. The long line is a short one with a tail that holds no
// occurrence and no comment mark, so the short line's marks are its own.
TEST(LineMarksTest, ALongLinesOccurrencesAreThoseFoundAtOnce) {
  const std::string parts[] = {"ab", "ab", "aab", "a", "b", " ", "/*", "*/", "/", "*", ";", "xab"};
  const struct {
    const char* ext;
    std::vector<std::string> args;
  } modes[] = {
      {".txt", {"ab"}},
      {".c", {"ab", "/x"}},
      {".asm", {"ab", "/x"}},
      {".c", {"ab|aa", "/x"}},
  };
  std::mt19937 rng(28);
  for (const auto& mode : modes)
    for (int round = 0; round < 40; ++round) {
      // The first occurrence, some way in, stands outside any comment.
      std::string line = std::string(rng() % 200, 'q') + "ab";
      const int n = 1 + static_cast<int>(rng() % 300);
      for (int i = 0; i < n; ++i) line += parts[rng() % std::size(parts)];
      bool from_source = true;
      const std::vector<MatchSpan> at_once = marks_of(mode.args, line + "\n", mode.ext, 0, &from_source);
      ASSERT_FALSE(from_source);
      const std::string long_line = line + std::string(100000, 'q');
      for (size_t step : {size_t{1}, size_t{3}, size_t{64}, size_t{1} << 20}) {
        SCOPED_TRACE(std::string(mode.ext) + " " + mode.args[0] + " step " + std::to_string(step) +
                     ": " + line);
        const std::vector<MatchSpan> taken =
            marks_of(mode.args, long_line + "\n", mode.ext, step, &from_source);
        ASSERT_TRUE(from_source);
        ASSERT_EQ(at_once.size(), taken.size());
        for (size_t i = 0; i < taken.size(); ++i) {
          EXPECT_EQ(at_once[i].start, taken[i].start) << i;
          EXPECT_EQ(at_once[i].len, taken[i].len) << i;
        }
      }
    }
}

// A coloured line of 4 MB with an occurrence every ten bytes: shown whole
// and coloured, with neither its marks nor its printed bytes held at once.
TEST(LineMarksTest, ALongColouredLineHoldsNoMarksOfItsOwn) {
  std::string line, body;
  for (int i = 0; i < 400000; ++i) {
    line += "abxxxxxxxx";
    body += "\x1b[01;31mab\x1b[mxxxxxxxx";
  }
  const std::string path = scan_reference::temp_file(testing::TempDir(), line + "\n", ".txt");
  ASSERT_NE(path, "");
  scan_reference::Run run({"ab"});
  run.z->settings.colored = true;
  run.finish();
  run.start(path);
  ASSERT_GE(open_input(run.fs.reader, path), 0);
  scan_text_file(run.fs);
  close_input(run.fs.reader);
  unlink(path.c_str());
  EXPECT_LT(run.fs.lines.spans.capacity(), 1u << 16);
  EXPECT_LT(run.z->out.buf.capacity(), 1u << 20);
  EXPECT_LT(run.z->out.expand_buf.capacity(), 1u << 20);
  EXPECT_TRUE(run.output() == "\n**** \x1b[35m" + path + "\x1b[m ****\n\x1b[32m     1\x1b[m: " +
                                  body + "\n|1");
}

// A file large enough to be mapped where its pages come cheap: a reader
// that may map finds the same lines as one that must read it (a worker's,
// which never maps it). The file is sparse: its bytes are zeros but for a
// few lines.
TEST_P(TextScanTest, ALargeFileReadOrMappedGivesTheSameLines) {
  const std::string path = scan_reference::temp_file(testing::TempDir(), "x 1\n", ".txt");
  ASSERT_NE(path, "");
  const off_t size = static_cast<off_t>(kMapWhenCheapFrom) + (3 << 20);
  const int fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  const char tail[] = "\nx 2\nx 3";
  ASSERT_EQ(pwrite(fd, tail, sizeof tail - 1, size - static_cast<off_t>(sizeof tail - 1)),
            static_cast<ssize_t>(sizeof tail - 1));
  close(fd);
  std::string outputs[2];
  for (bool may_map : {true, false}) {
    scan_reference::Run run({"x"});
    FileSearch& fs = run.fs;
    fs.reader.may_map = may_map;
    run.start(path);
    ASSERT_GE(open_input(fs.reader, path), 0);
    if (!may_map) {
      EXPECT_EQ(fs.reader.map_data, nullptr);
    }
    scan_text_file(fs);
    EXPECT_EQ(fs.file.file_match_count, 3);
    close_input(fs.reader);
    outputs[may_map] = run.output();
  }
  EXPECT_EQ(outputs[0], outputs[1]);
  unlink(path.c_str());
}

}  // namespace
