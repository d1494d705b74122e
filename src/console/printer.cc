// The formats of what zelk shows. Appending to a string whose room is kept
// from write to write allocates nothing per line.
#include "console/printer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "console/columns.h"
#include "console/terminal_safe.h"

namespace {

// Colours as SGR sequences, those of GNU grep by default: a match bold
// red, a file name magenta, a line number green.
constexpr char kColorMatch[] = "\x1b[01;31m";
constexpr char kColorName[] = "\x1b[35m";
constexpr char kColorNumber[] = "\x1b[32m";
constexpr char kColorEnd[] = "\x1b[m";

template <size_t N>
void append_sgr(const char (&sgr)[N], std::string* out) {
  out->append(sgr, N - 1);
}

// Writes `value` right-aligned in at least `width` columns; returns the end.
char* format_number(char* out, int64_t value, int width) {
  char digits[24];
  int n = 0;
  bool negative = value < 0;
  uint64_t v = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v);
  if (negative) digits[n++] = '-';
  for (int pad = width - n; pad > 0; --pad) *out++ = ' ';
  while (n) *out++ = digits[--n];
  return out;
}

// Appends bytes from outside (a line's text, a file name), safe for a
// terminal when the format asks for it.
void append_shown(const PrintFormat& f, const void* data, size_t len, std::string* out) {
  size_t at = out->size();
  out->append(static_cast<const char*>(data), len);
  if (f.terminal_safe && len) {
    auto* p = reinterpret_cast<unsigned char*>(&(*out)[at]);
    make_terminal_safe(p, len, p);
  }
}

// A name (a header's, a --vimgrep line's) in its colour when the run
// colours.
void append_name(const PrintFormat& f, const std::string& name, std::string* out) {
  if (f.colored) append_sgr(kColorName, out);
  append_shown(f, name.data(), name.size(), out);
  if (f.colored) append_sgr(kColorEnd, out);
}

// Where raw offset `to` of `text` lands in the expanded text, going on from
// raw offset `from` at byte `pos` and column `col` of it: a tab goes on to
// its stop by columns, every other character keeps its bytes.
void expanded_position(const unsigned char* text, size_t from, size_t to, size_t tab,
                       bool terminal, size_t* pos, size_t* col) {
  for (size_t i = from; i < to;) {
    if (text[i] == '\t') {
      size_t stop = (*col / tab + 1) * tab;
      *pos += stop - *col;
      *col = stop;
      ++i;
      continue;
    }
    size_t n;
    int w = char_columns(text + i, to - i, &n, terminal);
    *pos += n;
    *col += static_cast<size_t>(w);
    i += n;
  }
}

// Appends the `shown_len` bytes of `shown` (the raw bytes [from, to) of the
// line `text` with their tabs expanded from column `col`, perhaps cut) with
// each occurrence of `m` that starts before `to` in the match colour; no
// occurrence ends past `to`. On a terminal the whole text is made safe
// first, then coloured: no sequence of it is ever split by a colour.
void append_marked(const PrintFormat& f, const unsigned char* text, size_t from, size_t to,
                   const unsigned char* shown, size_t shown_len, const LineMarks& m, size_t tab,
                   size_t col, MarkWalk* walk, std::string* out) {
  if (f.terminal_safe) {
    thread_local std::vector<unsigned char> safe;  // each printing thread's own
    if (safe.size() < shown_len) safe.resize(shown_len);
    make_terminal_safe(shown, shown_len, safe.data());
    shown = safe.data();
  }
  const char* bytes = reinterpret_cast<const char*>(shown);
  size_t raw = from, pos = 0, done = 0;
  for (; walk->next < m.count && done < shown_len; ++walk->next) {
    const size_t start = m.spans[walk->next].start, end = start + m.spans[walk->next].len;
    if (start >= to) break;
    if (start < walk->raw_end) continue;
    expanded_position(text, raw, start, tab, f.terminal_safe, &pos, &col);
    size_t shown_from = std::min(pos, shown_len);
    expanded_position(text, start, end, tab, f.terminal_safe, &pos, &col);
    size_t shown_to = std::min(pos, shown_len);
    raw = walk->raw_end = end;
    if (shown_to <= shown_from) continue;
    out->append(bytes + done, shown_from - done);
    append_sgr(kColorMatch, out);
    out->append(bytes + shown_from, shown_to - shown_from);
    append_sgr(kColorEnd, out);
    done = shown_to;
  }
  out->append(bytes + done, shown_len - done);
}

