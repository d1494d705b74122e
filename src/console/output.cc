// The showing thread's half of the printer: where its bytes go, and the
// rows and pauses around them.
#include "console/output.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "console/columns.h"
#include "console/console.h"
#include "console/messages.h"
#include "console/pager.h"
#include "console/status.h"

namespace {

int screen_width(const ShowSide& s) { return s.console ? s.console->con_columns() : 80; }

// The rows of `lead` columns of ASCII, the name, then `tail` columns of
// ASCII.
int64_t name_rows(const ShowSide& s, size_t lead, const std::string& name, size_t tail) {
  return text_rows(reinterpret_cast<const unsigned char*>(name.data()), name.size(),
                   screen_width(s), s.out.is_terminal, lead, tail);
}

// Ends a write of the printer's bytes.
void written(const ShowSide& s) {
  out_appended(s);
  out_end_write(s);
}

// The rows a shown line takes on the screen, its number included.
int64_t line_rows(const ShowSide& s, const PrintFormat& f, int64_t number, const ShownText& shown) {
  return text_rows(shown.data, shown.len, screen_width(s), f.terminal_safe,
                   number_columns(f, number));
}

// The rows of a line printed ahead: its bytes (the number's too, unless
// it is owed) laid out without the colours' sequences, after `lead`
// columns.
int64_t printed_rows(const ShowSide& s, const unsigned char* bytes, size_t len, size_t lead) {
  const int width = screen_width(s);
  if (len && bytes[len - 1] == '\n') --len;
  ScreenPlace at;
  lay_out_narrow(lead, width, &at);
  // On a terminal every ESC of a line's own was printed as '.': an ESC
  // here starts a colour ("ESC [ ... m").
  size_t i = 0;
  while (i < len) {
    const void* esc = std::memchr(bytes + i, 0x1B, len - i);
    const size_t end = esc ? static_cast<size_t>(static_cast<const unsigned char*>(esc) - bytes) : len;
    lay_out(bytes + i, end - i, width, false, &at);
    i = end;
    if (i < len) {
      ++i;
      while (i < len && !(bytes[i] >= 0x40 && bytes[i] <= 0x7E && bytes[i] != '[')) ++i;
      ++i;
    }
  }
  return at.rows;
}

// Dump rows one at a time, each after the room it takes on the page:
// `columns(i)` gives row i's columns, `append(i)` puts its bytes and newline
// in the buffer. False when a key at a page's end stopped it before its
// first row.
template <typename Columns, typename Append>
bool show_rows(const ShowSide& s, int count, Columns columns, Append append) {
  for (int i = 0; i < count; ++i) {
    // A row is 76 columns or more: two rows of a narrow screen.
    const int64_t screen_rows = rows_on_screen(s, columns(i));
    if (s.screen.pause_pages && !make_room(s, screen_rows)) {
      out_end_write(s);
      return i != 0;
    }
    append(i);
    out_appended(s);
    if (s.screen.pause_pages) s.screen.screen_lines += screen_rows;
  }
  out_end_write(s);
  check_pause(s, false);
  return true;
}

// A line longer than this is written out in pieces of about this many of
// its bytes, each put in standard output's buffer and written from there:
// the line is never copied whole (but under /f, which cuts it to the
// window).
constexpr size_t kLinePieceBytes = 64 * 1024;

bool printed_in_pieces(const PrintFormat& f, size_t len) {
  return len > kLinePieceBytes && !f.fit_width;
}

// The rows of a line show_line writes, its number included.
int64_t shown_line_rows(const ShowSide& s, const PrintFormat& f, int64_t number,
                        const unsigned char* text, size_t len) {
  if (printed_in_pieces(f, len))
    return line_text_rows(f, s.file.tab_size, text, len, screen_width(s),
                          number_columns(f, number));
  ShownText shown = shown_text(f, s.file.tab_size, text, len, &s.out.expand_buf);
  return line_rows(s, f, number, shown);
}

// The head of a line: its number's part, or --vimgrep's "PATH:LINE:".
void print_head(const ShowSide& s, const PrintFormat& f, int64_t number, bool matched) {
  if (s.settings.vimgrep)
    print_vimgrep_head(f, s.file.current_file, number, matched, &s.out.buf);
  else
    print_line_head(f, number, matched, &s.out.buf);
}

// Of the `len` bytes at `text`, just copied out, how many are still the
// file's (all, when it cannot be cut). A file cut short while the bytes
// were copied leaves zeros where they were: those never go out.
size_t still_the_files(LineFrom* from, const unsigned char* text, size_t len) {
  if (!from || !from->reader) return len;
  const size_t known = bytes_before_cut(*from->reader, text, len);
  if (known < len) from->cut = true;
  return known;
}

// The text of a long line and its newline, a piece at a time, each looked
// at once it is copied: a piece the file was cut in is copied again up to
// the cut, and the line ends there. False when the cut leaves nothing of
// the line (nothing of it went out). `len` and `marks`: the line's, or
// what a cut found before left of them.
bool print_pieces(const ShowSide& s, const PrintFormat& f, const LineOut& l, size_t len,
                  const LineMarks* marks, bool vimgrep) {
  LinePieces pieces{.text = l.text, .len = len, .marks = marks, .tab_size = s.file.tab_size,
                    .expand_tabs = !vimgrep};
  for (;;) {
    const size_t start = s.out.buf.size();
    const LinePieces before = pieces;
    const bool more = print_line_piece(f, &pieces, kLinePieceBytes, &s.out.expand_buf, &s.out.buf);
    const size_t known = still_the_files(l.from, l.text, pieces.at);
    if (known < pieces.at) {
      if (known == 0) return false;
      s.out.buf.resize(start);
      // The pieces before went out as the file's: the line ends at the
      // cut, or where they end when it lies before them.
      pieces = before;
      pieces.len = std::max(known, before.at);
      pieces.marks = nullptr;
      continue;
    }
    if (!more) return true;
    out_appended(s);
  }
}

// The head and bytes of a line as read; `counted` is what shown_text made
// of it, when it was needed before (null otherwise). What is copied out of
// the file is looked at once it is: a copy the file was cut in is made
// again up to the cut. False when the cut leaves nothing of the line:
// nothing of it is put in.
bool print_read_line(const ShowSide& s, const PrintFormat& f, const LineOut& l,
                     const ShownText* counted) {
  const bool vimgrep = s.settings.vimgrep;
  const size_t head = s.out.buf.size();
  size_t len = l.len;
  const LineMarks* marks = l.marks;
  for (;;) {
    print_head(s, f, l.number, marks != nullptr);
    if (vimgrep ? len > kLinePieceBytes : printed_in_pieces(f, len)) [[unlikely]] {
      if (vimgrep) print_vimgrep_column(marks, &s.out.buf);
      if (print_pieces(s, f, l, len, marks, vimgrep)) return true;
      s.out.buf.resize(head);
      return false;
    }
    if (vimgrep) {
      print_vimgrep_body(f, l.text, len, marks, &s.out.buf);
    } else if (counted) {
      print_line_body(f, s.file.tab_size, l.text, *counted, marks, &s.out.buf);
    } else {
      const ShownText shown = shown_text(f, s.file.tab_size, l.text, len, &s.out.expand_buf);
      print_line_body(f, s.file.tab_size, l.text, shown, marks, &s.out.buf);
    }
    const size_t known = still_the_files(l.from, l.text, len);
    if (known == len) return true;
    s.out.buf.resize(head);
    if (known == 0) return false;
    len = known;
    marks = nullptr;
    counted = nullptr;
  }
}

}  // namespace

