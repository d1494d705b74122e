/*
 * Keeps two parallel grids, glyphs and attributes, that share one cursor. Text goes in at the
 * cursor, and both a line feed and a full row end in next_row(), the one place that scrolls.
 * Scripted keys wait in a queue that kbd_read() empties from the front.
 */
#include "console/screen_model.h"

#include <cstring>

ScreenModel::ScreenModel() {
  std::memset(glyph_, ' ', sizeof glyph_);
  std::memset(attr_, kAttribute, sizeof attr_);
}

void ScreenModel::con_get_cursor(int* row, int* col) {
  *row = row_;
  *col = col_;
}

// Stored unchecked: a write that follows needs row 0-24 and column 0-79, since it indexes the
// grids directly.
void ScreenModel::con_set_cursor(int row, int col) {
  row_ = row;
  col_ = col;
}

void ScreenModel::next_row() {
  col_ = 0;
  if (++row_ < kRows) return;
  // Rows 1-24 move up by one; source and destination overlap, hence memmove.
  std::memmove(glyph_[0], glyph_[1], sizeof glyph_ - sizeof glyph_[0]);
  std::memmove(attr_[0], attr_[1], sizeof attr_ - sizeof attr_[0]);
  std::memset(glyph_[kRows - 1], ' ', kColumns);
  std::memset(attr_[kRows - 1], kAttribute, kColumns);
  row_ = kRows - 1;
}

void ScreenModel::con_write_text(const char* text, size_t len) {
  for (size_t i = 0; i < len; ++i) {
    char c = text[i];
    if (c == '\r') {
      col_ = 0;
    } else if (c == '\n') {
      next_row();
    } else {
      glyph_[row_][col_] = c;
      attr_[row_][col_] = kAttribute;
      // Wrapping here keeps col_ below 80, so the next store stays inside the row.
      if (++col_ == kColumns) next_row();
    }
  }
}

void ScreenModel::write(const char* text) { con_write_text(text, std::strlen(text)); }

void ScreenModel::con_clear_cells(int row, int col, int count) {
  row_ = row;
  col_ = col;
  for (int i = 0; i < count && col + i < kColumns; ++i) {
    glyph_[row][col + i] = ' ';
    attr_[row][col + i] = kAttribute;
  }
}

int ScreenModel::kbd_read() {
  if (keys_.empty()) return kKeyNone;
  int key = keys_.front();
  keys_.pop_front();
  row_at_last_key_ = row_text(row_);
  return key;
}

bool ScreenModel::kbd_wait() {
  if (!keys_.empty()) return true;
  ++dry_waits_;
  return false;
}

void ScreenModel::fill(char c) {
  std::memset(glyph_, c, sizeof glyph_);
  std::memset(attr_, 0, sizeof attr_);
}

std::string ScreenModel::row_text(int row) const { return std::string(glyph_[row], kColumns); }

std::string ScreenModel::row_trimmed(int row) const {
  std::string s = row_text(row);
  // On a blank row the search gives npos, and npos + 1 is 0, so everything is erased.
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}
