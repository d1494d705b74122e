/*
 * Checks the screen model by itself: text is written from a known cursor position, then the
 * cursor, the rows and the attributes are compared. The tests go from single writes through
 * scrolling and clearing to the scripted keys.
 */
#include "console/screen_model.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct WriteCase {
  const char* what;
  int start_row, start_col;
  const char* text;
  int end_row, end_col;
  // May differ from end_row: the wide glyph written at column 79 of row 2 ends on row 3, and the
  // case looks at row 2 to see that its last cell stayed blank.
  int check_row;
  std::string row_is;  // the row, trailing blanks dropped
};

TEST(ScreenModelTest, WritesFollowTheCursorRules) {
  const WriteCase cases[] = {
      {"plain text", 2, 5, "abc", 2, 8, 2, "     abc"},
      {"carriage return overwrites the row's start", 0, 0, "abcdef\rXY", 0, 2, 0, "XYcdef"},
      {"line feed goes to column 0 of the next row", 3, 4, "ab\ncd", 4, 2, 4, "cd"},
      {"a write into column 79 leaves the row full", 3, 78, "xy", 3, 79, 3,
       std::string(78, ' ') + "xy"},
      {"the next glyph starts the next row", 3, 78, "xyz", 4, 1, 4, "z"},
      {"a line feed after a full row goes down one row", 3, 78, "xy\nz", 4, 1, 4, "z"},
      {"a carriage return on a full row stays on it", 3, 78, "xy\rz", 3, 1, 3,
       "z" + std::string(77, ' ') + "xy"},
      {"control bytes are glyphs", 1, 0, "\x1b[K\t", 1, 4, 1, "\x1b[K\t"},
      {"a wide glyph takes two cells", 0, 0, "\xe4\xb8\xadx", 0, 3, 0, "\xe4\xb8\xadx"},
      {"a wide glyph in the last column starts the next row", 2, 79, "\xe4\xb8\xad", 3, 2, 2, ""},
      {"a mark joins its letter", 0, 0, "e\xcc\x81x", 0, 2, 0, "e\xcc\x81x"},
      {"a mark on a full row joins its last glyph", 0, 78, "ae\xcc\x81", 0, 79, 0,
       std::string(78, ' ') + "ae\xcc\x81"},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new model for each case, since the expected rows count on blanks wherever the case wrote
    // nothing.
    ScreenModel m;
    m.con_set_cursor(c.start_row, c.start_col);
    m.write(c.text);
    EXPECT_EQ(c.end_row, m.row());
    EXPECT_EQ(c.end_col, m.col());
    EXPECT_EQ(c.row_is, m.row_trimmed(c.check_row));
  }
}

TEST(ScreenModelTest, AFullLastRowScrollsWithTheNextGlyph) {
  ScreenModel m;
  for (int r = 0; r < ScreenModel::kRows; ++r) {
    m.con_set_cursor(r, 0);
    // Rows 0 to 24 get the letters A to Y, so a row's first cell tells where it came from after a
    // scroll.
    m.write(std::string(1, static_cast<char>('A' + r)).c_str());
  }
  m.con_set_cursor(24, 79);
  m.write("z");
  EXPECT_EQ(24, m.row());
  EXPECT_EQ(79, m.col());
  EXPECT_TRUE(m.wrap_pending());
  EXPECT_EQ("A", m.row_trimmed(0));  // nothing scrolled yet
  // The pending wrap is carried out first: the row would become 25, so the screen scrolls and the
  // cursor returns to row 24, column 0. Then "w" is stored there and the cursor ends in column 1.
  m.write("w");
  EXPECT_EQ(24, m.row());
  EXPECT_EQ(1, m.col());
  EXPECT_EQ("B", m.row_trimmed(0));  // row 0 scrolled away
  EXPECT_EQ('Y', m.cell(23, 0));     // the old bottom row moved up, with its z
  EXPECT_EQ('z', m.cell(23, 79));
  EXPECT_EQ("w" + std::string(79, ' '), m.row_text(24));
  for (int c = 0; c < 80; ++c) EXPECT_EQ(ScreenModel::kAttribute, m.attribute(24, c));
}

TEST(ScreenModelTest, LineFeedOnTheLastRowScrollsToABlankRow) {
  ScreenModel m;
  // fill sets the attributes to 0, so finding kAttribute on the bottom row later shows that the
  // scroll reset it, not only its glyphs.
  m.fill('#');
  m.con_set_cursor(24, 10);
  m.write("\n");
  EXPECT_EQ(24, m.row());
  EXPECT_EQ(0, m.col());
  EXPECT_EQ(std::string(80, '#'), m.row_text(23));
  EXPECT_EQ(std::string(80, ' '), m.row_text(24));
  EXPECT_EQ(ScreenModel::kAttribute, m.attribute(24, 0));
  m.write("\r\nab");  // CR then LF: one row down, not two
  EXPECT_EQ("ab", m.row_trimmed(24));
  EXPECT_EQ(std::string(80, ' '), m.row_text(23));
}

TEST(ScreenModelTest, ClearingBlanksCellsAndLeavesTheCursorThere) {
  ScreenModel m;
  m.fill('#');
  m.con_set_cursor(0, 0);
  // Covers columns 65 to 78, as 65 + 14 = 79; cell 79 has to keep its '#' and its attribute 0.
  m.con_clear_cells(7, 65, 14);
  EXPECT_EQ(7, m.row());
  EXPECT_EQ(65, m.col());
  EXPECT_EQ(std::string(65, '#') + std::string(14, ' ') + "#", m.row_text(7));
  EXPECT_EQ(ScreenModel::kAttribute, m.attribute(7, 70));
  EXPECT_EQ(0, m.attribute(7, 79));

  m.con_clear_cells(3, 12, 0);  // a count of 0 only moves the cursor
  EXPECT_EQ(3, m.row());
  EXPECT_EQ(12, m.col());
  EXPECT_EQ(std::string(80, '#'), m.row_text(3));
}

TEST(ScreenModelTest, KeysComeInOrderOnceEachAndNoneWhenEmpty) {
  ScreenModel m;
  // Reading with no key scripted gives kKeyNone at once and does not count as a dry wait.
  EXPECT_EQ(kKeyNone, m.kbd_read());
  m.push_key(0x4800);  // a cursor key: its scan code times 256
  m.push_key('a');
  EXPECT_EQ(0x4800, m.kbd_read());
  EXPECT_EQ('a', m.kbd_read());
  EXPECT_EQ(kKeyNone, m.kbd_read());
  EXPECT_FALSE(m.kbd_wait());
  // Only the kbd_wait above counts; the two reads that found no key leave the counter alone.
  EXPECT_EQ(1, m.dry_waits());
}

}  // namespace