bool make_line_room(const ShowSide& s, int64_t number, const unsigned char* text, size_t len) {
  if (!s.screen.pause_pages) return true;
  const PrintFormat f = show_format(s);
  return make_room(s, shown_line_rows(s, f, number, text, len));
}

bool show_line(const ShowSide& s, const LineOut& l) {
  const PrintFormat f = show_format(s);
  const PrintedLine* printed = l.printed;
  const int64_t number = printed ? printed->number : l.number;
  ShownText shown;
  int64_t rows = 0;
  if (s.screen.pause_pages) {
    if (printed) {
      const size_t lead = printed->head_owed ? number_columns(f, number) : 0;
      rows = printed_rows(s, printed->bytes, printed->len, lead);
    } else if (printed_in_pieces(f, l.len)) {
      rows = shown_line_rows(s, f, number, l.text, l.len);
    } else {
      shown = shown_text(f, s.file.tab_size, l.text, l.len, &s.out.expand_buf);
      rows = line_rows(s, f, number, shown);
    }
    if (!make_room(s, rows)) return false;
  }
  if (printed) {
    if (printed->head_owed) print_head(s, f, number, printed->matched);
    s.out.buf.append(reinterpret_cast<const char*>(printed->bytes), printed->len);
  } else if (!print_read_line(s, f, l, shown.data ? &shown : nullptr)) {
    return false;
  }
  written(s);
  if (s.screen.pause_pages) s.screen.screen_lines += rows;
  check_pause(s, printed ? printed->last_owed : l.last_owed);
  return true;
}

