// Drawing at the cursor's row of the real terminal: the status line and
// the prompts, with control sequences (carriage return, cursor column,
// erase in line, save and restore cursor). The cursor's row is always "the
// current row": the terminal is asked where its cursor is only when a
// width change may have wrapped what was drawn.
#include <sys/ioctl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "console/columns.h"
#include "console/terminal_posix.h"

namespace tty {

namespace {

using Cells = std::vector<std::string>;

// The first column of the row holding something, or npos.
size_t first_drawn(const Cells& row) {
  for (size_t i = 0; i < row.size(); ++i)
    if (row[i] != " ") return i;
  return std::string::npos;
}

// One past the last column holding something (0 when none does).
size_t drawn_end(const Cells& row) {
  size_t end = row.size();
  while (end > 0 && row[end - 1] == " ") --end;
  return end;
}

// Cuts the row to `columns`; a wide glyph that no longer fits is blanked.
void cut_row(Cells* row, size_t columns) {
  if (row->size() <= columns) return;
  const bool split = (*row)[columns].empty();
  row->resize(columns);
  if (split && columns > 0) (*row)[columns - 1].assign(1, ' ');
}

// The glyph that the text at `p` shows as, whole characters only: what a
// terminal would act on as '.' (a C1 control as two), a UTF-8 character as
// its bytes with the columns it takes. Returns the bytes it takes of `p`.
size_t next_glyph(const unsigned char* p, size_t len, std::string* glyph, int* columns) {
  size_t n;
  *columns = char_columns(p, len, &n, true);
  const unsigned char c = p[0];
  if (n == 1) {
    const bool control = c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F);
    glyph->assign(1, control ? '.' : static_cast<char>(c));
  } else if (n == 2 && utf8_c1_control(p)) {
    glyph->assign(2, '.');
  } else {
    glyph->assign(reinterpret_cast<const char*>(p), n);
  }
  return n;
}

}  // namespace

size_t column_sequence(int col, char* out) {
  char digits[12];
  int n = 0;
  unsigned v = static_cast<unsigned>(col) + 1;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v);
  size_t len = 0;
  out[len++] = '\x1b';
  out[len++] = '[';
  while (n) out[len++] = digits[--n];
  out[len++] = 'G';
  return len;
}

void TerminalConsole::con_get_cursor(int* row, int* col) {
  if (plain_) {
    *row = 0;
    *col = col_;
    return;
  }
  if (layout_seen_ != g_resizes) note_resize();
  pending_ += "\x1b" "7";  // remembered exactly, for con_set_cursor back
  saved_ = true;
  moved_since_save_ = false;
  saved_col_ = col_;
  saved_resumes_ = g_resumes;
  *row = 0;
  *col = col_;
}

void TerminalConsole::con_set_cursor(int, int col) {
  if (plain_) return;
  if (saved_ && moved_since_save_ && col == saved_col_ && saved_resumes_ == g_resumes) {
    pending_ += "\x1b" "8";
    col_ = col;
  } else {
    move_to_column(col);
  }
}

void TerminalConsole::con_write_text(const char* text, size_t len) {
  if (plain_) {
    write_plain(text, len);
    return;
  }
  moved_since_save_ = true;
  if (drawn_from_ < 0) {
    read_size();
    drawn_columns_ = columns_;  // what is drawn now is laid out for this width
    layout_seen_ = size_seen_;
  }
  // Text that stands apart from what is on the row already (a prompt at
  // its column) can be moved as one piece when the width shrinks.
  if (col_ > 0 && (shadow_.size() < static_cast<size_t>(col_) || shadow_[col_ - 1] == " ")) {
    piece_from_ = col_;
    piece_at_ = col_;
    piece_home_ = home_wanted_ >= 0 ? home_wanted_ : col_;
  }
  home_wanted_ = -1;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  std::string glyph;
  for (size_t i = 0; i < len;) {
    const unsigned char c = p[i];
    if (c == '\r') {
      pending_ += '\r';
      col_ = 0;
      ++i;
    } else if (c == '\n') {
      pending_ += '\n';
      col_ = 0;
      shadow_.clear();
      piece_from_ = -1;
      set_drawn_from(-1);  // what was drawn is left on the row above
      ++i;
    } else {
      // The text is shown, never acted on.
      int columns;
      i += next_glyph(p + i, len - i, &glyph, &columns);
      pending_ += glyph;
      put_glyph(glyph.data(), glyph.size(), columns);
    }
  }
}

