// An in-memory 25x80 text screen with one cursor and a scripted keyboard:
// the console the status line, the pause prompt and the help prompt are
// tested against. Writing follows a terminal's rules: a carriage return
// goes to column 0, a line feed to column 0 of the next row; any other
// byte, or a UTF-8 character, is a glyph of the columns it takes
// (console/columns.h): a write into column 79 leaves the cursor there with
// the row full, and the next glyph starts the next row first; a wide glyph
// that does not fit in what is left of a row starts the next one, leaving
// the last cell blank; a zero-width glyph joins the one before it. Going
// below row 24 scrolls the screen up one row.
#pragma once

#include <deque>
#include <string>

#include "console/console.h"

class ScreenModel : public Console {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;
  static constexpr unsigned char kAttribute = 7;

  ScreenModel();

  bool interactive() const override { return interactive_; }
  void con_get_cursor(int* row, int* col) override;
  void con_set_cursor(int row, int col) override;
  void con_write_text(const char* text, size_t len) override;
  void con_clear_cells(int row, int col, int count) override;
  int kbd_read() override;
  int con_columns() const override { return kColumns; }
  // A wait with no scripted key left ends at once: the script ran dry.
  bool kbd_wait() override;

  // Test controls and views.
  void set_interactive(bool on) { interactive_ = on; }
  void push_key(int key) { keys_.push_back(key); }
  size_t keys_left() const { return keys_.size(); }
  // Waits that found no key left in the script.
  int dry_waits() const { return dry_waits_; }
  // The cursor's row as it stood when the last key was handed out: what a
  // user saw while the program waited for that key.
  const std::string& row_at_last_key() const { return row_at_last_key_; }
  // Writes a NUL-terminated text.
  void write(const char* text);
  // Fills the screen with `c` (attribute 0), to show which cells change.
  void fill(char c);
  // Row `row`: its 80 cells' glyphs (a wide glyph's second cell adds
  // nothing).
  std::string row_text(int row) const;
  // Row `row` without its trailing blanks.
  std::string row_trimmed(int row) const;
  // The first byte of a cell's glyph ('\0' for a wide glyph's second).
  char cell(int row, int col) const {
    const std::string& g = glyph_[row][col];
    return g.empty() ? '\0' : g[0];
  }
  // The row is full: the next glyph starts the next row.
  bool wrap_pending() const { return wrap_pending_; }
  unsigned char attribute(int row, int col) const { return attr_[row][col]; }
  int row() const { return row_; }
  int col() const { return col_; }

 private:
  void next_row();
  void put_glyph(const char* bytes, size_t n, int columns);

  std::string glyph_[kRows][kColumns];
  unsigned char attr_[kRows][kColumns];
  int row_ = 0;
  int col_ = 0;
  bool wrap_pending_ = false;
  bool interactive_ = true;
  std::deque<int> keys_;
  int dry_waits_ = 0;
  std::string row_at_last_key_;
};