void show_vimgrep_binary(const ShowSide& s, const std::string& path, int64_t count) {
  print_vimgrep_binary(show_format(s), path, count, &s.out.buf);
  written(s);
}

int64_t rows_on_screen(const ShowSide& s, int64_t columns) {
  return rows_for(columns, screen_width(s));
}

void room_for_message(const ShowSide& s, const std::string& name, const char* reason) {
  if (!s.screen.pause_pages || !s.out.errors_on_screen) return;
  const int64_t rows = message_file_rows(name, reason, screen_width(s));
  make_room(s, rows);  // the message goes out whatever the key at a pause
  s.screen.screen_lines += rows;
}

bool announce_file(const ShowSide& s, const std::string& name) {
  if (s.settings.quiet) {
    s.file.last_matched_file = name;
    s.totals.files_with_matches += 1;
    return true;
  }
  if (!s.flags.output_redirected) status_after_match(s);
  if (!s.settings.no_file_names && !s.settings.vimgrep) {
    // The empty row and the name's row (or rows, for a long name): the
    // name between "**** " and " ****".
    const int64_t rows = 1 + name_rows(s, 5, name, 5);
    // A header never stands alone at a page's end: the first row under it
    // goes on the same page.
    if (s.screen.pause_pages && !make_room(s, rows + 1)) return false;
    print_header(show_format(s), name, &s.out.buf);
    written(s);
    s.screen.screen_lines += s.screen.pause_pages ? rows : 2;
  }
  s.file.last_matched_file = name;
  s.totals.files_with_matches += 1;
  return true;
}

bool show_dump(const ShowSide& s, const DumpRow* rows, const PrintedRow* printed, int count) {
  const PrintFormat f = show_format(s);
  return show_rows(
      s, count, [&](int i) { return printed ? printed[i].len : rows[i].len; },
      [&](int i) {
        if (printed)
          s.out.buf.append(reinterpret_cast<const char*>(printed[i].bytes),
                           static_cast<size_t>(printed[i].len) + 1);
        else
          print_dump(f, rows + i, 1, &s.out.buf);
      });
}

void show_blank_lines(const ShowSide& s, int count) {
  for (int i = 0; i < count; ++i) {
    if (!make_room(s, 1)) return;
    print_blank_lines(1, &s.out.buf);
    written(s);
    s.screen.screen_lines += 1;
    check_pause(s, false);
  }
}

void show_found_line(const ShowSide& s) {
  const std::string& name = s.file.current_file;
  // The empty row, and the name with ": found %d" after it.
  const int tail = snprintf(nullptr, 0, ": found %lld", static_cast<long long>(s.file.match_count));
  const int64_t rows = 1 + name_rows(s, 0, name, static_cast<size_t>(tail));
  make_room(s, rows);
  print_found_line(show_format(s), name, s.file.match_count, &s.out.buf);
  written(s);
  if (s.screen.pause_pages) s.screen.screen_lines += rows;
}

void show_ending(const ShowSide& s) {
  clear_status(s);
  if (s.settings.vimgrep) return;
  print_ending(show_format(s), s.file.last_matched_file, s.file.current_file, &s.out.buf);
  written(s);
}
