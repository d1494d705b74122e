/*
 * Checks which lines are displayed after a match and where blank lines close a group. Each case
 * pairs display settings with a list of lines, and the text captured from a simulated scan is
 * compared whole with what is expected. The scan opens or renews a group at a match by setting the
 * counters in the file state; after_display then sees each written line and decides through those
 * counters whether the next one is still owed. The tables cover counted groups, groups that run to
 * a stop line, and the cap on the latter when no stop line comes.
 */
#include "search/context.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/output.h"
#include "test_support.h"

namespace {

// Cases fill this by position, so the order of the fields matters: {3, "", 0, 2} is three lines,
// no stop text, two blank lines.
struct Display {
  int lines_after_match = 1;  // /l##
  const char* stop = "";      // /l0?? or /l???
  // 1 takes the stop text as a string that must be the whole line after leading blanks and tabs; 0
  // takes it as a set of characters, any one of which stops the group wherever it stands.
  int stop_on_string = 0;
  int blank_lines = 0;  // /a##
  // It affects the stop string only: "end;" stops on "END;", while the stop character 'a' does not
  // stop on "A".
  int ignore_case = 0;  // /g: the lines given are already upper-cased
};

// Feeds `lines` through the display the way a text scan does: a line that
// begins with '*' counts as a match (the '*' is not part of it); every line
// owed is written and then passed to after_display. Returns what reached
// standard output, the blank lines of closed groups included.
std::string run(const Display& d, const std::vector<std::string>& lines) {
  CapturedRun run;
  Zelk& z = *run.z;
  z.settings.lines_after_match = d.lines_after_match;
  z.settings.stop_text_len = static_cast<int>(std::strlen(d.stop));
  // No terminator is copied; the length goes separately. With an empty stop nothing is written,
  // and the first byte of stop_text being 0 is what selects counted groups below.
  std::memcpy(z.settings.stop_text, d.stop, z.settings.stop_text_len);
  z.settings.stop_on_string = d.stop_on_string;
  z.settings.blank_lines_after = d.blank_lines;
  z.settings.ignore_case = d.ignore_case;
  run.finish();
  FileState& f = run.fs.file;

  for (const std::string& entry : lines) {
    const bool matching = !entry.empty() && entry[0] == '*';
    const std::string line = matching ? entry.substr(1) : entry;
    if (matching) {
      // With a stop text, 1 only means that a group is open, not that one line is left. Setting
      // both counters at every match is what renews a group: under /l3, m1 and x are shown, m2
      // sets the count back to 3, so y and z still appear and w does not.
      f.lines_to_show = z.settings.stop_text[0] != 0 ? 1 : z.settings.lines_after_match;
      f.lines_shown = 0;
    }
    // This loop never closes a group itself. If after_display left the count above zero, the
    // following lines would be written too.
    if (f.lines_to_show != 0) {
      out_bytes(show_side(z), line.data(), line.size());
      out_bytes(show_side(z), "\n", 1);
      out_end_write(show_side(z));
      // The line goes in without its newline, so a stop string is compared with the line's text
      // alone.
      after_display(run.fs, reinterpret_cast<const unsigned char*>(line.data()), line.size());
    }
  }
  // Nothing closes a group still open when the lines run out, so a /l3 group cut off after two
  // lines gets no blank line.
  return run.output();
}

// "l1" .. "ln", one line each.
std::vector<std::string> numbered(int n) {
  std::vector<std::string> v;
  for (int i = 1; i <= n; ++i) v.push_back("l" + std::to_string(i));
  return v;
}

std::string joined(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& line : v) s += line + "\n";
  return s;
}

struct Case {
  const char* name;
  Display display;
  std::vector<std::string> lines;
  const char* expected;
};

