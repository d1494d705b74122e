// Columns and rows of text as the screen shows it, and what /f keeps of a
// line holding multi-byte characters.
#include "console/columns.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "console/output.h"
#include "console/printer.h"
#include "console/screen_model.h"
#include "cli/zelk.h"
#include "test_support.h"

namespace {

// The pointer borrows the string's storage, so the string must stay alive and unchanged while the
// tested call reads it.
const unsigned char* bytes(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// The widths as the C.UTF-8 locale gives them, from the locale and from
// the table made when zelk was built alike.
TEST(ColumnsTest, CharactersWideAndZeroWidth) {
  open_columns_locale();
  struct {
    const char* what;
    std::string text;
    size_t columns;
  } cases[] = {
      {"ASCII", "int main(void)", 14},
      {"empty", "", 0},
      {"long ASCII", std::string(37, 'x'), 37},
      {"control bytes and DEL one each", "\x01\x1b\x7f", 3},
      {"2-byte", "caf\xc3\xa9", 4},
      {"3-byte, narrow", "\xe2\x82\xac 5", 3},         // euro sign
      {"4-byte, narrow", "\xf0\x90\x8d\x88", 1},      // U+10348
      {"wide Hangul Jamo", "\xe1\x84\x80", 2},         // U+1100
      {"wide CJK", "\xe4\xb8\xad\xe6\x96\x87", 4},    // two ideographs
      {"wide Hangul", "\xea\xb0\x80", 2},              // U+AC00
      {"fullwidth", "\xef\xbc\xa1", 2},                // U+FF21
      {"halfwidth katakana", "\xef\xbd\xa1", 1},       // U+FF61
      {"emoji", "\xf0\x9f\x98\x80", 2},                // U+1F600
      {"rocket", "\xf0\x9f\x9a\x80", 2},               // U+1F680
      {"alarm clock", "\xe2\x8f\xb0", 2},              // U+23F0
      {"cross mark", "\xe2\x9d\x8c", 2},               // U+274C
      {"supplementary ideograph", "\xf0\xa0\x80\x80", 2},  // U+20000
      {"combining acute joins its letter", "e\xcc\x81", 1},  // U+0301
      {"marks after marks", "e\xcc\x81\xcc\x82\xcc\xa3", 1},
      {"a mark on a wide character", "\xe4\xb8\xad\xcc\x81", 2},
      {"zero width space", "a\xe2\x80\x8b" "b", 2},    // U+200B
      {"unassigned counts one", "\xf3\xb0\x80\x80", 1},  // U+F0000, private use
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
  for (uint32_t cp : {0x4E2Du, 0x1F680u, 0x23F0u, 0x274Cu, 0x301u, 0x200Bu, 0x20ACu, 0x10348u})
    EXPECT_EQ(code_point_columns(cp), table_columns(cp)) << std::hex << cp;
}

// The table made at build time is the locale's own, code point by code
// point; each width is 0, 1 or 2 (the locale's -1 counts one).
TEST(ColumnsTest, TheBuiltTableIsTheLocales) {
  open_columns_locale();
  if (locale_columns(0x4E2D) == -2) GTEST_SKIP() << "no C.UTF-8 locale on this machine";
  int wrong = 0;
  for (uint32_t cp = 0x80; cp < 0x110000; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    const int w = locale_columns(cp);
    const int want = w == 0 || w == 2 ? w : 1;
    const int got = table_columns(cp);
    if (got != want && wrong++ < 5) ADD_FAILURE() << std::hex << "U+" << cp << ": " << got;
    ASSERT_EQ(want, code_point_columns(cp)) << std::hex << cp;
  }
  EXPECT_EQ(0, wrong);
}

TEST(ColumnsTest, FitKeepsWholeCharactersWithTheirMarks) {
  struct {
    const char* what;
    std::string text;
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
      {"the marks after the last letter kept", "abe\xcc\x81\xcc\x82z", 3, 7, 3},
      {"the marks of a letter cut go with it", "abe\xcc\x81z", 2, 2, 2},
      {"a hundred accented letters", [] {
         std::string t;
         for (int i = 0; i < 100; ++i) t += "e\xcc\x81";
         return t;
       }(), 79, 79 * 3, 79},
      {"an emoji at the limit", "abcdefg\xf0\x9f\x9a\x80", 8, 7, 7},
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

// Rows as a terminal lays text out: a character that does not fit in what
// is left of a row starts the next one, leaving a blank cell.
TEST(ColumnsTest, RowsOfTextStraddlingTheLastColumn) {
  const std::string han = "\xe4\xb8\xad", rocket = "\xf0\x9f\x9a\x80", acute = "\xcc\x81";
  struct {
    const char* what;
    std::string text;
    int width;
    size_t lead;
    int64_t rows;
  } cases[] = {
      {"empty", "", 80, 0, 1},
      {"the number alone", "", 80, 8, 1},
      {"ASCII of the width", std::string(72, 'a'), 80, 8, 1},
      {"ASCII one past", std::string(73, 'a'), 80, 8, 2},
      {"a wide character in the last column", std::string(71, 'a') + han, 80, 8, 2},
      {"a wide character that ends the row", std::string(70, 'a') + han, 80, 8, 1},
      {"wide, then a row and a half", std::string(71, 'a') + han + std::string(80, 'b'), 80, 8, 3},
      {"the old count's two rows take three",
       std::string(71, 'a') + han + std::string(78, 'b') + "Z", 80, 8, 3},
      {"wide characters only, odd width", [&] {
         std::string t;
         for (int i = 0; i < 30; ++i) t += han;
         return t;
       }(), 59, 0, 2},  // 29 to a row
      {"emoji at the last column", std::string(59, 'a') + rocket, 60, 0, 2},
      {"alarm clocks", [] {
         std::string t;
         for (int i = 0; i < 40; ++i) t += "\xe2\x8f\xb0";
         return t;
       }(), 80, 8, 2},
      {"a mark at the row's end stays on it", std::string(80, 'e') + acute, 80, 0, 1},
      {"marks take no column", [&] {
         std::string t;
         for (int i = 0; i < 100; ++i) t += "e" + acute;
         return t;
       }(), 120, 8, 1},
      {"a wide character on a screen of one column", han + han, 1, 0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.rows, text_rows(bytes(c.text), c.text.size(), c.width, false, c.lead));
  }
  // Narrow columns alone are rows_for's count.
  for (int width : {1, 7, 60, 80})
    for (size_t n : {0, 1, 6, 7, 8, 59, 60, 61, 80, 81, 160, 161}) {
      ScreenPlace at;
      lay_out_narrow(n, width, &at);
      EXPECT_EQ(rows_for(static_cast<int64_t>(n), width), at.rows) << n << " at " << width;
    }
  // A C1 control's two dots on a terminal.
  EXPECT_EQ(2, text_rows(bytes("\xc2\x85"), 2, 81, true, 80));
  EXPECT_EQ(1, text_rows(bytes("\xc2\x85"), 2, 81, false, 80));
}

// The rows counted are the rows a terminal wraps the line into: the
// in-memory screen, which wraps as a terminal does, agrees line by line.
TEST(ColumnsTest, RowsAreTheRowsTheScreenWraps) {
  const std::string han = "\xe4\xb8\xad", rocket = "\xf0\x9f\x9a\x80", mark = "\xcc\x81";
  auto times = [](const std::string& t, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += t;
    return r;
  };
  const std::string lines[] = {
      "",
      std::string(80, 'a'),
      std::string(81, 'a'),
      std::string(79, 'a') + han,
      std::string(78, 'a') + han,
      std::string(79, 'a') + han + std::string(78, 'b') + "Z",
      times(han, 41),
      "x" + times(han, 80),
      times(rocket, 40) + "x",
      std::string(79, 'a') + rocket + times("e" + mark, 79) + "Z",
      times("e" + mark, 160),
      times("e" + mark + mark, 81),
      std::string(79, 'a') + mark + han,
  };
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    ScreenModel m;
    m.write((line + "\n").c_str());
    EXPECT_EQ(m.row(), text_rows(bytes(line), line.size(), ScreenModel::kColumns, false));
  }
}

// A long line's rows are counted without expanding its tabs: the same as
// the rows of its expanded text.
TEST(ColumnsTest, RowsOfALineCountedWithoutExpandingIt) {
  const std::string han = "\xe4\xb8\xad";
  const std::string lines[] = {
      "\tx",
      std::string(70, 'a') + "\t" + han,
      "e\xcc\x81\t" + han + "\t" + std::string(60, 'b') + han + "\tend",
      std::string(77, 'a') + han + "\t\t" + han,
  };
  PrintFormat f;
  for (int width : {60, 80})
    for (const std::string& line : lines) {
      SCOPED_TRACE(line);
      std::vector<unsigned char> scratch;
      const ShownText shown = shown_text(f, 8, bytes(line), line.size(), &scratch);
      EXPECT_EQ(text_rows(shown.data, shown.len, width, false, 8),
                line_text_rows(f, 8, bytes(line), line.size(), width, 8));
    }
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
      {"a tab after marks", "e\xcc\x81" "e\xcc\x81\tx", false, "e\xcc\x81" "e\xcc\x81      x"},
      {"the cut keeps a letter's marks", std::string(70, 'a') + "e\xcc\x81\xcc\x82" + "b", true,
       std::string(70, 'a') + "e\xcc\x81\xcc\x82"},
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
    Shown s;
    EXPECT_EQ("     1: " + c.shown + "\n", s.show(c.line, c.fit, true));
  }
}

}  // namespace
