/*
 * Turns written text into a grid of cells, each with its glyph's bytes and an attribute.
 * con_write_text splits the text into carriage returns, line feeds and glyphs; put_glyph stores a
 * glyph and next_row moves down or scrolls. They share the cursor and wrap_pending_, which delays
 * the wrap after a full row until another glyph comes.
 */
#include "console/screen_model.h"

#include <cstring>

#include "console/columns.h"

ScreenModel::ScreenModel() {
  for (auto& row : glyph_)
    for (auto& g : row) g = " ";
  std::memset(attr_, kAttribute, sizeof attr_);
}

void ScreenModel::con_get_cursor(int* row, int* col) {
  *row = row_;
  *col = col_;
}

void ScreenModel::con_set_cursor(int row, int col) {
  row_ = row;
  col_ = col;
  wrap_pending_ = false;
}

void ScreenModel::next_row() {
  col_ = 0;
  wrap_pending_ = false;
  if (++row_ < kRows) return;
  for (int r = 0; r + 1 < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) glyph_[r][c] = glyph_[r + 1][c];
  // The attribute rows lie end to end, so one move shifts 24 of them; source and destination
  // overlap, which memmove allows. The glyphs are strings and have to be assigned one by one.
  std::memmove(attr_[0], attr_[1], sizeof attr_ - sizeof attr_[0]);
  for (auto& g : glyph_[kRows - 1]) g = " ";
  std::memset(attr_[kRows - 1], kAttribute, kColumns);
  row_ = kRows - 1;
}

void ScreenModel::put_glyph(const char* bytes, size_t n, int columns) {
  if (columns == 0) {
    // Joins the glyph before it: the one under the cursor of a full row.
    int at = wrap_pending_ ? col_ : col_ - 1;
    while (at > 0 && glyph_[row_][at].empty()) --at;
    // An empty cell is the second half of a wide glyph, so the loop stepped back to its first:
    // with one in columns 0 and 1, `at` goes from 1 to 0. In column 0 with no full row `at` is -1
    // and the mark is dropped.
    if (at >= 0) glyph_[row_][at].append(bytes, n);
    return;
  }
  if (wrap_pending_ || col_ + columns > kColumns) next_row();
  glyph_[row_][col_].assign(bytes, n);
  attr_[row_][col_] = kAttribute;
  for (int k = 1; k < columns && col_ + k < kColumns; ++k) {
    glyph_[row_][col_ + k].clear();
    attr_[row_][col_ + k] = kAttribute;
  }
  col_ += columns;
  if (col_ >= kColumns) {
    col_ = kColumns - 1;
    wrap_pending_ = true;
  }
}

void ScreenModel::con_write_text(const char* text, size_t len) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  for (size_t i = 0; i < len;) {
    const char c = text[i];
    if (c == '\r') {
      col_ = 0;
      wrap_pending_ = false;
      ++i;
    } else if (c == '\n') {
      next_row();
      ++i;
    } else {
      size_t n;
      const int w = char_columns(p + i, len - i, &n);
      put_glyph(text + i, n, w);
      i += n;
    }
  }
}

void ScreenModel::write(const char* text) { con_write_text(text, std::strlen(text)); }

void ScreenModel::con_clear_cells(int row, int col, int count) {
  row_ = row;
  col_ = col;
  wrap_pending_ = false;
  for (int i = 0; i < count && col + i < kColumns; ++i) {
    glyph_[row][col + i] = " ";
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
  for (auto& row : glyph_)
    for (auto& g : row) g.assign(1, c);
  std::memset(attr_, 0, sizeof attr_);
}

std::string ScreenModel::row_text(int row) const {
  std::string s;
  for (const auto& g : glyph_[row]) s += g;
  return s;
}

std::string ScreenModel::row_trimmed(int row) const {
  std::string s = row_text(row);
  // On a blank row find_last_not_of gives npos, and npos + 1 is 0, so the whole string is erased.
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}