// Notes a glyph written at the cursor: the columns it takes, or none (a
// combining mark, which joins the glyph before it).
void TerminalConsole::put_glyph(const char* bytes, size_t n, int columns) {
  const size_t at = static_cast<size_t>(col_);
  if (columns == 0) {
    size_t before = std::min(at, shadow_.size());
    while (before > 0 && shadow_[before - 1].empty()) --before;
    if (before > 0) shadow_[before - 1].append(bytes, n);
    return;
  }
  const size_t end = at + static_cast<size_t>(columns);
  if (shadow_.size() < end) shadow_.resize(end, " ");
  // Half of a wide glyph written over: its other half is blank now.
  if (at > 0 && shadow_[at].empty()) shadow_[at - 1].assign(1, ' ');
  if (end < shadow_.size() && shadow_[end].empty()) shadow_[end].assign(1, ' ');
  shadow_[at].assign(bytes, n);
  for (size_t k = at + 1; k < end; ++k) shadow_[k].clear();
  if (drawn_from_ < 0 || col_ < drawn_from_) set_drawn_from(col_);
  col_ += columns;
}

void TerminalConsole::con_clear_cells(int, int col, int count) {
  if (plain_) return;
  if (layout_seen_ != g_resizes) note_resize();  // what was drawn may have wrapped since
  // A piece moved left to fit a narrower screen is cleared where it is.
  if (piece_from_ >= 0 && (col == piece_home_ || col == piece_at_)) col = piece_from_;
  if (col <= piece_from_) piece_from_ = -1;
  move_to_column(col);
  if (count == 0) return;
  pending_ += "\x1b[K";
  cut_row(&shadow_, static_cast<size_t>(col));
  if (drawn_from_ >= col) set_drawn_from(-1);
}

void TerminalConsole::con_note_text(const char* text, size_t len) {
  if (plain_) return;
  read_size();
  drawn_columns_ = columns_;
  layout_seen_ = size_seen_;
  shadow_.clear();
  col_ = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  std::string glyph;
  for (size_t i = 0; i < len;) {
    int columns;
    i += next_glyph(p + i, len - i, &glyph, &columns);
    put_glyph(glyph.data(), glyph.size(), columns);
  }
  size_t first = first_drawn(shadow_);
  piece_from_ = -1;
  saved_ = false;
  drawn_resumes_ = g_resumes;
  set_drawn_from(first == std::string::npos ? -1 : 0);
}

void TerminalConsole::con_forget_text() {
  shadow_.clear();
  col_ = 0;
  set_drawn_from(-1);
}

int TerminalConsole::con_rows() const {
  read_size();
  return rows_;
}

int TerminalConsole::con_columns() const {
  read_size();
  return columns_;
}

// Before the process ends: a width change not yet seen must not leave
// wrapped rows of a status line behind.
void TerminalConsole::settle() {
  if (layout_seen_ != g_resizes) note_resize();
}

void TerminalConsole::con_flush() {
  if (g_foreground) write_terminal(g_tty_fd, pending_.data(), pending_.size());
  pending_.clear();
}

void TerminalConsole::read_size() const {
  if (size_seen_ == g_resizes && size_known_) return;
  size_seen_ = g_resizes;
  struct winsize ws;
  bool ok = ioctl(g_tty_fd, TIOCGWINSZ, &ws) == 0;
  columns_ = ok && ws.ws_col > 0 ? ws.ws_col : 80;
  rows_ = ok && ws.ws_row > 0 ? ws.ws_row : 25;
  size_known_ = true;
}

// A dumb terminal gets the text as it is, nothing drawn over.
void TerminalConsole::write_plain(const char* text, size_t len) {
  for (size_t i = 0; i < len; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    pending_ += (c < 0x20 && c != '\n' && c != '\r') || c == 0x7F ? '.' : static_cast<char>(c);
    col_ = c == '\n' || c == '\r' ? 0 : col_ + 1;
  }
}