// The whole of a line coloured at once.
void append_marked(const PrintFormat& f, const unsigned char* text, const unsigned char* shown,
                   size_t shown_len, const LineMarks& m, size_t tab, std::string* out) {
  MarkWalk walk;
  append_marked(f, text, 0, SIZE_MAX, shown, shown_len, m, tab, 0, &walk, out);
}

// The marks of a line printed at once whose shown text is `shown_len`
// bytes: those given, or those taken from the source that start where the
// text can show them. Every byte of the line shows as one byte or more,
// so an occurrence that starts past its first shown_len bytes shows not.
LineMarks spans_shown(const LineMarks& m, size_t shown_len) {
  if (!m.source) return m;
  thread_local std::vector<MatchSpan> taken;  // each printing thread's own
  taken.clear();
  m.source->spans_before(shown_len + 1, &taken);
  LineMarks shown = m;
  shown.spans = taken.data();
  shown.count = taken.size();
  shown.source = nullptr;
  return shown;
}

// Grows `w` to at least n bytes, at least doubling it when it grows.
void hold(std::vector<unsigned char>& w, size_t n) {
  if (w.size() < n) w.resize(std::max(n, 2 * w.size()));
}

constexpr size_t kTabbedLineMost = 4096;

size_t tab_of(int tab_size) { return tab_size > 0 ? static_cast<size_t>(tab_size) : 8; }

}  // namespace

ShownText shown_text_expanded(const PrintFormat& f, int tab_size, const unsigned char* text,
                              size_t len, std::vector<unsigned char>* scratch, size_t col) {
  const size_t limit = fit_limit(f);  // in columns
  // Expand tabs by columns, stopping once /f's cut is reached.
  std::vector<unsigned char>& w = *scratch;
  const size_t tab = tab_of(tab_size);
  size_t out = 0, i = 0;
  // Room for the text as it is (for /f, about what the cut leaves); more
  // as its tabs need it.
  hold(w, std::min(len, limit) + 64);
  // In ASCII every byte is a column: most source lines need no look at
  // their characters.
  const bool ascii = ascii_text(text, len);
  while (i < len && col < limit) {
    // The bytes up to the next tab, as many as fit before the cut.
    const void* t = std::memchr(text + i, '\t', len - i);
    size_t run = (t ? static_cast<size_t>(static_cast<const unsigned char*>(t) - text) : len) - i;
    size_t run_cols;
    size_t take;
    if (ascii)
      take = run_cols = std::min(run, limit - col);
    else
      take = fit_columns(text + i, run, limit - col, &run_cols, f.terminal_safe);
    hold(w, out + take + 64);
    std::memcpy(w.data() + out, text + i, take);
    col += run_cols;
    out += take;
    i += take;
    if (i >= len || col >= limit || take < run) break;
    size_t stop = std::min((col / tab + 1) * tab, limit);  // the tab at i
    hold(w, out + (stop - col) + 64);
    std::memset(w.data() + out, ' ', stop - col);
    out += stop - col;
    col = stop;
    ++i;
  }
  return ShownText{w.data(), out, col};
}

size_t number_columns(const PrintFormat& f, int64_t number) {
  if (!f.line_numbers) return 0;
  char prefix[32];
  return static_cast<size_t>(format_number(prefix, number, 6) - prefix) + 2;
}