// The expected text has no '*' marks. In the chained group under /a2 /l3, a and b both match, so
// the count starts again at b and runs through c and d; the two blank lines come once, after d,
// and e is dropped.
TEST(ContextTest, Groups) {
  const std::vector<Case> cases = {
      {"defaults: each match alone", {}, {"*a", "b", "*c", "d"}, "a\nc\n"},
      {"/l3", {3}, {"*m", "x", "y", "z"}, "m\nx\ny\n"},
      {"/l3 renewed by a match inside the group",
       {3},
       {"*m1", "x", "*m2", "y", "z", "w"},
       "m1\nx\nm2\ny\nz\n"},
      {"/a2 after each match", {1, "", 0, 2}, {"*a", "b", "*c"}, "a\n\n\nc\n\n\n"},
      {"/a2 /l3 after each group of three",
       {3, "", 0, 2},
       {"*a", "b", "c", "d", "*e", "f", "g"},
       "a\nb\nc\n\n\ne\nf\ng\n\n\n"},
      {"/a2 /l3 once for a chained group",
       {3, "", 0, 2},
       {"*a", "*b", "c", "d", "e"},
       "a\nb\nc\nd\n\n\n"},
      {"/a1 /l3 group cut off by the end of the file", {3, "", 0, 1}, {"*a", "b"}, "a\nb\n"},
      {"/l0}; up to the closing line, blanks and tabs before it",
       {1, "};", 1},
       {"*class A {", "  int x;", " \t };", "after"},
       "class A {\n  int x;\n \t };\n"},
      {"/l0}; a trailing blank or more text does not end it",
       {1, "};", 1},
       {"*class A {", "}; ", "}; x", "};", "after"},
       "class A {\n}; \n}; x\n};\n"},
      {"/l0}; only blanks and tabs are passed over",
       {1, "};", 1},
       {"*class A {", "\v};", "};", "after"},
       "class A {\n\v};\n};\n"},
      {"/l0}; the matching line is tested first", {1, "};", 1}, {"*};", "b"}, "};\n"},
      {"/l;{ first line holding one of the characters",
       {1, ";{", 0},
       {"*class A", "  int x;", "more"},
       "class A\n  int x;\n"},
      {"/l;{ matching line holding one is alone", {1, ";{", 0}, {"*a {", "b"}, "a {\n"},
      {"/l0end; /a1 blank line after the stop line",
       {1, "end;", 1, 1},
       {"*begin", "x", "end;", "y"},
       "begin\nx\nend;\n\n"},
      {"/g lower-case stop string stops on the upper-cased line",
       {1, "end;", 1, 0, 1},
       {"*BEGIN", "X", "END;", "Y"},
       "BEGIN\nX\nEND;\n"},
      {"without /g the stop string is exact",
       {1, "end;", 1},
       {"*begin", "END;", "End;", "end;", "y"},
       "begin\nEND;\nEnd;\nend;\n"},
      {"/g lower-case stop characters never meet a letter",
       {1, "a;", 0, 0, 1},
       {"*M", "A", "AAA", "B;", "C"},
       "M\nA\nAAA\nB;\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, run(c.display, c.lines)) << c.name;
}

// A stop-mode group that meets no stop line shows 20 lines; a /l## above 20
// raises that cap, one below it does not lower it.
TEST(ContextTest, StopModeCap) {
  // The number shown includes the matching line: a cap of 20 is m and l1 to l19.
  struct {
    int lines_after_match;
    int shown;
  } caps[] = {{1, 20}, {5, 20}, {20, 20}, {40, 40}};
  for (const auto& cap : caps) {
    // The same string switches /a1 on and is the expected tail, so reaching the cap must close the
    // group just as a stop line does.
    for (const char* blank : {"", "\n"}) {
      // Sixty lines are more than the largest cap, 40, and none is "};", so only the cap can end
      // the group.
      std::vector<std::string> lines = numbered(60);
      lines.insert(lines.begin(), "*m");
      std::vector<std::string> shown(lines.begin(), lines.begin() + cap.shown);
      shown[0] = "m";
      Display d{cap.lines_after_match, "};", 1, blank[0] ? 1 : 0};
      EXPECT_EQ(joined(shown) + blank, run(d, lines)) << "/l" << cap.lines_after_match;
    }
  }
}

// A match inside a stop-mode group counts the cap again from itself.
TEST(ContextTest, StopModeCapRenewed) {
  std::vector<std::string> lines = {"*m1"};
  for (const std::string& l : numbered(15)) lines.push_back(l);
  lines.push_back("*m2");
  for (const std::string& l : numbered(30)) lines.push_back("x" + l);
  // m1 and l1 to l15 take places 0 to 15 and m2 place 16. Counting again from m2 shows it and 19
  // more, 36 lines in all; without the renewal the output would end after 20.
  std::vector<std::string> shown(lines.begin(), lines.begin() + 17 + 19);
  shown[0] = "m1";
  shown[16] = "m2";
  EXPECT_EQ(joined(shown), run({1, ";{", 0}, lines));
}

}  // namespace