// The width changed. A terminal that re-wraps its lines (tmux, most
// others) may have wrapped what the console drew into the rows below its
// start, carrying the cursor down with it; one that does not leaves the
// cursor on its row. Which of the two happened is asked of the terminal
// (the cursor's column) when the text was wider than the new width. The
// rows are erased and the text is drawn again to fit.
void TerminalConsole::note_resize() {
  layout_seen_ = g_resizes;
  read_size();
  int old_columns = drawn_columns_;
  drawn_columns_ = columns_;
  if (!g_foreground || plain_ || drawn_from_ < 0 || columns_ == old_columns) return;
  int up = 0, row = -1;
  if (col_ >= columns_) {
    int at = cursor_column(&row);
    if (at == col_ % columns_) up = col_ / columns_;
  }
  if (up > 0) {
    // Back to the row where the text starts. When the wrapped rows reach
    // the screen's last row, the screen is moved down instead, so that the
    // text drawn again stands on the last row with no empty row under it.
    char seq[16];
    int n = snprintf(seq, sizeof seq, row == rows_ - 1 ? "\x1b[%dT" : "\x1b[%dA", up);
    pending_.append(seq, static_cast<size_t>(n));
  }
  int from = std::min(drawn_from_, columns_ - 1);
  // A row the terminal wrapped is erased whole when nothing stands before
  // the console's text on it (a prompt after a line end): the terminal
  // then no longer takes it for the first part of a longer line.
  if (up > 0 && first_drawn(shadow_) >= static_cast<size_t>(drawn_from_)) from = 0;
  if (from == 0)
    pending_ += '\r';
  else {
    char seq[16];
    pending_.append(seq, column_sequence(from, seq));
  }
  pending_ += "\x1b[J";
  fit_to_width();
  drawn_resumes_ = g_resumes - 1;  // drawn again below, from the row's start
  redraw_after_resume();
}

// Cuts the console's text to the width less one; a piece standing apart
// (a prompt) moves left so that it still shows whole, and back towards
// its own column when the screen widens again.
void TerminalConsole::fit_to_width() {
  int room = std::max(1, columns_ - 1);
  if (piece_from_ >= 0) {
    const size_t from = std::min(static_cast<size_t>(piece_from_), shadow_.size());
    Cells piece(shadow_.begin() + static_cast<std::ptrdiff_t>(from), shadow_.end());
    piece.resize(drawn_end(piece));
    int len = static_cast<int>(piece.size());
    int to = std::max(0, std::min(piece_home_, room - len - 3));
    cut_row(&shadow_, std::min(from, static_cast<size_t>(to)));
    shadow_.resize(static_cast<size_t>(to), " ");
    shadow_.insert(shadow_.end(), piece.begin(), piece.end());
    if (saved_ && saved_col_ > to) saved_col_ = to;
    if (col_ >= piece_from_) col_ = col_ - piece_from_ + to;
    piece_from_ = to;
  }
  cut_row(&shadow_, static_cast<size_t>(room));
  col_ = std::min(col_, room);
}

void TerminalConsole::move_to_column(int col) {
  moved_since_save_ = true;
  if (col == 0) {
    pending_ += '\r';
  } else {
    char seq[16];
    pending_.append(seq, column_sequence(col, seq));
  }
  col_ = col;
}

// Keeps g_erase the bytes that erase the row from `col` on.
void TerminalConsole::set_drawn_from(int col) {
  drawn_from_ = col;
  g_erase_len = 0;
  if (col < 0) return;
  std::atomic_signal_fence(std::memory_order_seq_cst);  // no text before the bytes change
  size_t n = 0;
  if (col == 0) {
    g_erase[n++] = '\r';
    std::memcpy(g_erase + n, "\x1b[K", 3);
    n += 3;
  } else {
    // A prompt: erased, and the cursor back where the prompt found it.
    n = column_sequence(col, g_erase);
    std::memcpy(g_erase + n, "\x1b[K\x1b" "8", 5);
    n += 5;
  }
  std::atomic_signal_fence(std::memory_order_release);  // every byte before the length
  g_erase_len = static_cast<sig_atomic_t>(n);
}

// A stop erased what the console had on its row (a status line, a pause
// prompt still waiting for its key); once zelk is back in the foreground
// it is drawn again on the row the cursor now stands on.
void TerminalConsole::redraw_after_resume() {
  if (!g_foreground) return;  // until fg: nothing can be drawn
  drawn_resumes_ = g_resumes;
  if (plain_) return;
  fit_to_width();
  size_t first = first_drawn(shadow_);
  if (first == std::string::npos) return;
  size_t end = drawn_end(shadow_);
  int back_to = col_;
  if (saved_) {
    // Where a prompt puts the cursor back to, on this row now.
    move_to_column(saved_col_);
    pending_ += "\x1b" "7";
    saved_resumes_ = g_resumes;
  }
  move_to_column(static_cast<int>(first));
  for (size_t i = first; i < end; ++i) pending_ += shadow_[i];
  set_drawn_from(static_cast<int>(first));
  move_to_column(back_to);
  con_flush();
}

}  // namespace tty