bool print_header(const PrintFormat& f, const std::string& name, std::string* out) {
  if (!f.file_names) return false;
  out->append("\n**** ", 6);
  append_name(f, name, out);
  out->append(" ****\n", 6);
  return true;
}

void print_line_head(const PrintFormat& f, int64_t number, bool matched, std::string* out) {
  if (!f.line_numbers) return;
  if (number >= 0 && number < 1000000 && !(f.colored && matched)) [[likely]] {
    // Six columns, right-aligned: the digits written from the last one.
    char prefix[8] = {' ', ' ', ' ', ' ', ' ', ' ', ':', ' '};
    int at = 5;
    uint32_t v = static_cast<uint32_t>(number);
    do {
      prefix[at--] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v);
    out->append(prefix, sizeof prefix);
    return;
  }
  char prefix[32];
  char* end = format_number(prefix, number, 6);
  // Only a matching line's number is coloured, never a line shown after one.
  if (f.colored && matched) [[unlikely]] {
    append_sgr(kColorNumber, out);
    out->append(prefix, static_cast<size_t>(end - prefix));
    append_sgr(kColorEnd, out);
    out->append(": ", 2);
    return;
  }
  *end++ = ':';
  *end++ = ' ';
  out->append(prefix, static_cast<size_t>(end - prefix));
}

void print_line_body(const PrintFormat& f, int tab_size, const unsigned char* text,
                     const ShownText& shown, const LineMarks* marks, std::string* out) {
  if (f.colored && marks_occurrences(marks)) [[unlikely]]
    append_marked(f, text, shown.data, shown.len, spans_shown(*marks, shown.len), tab_of(tab_size),
                  out);
  else if (!f.terminal_safe) [[likely]]
    out->append(reinterpret_cast<const char*>(shown.data), shown.len);
  else
    append_shown(f, shown.data, shown.len, out);
  out->push_back('\n');
}

bool print_tabbed_ascii_line(const PrintFormat& f, int tab_size, int64_t number,
                             const unsigned char* text, size_t len, const LineMarks* marks,
                             bool with_head, std::string* out) {
  // A long line goes the general way, which takes room as it goes.
  if (len > kTabbedLineMost) return false;
  if (f.fit_width || f.terminal_safe || (f.colored && marks_occurrences(marks))) return false;
  if (!ascii_text(text, len)) return false;
  if (with_head) print_line_head(f, number, marks != nullptr, out);
  const size_t tab = tab_of(tab_size);
  out->reserve(out->size() + len * tab + 1);
  size_t col = 0, i = 0;
  while (i < len) {
    if (text[i] == '\t') {
      // Tabs in a row: to the stop of the first, a whole stop for each other.
      size_t tabs = 1;
      while (i + tabs < len && text[i + tabs] == '\t') ++tabs;
      const size_t n = tab - col % tab + (tabs - 1) * tab;
      out->append(n, ' ');
      col += n;
      i += tabs;
      continue;
    }
    const void* t = std::memchr(text + i, '\t', len - i);
    const size_t run = (t ? static_cast<size_t>(static_cast<const unsigned char*>(t) - text) : len) - i;
    out->append(reinterpret_cast<const char*>(text) + i, run);
    col += run;
    i += run;
  }
  out->push_back('\n');
  return true;
}

void print_line(const PrintFormat& f, int tab_size, int64_t number, const unsigned char* text,
                const ShownText& shown, const LineMarks* marks, std::string* out) {
  print_line_head(f, number, marks != nullptr, out);
  print_line_body(f, tab_size, text, shown, marks, out);
}

