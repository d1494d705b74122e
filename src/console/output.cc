// Standard output and the formats of matching text.
#include "console/output.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "console/columns.h"
#include "console/console.h"
#include "console/messages.h"
#include "console/pager.h"
#include "console/status.h"

namespace {

// Redirected output is written in pieces of this size.
constexpr size_t kOutChunk = 32 * 1024;

// Colours as SGR sequences, those of GNU grep by default: a match bold
// red, a file name magenta, a line number green.
constexpr char kColorMatch[] = "\x1b[01;31m";
constexpr char kColorName[] = "\x1b[35m";
constexpr char kColorNumber[] = "\x1b[32m";
constexpr char kColorEnd[] = "\x1b[m";

template <size_t N>
void out_sgr(Zelk& z, const char (&sgr)[N]) {
  out_bytes(z, sgr, N - 1);
}

// A name (a header's, a --vimgrep line's) in its colour when the run
// colours.
void out_name(Zelk& z, const std::string& name) {
  if (z.settings.colored) out_sgr(z, kColorName);
  out_shown(z, name.data(), name.size());
  if (z.settings.colored) out_sgr(z, kColorEnd);
}

// Where raw offset `to` of `text` lands in the expanded text, going on from
// raw offset `from` at byte `pos` and column `col` of it: a tab goes on to
// its stop by columns, every other character keeps its bytes.
void expanded_position(const unsigned char* text, size_t from, size_t to, size_t tab,
                       size_t* pos, size_t* col) {
  for (size_t i = from; i < to;) {
    if (text[i] == '\t') {
      size_t stop = (*col / tab + 1) * tab;
      *pos += stop - *col;
      *col = stop;
      ++i;
      continue;
    }
    size_t n;
    int w = char_columns(text + i, to - i, &n);
    *pos += n;
    *col += static_cast<size_t>(w);
    i += n;
  }
}

// Writes the `shown_len` bytes of `shown` (the line `text` with its tabs
// expanded and cut) with each occurrence of `m` in the match colour. On a
// terminal the whole text is made safe first, then coloured: no sequence
// of it is ever split by a colour.
void out_marked(Zelk& z, const unsigned char* text, const unsigned char* shown, size_t shown_len,
                const LineMarks& m, size_t tab) {
  if (z.out.is_terminal) {
    static std::vector<unsigned char> safe;  // the showing thread's only
    if (safe.size() < shown_len) safe.resize(shown_len);
    make_terminal_safe(shown, shown_len, safe.data());
    shown = safe.data();
  }
  const char* bytes = reinterpret_cast<const char*>(shown);
  size_t raw = 0, pos = 0, col = 0, done = 0;
  for (size_t k = 0; k < m.count && done < shown_len; ++k) {
    const size_t start = m.spans[k].start, end = start + m.spans[k].len;
    if (start < raw) continue;
    expanded_position(text, raw, start, tab, &pos, &col);
    size_t from = std::min(pos, shown_len);
    expanded_position(text, start, end, tab, &pos, &col);
    size_t to = std::min(pos, shown_len);
    raw = end;
    if (to <= from) continue;
    out_bytes(z, bytes + done, from - done);
    out_sgr(z, kColorMatch);
    out_bytes(z, bytes + from, to - from);
    out_sgr(z, kColorEnd);
    done = to;
  }
  out_bytes(z, bytes + done, shown_len - done);
}

void append_safe(Zelk& z, const unsigned char* data, size_t len) {
  std::string& b = z.out.buf;
  size_t at = b.size();
  b.resize(at + len);
  make_terminal_safe(data, len, reinterpret_cast<unsigned char*>(&b[at]));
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

// The line end of a shown line: the most frequent write of all.
inline void out_newline(Zelk& z) {
  if (z.out.failed) return;
  z.out.buf.push_back('\n');
  if (z.out.buf.size() >= kOutChunk) out_flush(z);
}

// A matching line in colour: its number (the digits from `prefix` to
// `end`, none under /nl), then its text (`shown`, from `text` with tabs
// expanded and cut) with each occurrence coloured. Apart from the plain
// line's path, which stays as short as it was.
[[gnu::noinline]] void write_colored_line(Zelk& z, const char* prefix, const char* end,
                                          const unsigned char* text, const unsigned char* shown,
                                          size_t shown_len, const LineMarks& marks) {
  if (!z.settings.no_line_numbers) {
    out_sgr(z, kColorNumber);
    out_bytes(z, prefix, static_cast<size_t>(end - prefix));
    out_sgr(z, kColorEnd);
    out_bytes(z, ": ", 2);
  }
  if (marks.count)
    out_marked(z, text, shown, shown_len, marks,
               z.file.tab_size > 0 ? static_cast<size_t>(z.file.tab_size) : 8);
  else
    out_shown(z, reinterpret_cast<const char*>(shown), shown_len);
}

}  // namespace

void out_bytes(Zelk& z, const char* data, size_t len) {
  if (z.out.failed) return;
  z.out.buf.append(data, len);
  if (z.out.buf.size() >= kOutChunk) out_flush(z);
}

void out_text(Zelk& z, const char* text) { out_bytes(z, text, std::strlen(text)); }

void out_shown(Zelk& z, const char* data, size_t len) {
  if (z.out.failed) return;
  if (z.out.is_terminal)
    append_safe(z, reinterpret_cast<const unsigned char*>(data), len);
  else
    z.out.buf.append(data, len);
  if (z.out.buf.size() >= kOutChunk) out_flush(z);
}

void out_end_write(Zelk& z) {
  if (z.out.is_terminal) {
    out_flush(z);
    note_shown(z);
  }
}

void out_flush(Zelk& z) {
  std::string& b = z.out.buf;
  size_t done = 0;
  while (!z.out.failed && done < b.size()) {
    ssize_t n = write(z.out.fd, b.data() + done, b.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      out_failed(z, n < 0 ? errno : EIO);
      break;
    }
    done += static_cast<size_t>(n);
  }
  b.clear();
}

void out_failed(Zelk& z, int err) {
  if (z.out.failed) return;
  // Nothing more is written, and the run stops as after Esc.
  z.out.failed = true;
  z.out.error = err;
  z.flags.abort_requested = true;
  if (err == EPIPE) return;  // the reader went away: nothing to say
  clear_status(z);
  std::string text = "write error: ";
  text += strerror(err);
  message_text(text.c_str());
}

void make_terminal_safe(const unsigned char* data, size_t len, unsigned char* out) {
  for (size_t i = 0; i < len;) {
    const unsigned char c = data[i];
    if (c < 0x80) {
      out[i++] = ((c < 0x20 && c != '\t') || c == 0x7F) ? '.' : c;
      continue;
    }
    const size_t n = utf8_sequence(data, i, len);
    if (n == 0) {
      // A byte of no sequence: 0x80-0x9F is a control to an 8-bit terminal.
      out[i] = c <= 0x9F ? '.' : c;
      ++i;
    } else if (c == 0xC2 && data[i + 1] <= 0x9F) {
      // U+0080-U+009F: the C1 controls, which terminals act on.
      out[i] = '.';
      out[i + 1] = '.';
      i += 2;
    } else {
      for (size_t k = 0; k < n; ++k, ++i) out[i] = data[i];
    }
  }
}

bool show_line(Zelk& z, int64_t number, const unsigned char* text, size_t len,
               bool last_owed, const LineMarks* marks) {
  const unsigned char* shown = text;
  size_t shown_len = len;
  const Settings& s = z.settings;
  size_t limit = SIZE_MAX;  // in columns
  if (s.fit_width) {
    // Fitted to the window when it is the output; 80 columns otherwise, so
    // that redirected output never depends on the window.
    int width = z.out.is_terminal && z.console ? std::max(10, z.console->con_columns()) : 80;
    limit = static_cast<size_t>(s.no_line_numbers ? width - 1 : width - 9);
  }
  // The columns of the text shown, known once it is expanded or cut; only
  // the pager needs them otherwise.
  size_t cols = SIZE_MAX;
  if (len && std::memchr(text, '\t', len)) {
    // Expand tabs by columns, stopping once /f's cut is reached.
    std::vector<unsigned char>& w = z.out.expand_buf;
    size_t tab = z.file.tab_size > 0 ? static_cast<size_t>(z.file.tab_size) : 8;
    size_t col = 0, out = 0, i = 0;
    if (w.size() < len + 64) w.resize(len + 64);
    while (i < len && col < limit) {
      // The bytes up to the next tab, as many as fit before the cut.
      const void* t = std::memchr(text + i, '\t', len - i);
      size_t run = (t ? static_cast<size_t>(static_cast<const unsigned char*>(t) - text) : len) - i;
      size_t run_cols;
      size_t take = fit_columns(text + i, run, limit - col, &run_cols);
      if (w.size() < out + take) w.resize(out + take + len + 64);
      std::memcpy(w.data() + out, text + i, take);
      col += run_cols;
      out += take;
      i += take;
      if (i >= len || col >= limit || take < run) break;
      size_t stop = std::min((col / tab + 1) * tab, limit);  // the tab at i
      if (w.size() < out + (stop - col) + 1) w.resize(out + (stop - col) + len + 64);
      std::memset(w.data() + out, ' ', stop - col);
      out += stop - col;
      col = stop;
      ++i;
    }
    shown = w.data();
    shown_len = out;
    cols = col;
  } else if (len > limit) {
    // A character never takes more columns than bytes: only a text of
    // more bytes than the limit may need the cut.
    shown_len = fit_columns(text, len, limit, &cols);
  }

  size_t prefix_cols = s.no_line_numbers ? 0 : 8;  // "%6d: " for numbers of up to six digits
  char prefix[32];
  char* end = prefix;
  if (!s.no_line_numbers) {
    end = format_number(prefix, number, 6);
    prefix_cols = static_cast<size_t>(end - prefix) + 2;
  }
  if (z.screen.pause_pages) {
    if (cols == SIZE_MAX) cols = text_columns(shown, shown_len);
    if (!make_room(z, rows_on_screen(z, static_cast<int64_t>(prefix_cols + cols)))) return false;
  }
  // Only a matching line is coloured, never a line shown after one.
  if (s.colored && marks != nullptr) [[unlikely]] {
    write_colored_line(z, prefix, end, text, shown, shown_len, *marks);
  } else {
    if (!s.no_line_numbers) {
      *end++ = ':';
      *end++ = ' ';
      out_bytes(z, prefix, static_cast<size_t>(end - prefix));
    }
    out_shown(z, reinterpret_cast<const char*>(shown), shown_len);
  }
  out_newline(z);
  out_end_write(z);
  if (z.screen.pause_pages) count_screen_lines(z, static_cast<int64_t>(prefix_cols + cols));
  check_pause(z, last_owed);
  return true;
}

int64_t rows_on_screen(const Zelk& z, int64_t columns) {
  return rows_for(columns, z.console ? z.console->con_columns() : 80);
}

void count_screen_lines(Zelk& z, int64_t columns) {
  if (!z.screen.pause_pages) return;
  z.screen.screen_lines += rows_on_screen(z, columns);
}

bool announce_file(Zelk& z, const std::string& name) {
  if (z.settings.quiet) {
    z.file.last_matched_file = name;
    z.totals.files_with_matches += 1;
    return true;
  }
  if (!z.flags.output_redirected) clear_status(z);
  if (!z.settings.no_file_names && !z.settings.vimgrep) {
    // The empty row and the name's row (or rows, for a long name).
    const int64_t rows =
        1 + rows_on_screen(z, static_cast<int64_t>(
                                  10 + text_columns(reinterpret_cast<const unsigned char*>(name.data()),
                                                    name.size())));
    if (z.screen.pause_pages && !make_room(z, rows)) return false;
    out_bytes(z, "\n**** ", 6);
    out_name(z, name);
    out_bytes(z, " ****\n", 6);
    out_end_write(z);
    z.screen.screen_lines += z.screen.pause_pages ? rows : 2;
  }
  z.file.last_matched_file = name;
  z.totals.files_with_matches += 1;
  return true;
}

void show_vimgrep_line(Zelk& z, const std::string& path, int64_t number,
                       const unsigned char* text, size_t len, const LineMarks* marks) {
  const bool colored = z.settings.colored && marks != nullptr;
  const char sep = marks ? ':' : '-';
  char num[32];
  char* end = format_number(num, number, 0);
  if (colored) {
    out_name(z, path);
    out_bytes(z, ":", 1);
    out_sgr(z, kColorNumber);
    out_bytes(z, num, static_cast<size_t>(end - num));
    out_sgr(z, kColorEnd);
  } else {
    out_shown(z, path.data(), path.size());
    out_bytes(z, &sep, 1);
    out_bytes(z, num, static_cast<size_t>(end - num));
  }
  out_bytes(z, &sep, 1);
  if (marks) {
    end = format_number(num, static_cast<int64_t>(marks->first) + 1, 0);
    *end++ = ':';
    out_bytes(z, num, static_cast<size_t>(end - num));
  }
  if (colored && marks->count)
    out_marked(z, text, text, len, *marks, 1);
  else
    out_shown(z, reinterpret_cast<const char*>(text), len);
  out_bytes(z, "\n", 1);
  out_end_write(z);
}

void show_vimgrep_binary(Zelk& z, const std::string& path, int64_t count) {
  char tail[64];
  int n = snprintf(tail, sizeof tail, ":0:0:binary file matches (%lld)\n",
                   static_cast<long long>(count));
  out_name(z, path);
  out_bytes(z, tail, static_cast<size_t>(n));
  out_end_write(z);
}
