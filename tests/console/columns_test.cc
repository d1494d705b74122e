// Columns and rows of text as the screen shows it, and what /f keeps of a
// line holding multi-byte characters.
#include "console/columns.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "console/output.h"
#include "console/screen_model.h"
#include "cli/zelk.h"
#include "test_support.h"

namespace {

// The pointer borrows the string's storage, so the string must stay alive and unchanged while the
// tested call reads it.
const unsigned char* bytes(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// A valid UTF-8 character counts one or two columns, and a byte of no valid sequence counts one:
// the cut ideograph gives 2, the three surrogate bytes 3. In the last case the ideograph fills
// bytes 7 to 9, across the first 8-byte boundary, and 7 + 2 + 9 columns make 18.
TEST(ColumnsTest, CharactersAndWideCharacters) {
  struct {
    const char* what;
    std::string text;
    size_t columns;
  } cases[] = {
      {"ASCII", "int main(void)", 14},
      {"empty", "", 0},
      {"long ASCII", std::string(37, 'x'), 37},
      {"2-byte", "caf\xc3\xa9", 4},
      {"3-byte, narrow", "\xe2\x82\xac 5", 3},         // euro sign
      {"4-byte, narrow", "\xf0\x90\x8d\x88", 1},      // U+10348
      {"wide Hangul Jamo", "\xe1\x84\x80", 2},         // U+1100
      {"after the Jamo range", "\xe1\x85\xa0", 1},     // U+1160
      {"wide CJK", "\xe4\xb8\xad\xe6\x96\x87", 4},    // two ideographs
      {"wide Hangul", "\xea\xb0\x80", 2},              // U+AC00
      {"fullwidth", "\xef\xbc\xa1", 2},                // U+FF21
      {"halfwidth katakana", "\xef\xbd\xa1", 1},       // U+FF61
      {"emoji", "\xf0\x9f\x98\x80", 2},                // U+1F600
      {"after the emoji range", "\xf0\x9f\x99\x90", 1},  // U+1F650
      {"supplementary ideograph", "\xf0\xa0\x80\x80", 2},  // U+20000
      {"a lone continuation byte", "a\x80z", 3},
      {"a cut sequence", "\xe4\xb8", 2},
      {"overlong", "\xc0\xaf", 2},
      {"surrogate", "\xed\xa0\x80", 3},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", 4},
      {"mixed over the 8-byte steps", "abcdefg\xe4\xb8\xadhijklmnop", 18},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.columns, text_columns(bytes(c.text), c.text.size()));
  }
}

// fit_columns returns the number of bytes kept and stores their columns through the pointer. It
// stops before the first character that would cross the limit, even if a column stays free: "abcd"
// and an ideograph would need 6 columns at limit 5, so 4 bytes are kept, while "abc" and an
// ideograph take exactly 5 columns in 6 bytes.
TEST(ColumnsTest, FitKeepsWholeCharactersOnly) {
  struct {
    const char* what;
    std::string text;
    // Counted in columns, so the bytes kept may exceed it: limit 3 keeps 4 bytes when the third
    // character has two.
    size_t limit;
    size_t bytes, columns;
  } cases[] = {
      {"ASCII cut", std::string(20, 'x'), 9, 9, 9},
      {"ASCII fits", "abc", 9, 3, 3},
      {"2-byte at the limit", "ab\xc3\xa9z", 3, 4, 3},
      {"never inside a sequence", "ab\xe2\x82\xac", 2, 2, 2},
      {"a wide character that would cross the limit", "abcd\xe4\xb8\xad", 5, 4, 4},
      {"a wide character that just fits", "abc\xe4\xb8\xad", 5, 6, 5},
      {"invalid bytes one each", "\xff\xfe\xfd\xfc", 3, 3, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    size_t cols = 0;
    EXPECT_EQ(c.bytes, fit_columns(bytes(c.text), c.text.size(), c.limit, &cols));
    EXPECT_EQ(c.columns, cols);
  }
}

// A C1 control (U+0080-U+009F, two bytes in UTF-8) is shown on a terminal
// as two '.': two columns there, one character of one column elsewhere.
TEST(ColumnsTest, C1ControlsTakeTheirTwoDotsOnATerminal) {
  struct {
    const char* what;
    std::string text;
    // Expected columns of the same text without and with the terminal flag: a control between two
    // runs of nine gives 19 and 20.
    size_t redirected, terminal;
  } cases[] = {
      {"U+0080", "\xc2\x80", 1, 2},
      {"U+009F", "a\xc2\x9f" "b", 3, 4},
      {"U+00A0 is no control", "\xc2\xa0", 1, 1},
      {"other 2-byte characters", "caf\xc3\xa9", 4, 4},
      {"a lone 0x85 is one '.'", "\x85", 1, 1},
      {"wide stays wide", "\xe4\xb8\xad\xc2\x85", 3, 4},
      {"among ASCII runs", std::string(9, 'x') + "\xc2\x9b" + std::string(9, 'y'), 19, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.redirected, text_columns(bytes(c.text), c.text.size()));
    EXPECT_EQ(c.terminal, text_columns(bytes(c.text), c.text.size(), true));
  }
  // The cut keeps a control whole, and only when both its columns fit.
  const std::string c1 = "ab\xc2\x9bz";
  size_t cols = 0;
  // "ab" takes 2 columns and the control 2 more, so limit 3 stops before it and limit 4 takes both
  // its bytes. Without the terminal flag the control is one column and fits within 3.
  EXPECT_EQ(2u, fit_columns(bytes(c1), c1.size(), 3, &cols, true));
  EXPECT_EQ(2u, cols);
  EXPECT_EQ(4u, fit_columns(bytes(c1), c1.size(), 4, &cols, true));
  EXPECT_EQ(4u, cols);
  EXPECT_EQ(4u, fit_columns(bytes(c1), c1.size(), 3, &cols, false));
  EXPECT_EQ(3u, cols);
}

// Rows are columns divided by width, rounded up and at least one: 80 columns at width 80 still
// fill one row, 161 need three. Width 0 must not divide by zero; it gives the same 5 rows for 5
// columns as width 1 would.
TEST(ColumnsTest, RowsAsTheScreenShowsThem) {
  struct {
    int64_t columns;
    int width;
    int64_t rows;
  } cases[] = {
      {0, 80, 1},  {1, 80, 1},   {79, 80, 1},  {80, 80, 1},  {81, 80, 2},
      {160, 80, 2}, {161, 80, 3}, {60, 60, 1},  {121, 60, 3}, {120, 120, 1},
      {241, 120, 3}, {5, 0, 5},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.rows, rows_for(c.columns, c.width)) << c.columns << " at " << c.width;
}

// show_line's expansion and cut, redirected (80 columns).
struct Shown {
  // Declared before z, which keeps a pointer to it, so it is destroyed after z.
  ScreenModel screen;
  std::unique_ptr<Zelk> z = std::make_unique<Zelk>();
  // The writer uses only its descriptor; closing the stream in the destructor also removes the
  // temporary file.
  FILE* out = std::tmpfile();
  Shown() {
    z->console = &screen;
    z->out.fd = fileno(out);
    z->file.tab_size = 8;
  }
  ~Shown() { std::fclose(out); }
  std::string show(const std::string& line, bool fit, bool numbers) {
    z->settings.fit_width = fit;
    z->settings.no_line_numbers = !numbers;
    show_line(show_side(*z), 1, bytes(line), line.size(), false);
    // Output is buffered, so the line has to be flushed before the file is read back.
    out_flush(show_side(*z));
    return read_from_start(z->out.fd);
  }
};

// The number prefix takes 8 columns and the cut leaves 71 for the text, 79 in all. After 70
// letters one 2-byte character still fits, but an ideograph would end at 72 and is dropped whole.
// A tab after 68 letters would run to column 72, so only 3 of its 4 blanks remain.
TEST(ColumnsTest, TabsAndTheFitCutCountCharacters) {
  const std::string e = "\xc3\xa9";          // one column, two bytes
  const std::string han = "\xe4\xb8\xad";    // two columns, three bytes
  struct {
    const char* what;
    std::string line;
    bool fit;
    std::string shown;
  } cases[] = {
      {"a tab after 2-byte characters", e + e + e + "\tx", false, e + e + e + "     x"},
      {"a tab after a wide character", han + "\tx", false, han + "      x"},
      {"the cut by columns", std::string(70, 'a') + e + e + e, true,
       std::string(70, 'a') + e},
      {"the cut never splits a wide character", std::string(70, 'a') + han, true,
       std::string(70, 'a')},
      {"the cut after a tab", "\t" + std::string(62, 'a') + han + han, true,
       std::string(8, ' ') + std::string(62, 'a')},
      {"a tab at the cut gives blanks up to it only", std::string(68, 'a') + "\tb", true,
       std::string(68, 'a') + "   "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new fixture for each case, so the file holds that case's line alone.
    Shown s;
    EXPECT_EQ("     1: " + c.shown + "\n", s.show(c.line, c.fit, true));
  }
}

}  // namespace