int64_t line_text_rows(const PrintFormat& f, int tab_size, const unsigned char* text, size_t len,
                       int width, size_t lead) {
  ScreenPlace at;
  lay_out_narrow(lead, width, &at);
  const size_t tab = tab_of(tab_size);
  size_t col = 0;  // the text's own column, which its tab stops follow
  for (size_t i = 0; i < len;) {
    const void* t = std::memchr(text + i, '\t', len - i);
    const size_t end = t ? static_cast<size_t>(static_cast<const unsigned char*>(t) - text) : len;
    lay_out(text + i, end - i, width, f.terminal_safe, &at);
    if (!t) break;
    col += text_columns(text + i, end - i, f.terminal_safe);
    const size_t stop = (col / tab + 1) * tab;
    lay_out_narrow(stop - col, width, &at);
    col = stop;
    i = end + 1;
  }
  return at.rows;
}

namespace {

// Whether byte `at` of the line starts a character however the bytes
// before it are read: it is no UTF-8 continuation byte, or no lead byte
// stands close enough before it to take it into a sequence.
bool starts_character(const unsigned char* text, size_t at) {
  if (text[at] < 0x80 || text[at] >= 0xC0) return true;
  for (size_t back = 1; back <= 3 && back <= at; ++back)
    if (text[at - back] >= 0xC0) return false;
  return true;
}

// The occurrences the pieces colour, and the next one to look at: those
// of marks->source are taken as the pieces reach them.
LineMarks piece_marks(const LinePieces& p) {
  if (!p.marks->source) return *p.marks;
  LineMarks m = *p.marks;
  m.spans = p.taken.data();
  m.count = p.taken.size();
  m.source = nullptr;
  return m;
}
void take_spans(LinePieces* p, size_t to) {
  if (p->marks->source) p->marks->source->spans_before(to, &p->taken);
}

// Where the piece that starts at p->at ends: about `piece` bytes on, at
// the start of a character and outside any occurrence coloured.
size_t piece_end(const PrintFormat& f, LinePieces* p, size_t piece) {
  const bool marked = f.colored && marks_occurrences(p->marks);
  if (p->len - p->at <= piece) {
    if (marked) take_spans(p, p->len);
    return p->len;
  }
  size_t to = p->at + std::max<size_t>(piece, 1);
  while (to < p->len) {
    if (!starts_character(p->text, to)) {
      ++to;
      continue;
    }
    if (!marked) break;
    // The occurrences the piece colours, as append_marked takes them: one
    // that goes on past `to` moves the end to its own.
    take_spans(p, to);
    const LineMarks m = piece_marks(*p);
    size_t raw_end = p->walk.raw_end, moved_to = to;
    for (size_t k = p->walk.next; k < m.count; ++k) {
      const MatchSpan& span = m.spans[k];
      if (span.start >= to) break;
      if (span.start < raw_end) continue;
      raw_end = span.start + span.len;
      if (raw_end > to) moved_to = raw_end;
    }
    if (moved_to == to) break;
    to = moved_to;
  }
  to = std::min(to, p->len);
  if (marked) take_spans(p, to);
  return to;
}

}  // namespace

bool print_line_piece(const PrintFormat& f, LinePieces* p, size_t piece,
                      std::vector<unsigned char>* scratch, std::string* out) {
  // The occurrences taken from a source and coloured before are let go.
  if (p->marks && p->marks->source && p->walk.next) {
    p->taken.erase(p->taken.begin(), p->taken.begin() + static_cast<ptrdiff_t>(p->walk.next));
    p->walk.next = 0;
  }
  const size_t to = piece_end(f, p, piece);
  const unsigned char* raw = p->text + p->at;
  const size_t n = to - p->at;
  ShownText shown{raw, n};
  const size_t col = p->col;
  if (p->expand_tabs) {
    if (n && std::memchr(raw, '\t', n)) {
      shown = shown_text_expanded(f, p->tab_size, raw, n, scratch, col);
      p->col = shown.columns;
    } else {
      p->col += text_columns(raw, n, f.terminal_safe);
    }
  }
  if (f.colored && marks_occurrences(p->marks))
    append_marked(f, p->text, p->at, to, shown.data, shown.len, piece_marks(*p),
                  p->expand_tabs ? tab_of(p->tab_size) : 1, col, &p->walk, out);
  else
    append_shown(f, shown.data, shown.len, out);
  p->at = to;
  if (to < p->len) return true;
  out->push_back('\n');
  return false;
}

void print_vimgrep_head(const PrintFormat& f, const std::string& path, int64_t number,
                        bool matched, std::string* out) {
  const char sep = matched ? ':' : '-';
  char num[32];
  char* end = format_number(num, number, 0);
  if (f.colored && matched) {
    append_name(f, path, out);
    out->push_back(':');
    append_sgr(kColorNumber, out);
    out->append(num, static_cast<size_t>(end - num));
    append_sgr(kColorEnd, out);
  } else {
    append_shown(f, path.data(), path.size(), out);
    out->push_back(sep);
    out->append(num, static_cast<size_t>(end - num));
  }
  out->push_back(sep);
}

void print_vimgrep_column(const LineMarks* marks, std::string* out) {
  if (!marks) return;
  char num[32];
  char* end = format_number(num, static_cast<int64_t>(marks->first) + 1, 0);
  *end++ = ':';
  out->append(num, static_cast<size_t>(end - num));
}

void print_vimgrep_body(const PrintFormat& f, const unsigned char* text, size_t len,
                        const LineMarks* marks, std::string* out) {
  print_vimgrep_column(marks, out);
  if (f.colored && marks_occurrences(marks))
    append_marked(f, text, text, len, spans_shown(*marks, len), 1, out);
  else
    append_shown(f, text, len, out);
  out->push_back('\n');
}

void print_vimgrep_line(const PrintFormat& f, const std::string& path, int64_t number,
                        const unsigned char* text, size_t len, const LineMarks* marks,
                        std::string* out) {
  print_vimgrep_head(f, path, number, marks != nullptr, out);
  print_vimgrep_body(f, text, len, marks, out);
}

void print_vimgrep_binary(const PrintFormat& f, const std::string& path, int64_t count,
                          std::string* out) {
  char tail[64];
  int n = snprintf(tail, sizeof tail, ":0:0:binary file matches (%lld)\n",
                   static_cast<long long>(count));
  append_name(f, path, out);
  out->append(tail, static_cast<size_t>(n));
}

void print_dump(const PrintFormat& f, const DumpRow* rows, int count, std::string* out) {
  for (int i = 0; i < count; ++i) {
    // The row holds only blanks and the bytes 32 to 127; on a terminal DEL
    // is printed as '.', in a file or pipe every byte stays as it is.
    append_shown(f, rows[i].text, rows[i].len, out);
    out->push_back('\n');
  }
}

void print_blank_lines(int count, std::string* out) {
  if (count > 0) out->append(static_cast<size_t>(count), '\n');
}

size_t print_found_line(const PrintFormat& f, const std::string& name, int64_t count,
                        std::string* out) {
  char text[32];
  int n = snprintf(text, sizeof text, ": found %lld\n", static_cast<long long>(count));
  out->push_back('\n');
  append_shown(f, name.data(), name.size(), out);
  out->append(text, static_cast<size_t>(n));
  return static_cast<size_t>(n);
}

void print_ending(const PrintFormat& f, const std::string& last_matched,
                  const std::string& current, std::string* out) {
  if (!last_matched.empty()) {
    out->append("\nFound pattern in ");
    append_shown(f, last_matched.data(), last_matched.size(), out);
  }
  if (current != last_matched) {
    out->append("\nTerminated when zelking \"");
    append_shown(f, current.data(), current.size(), out);
    out->append("\"\n");
  } else {
    out->push_back('\n');
  }
}

void print_summary(const RunTotals& t, std::string* out) {
  char line[128];
  int n = snprintf(line, sizeof line, "\nZelk %lld file(s), found %lld in %lld file(s)\n",
                   static_cast<long long>(t.files_searched),
                   static_cast<long long>(t.total_matches),
                   static_cast<long long>(t.files_with_matches));
  out->append(line, static_cast<size_t>(n));
}
