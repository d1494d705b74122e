// The formats of what zelk shows. Appending to a string whose room is kept
// from write to write allocates nothing per line.
#include "console/printer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "console/terminal_safe.h"

namespace {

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

// Makes the bytes of `out` from `from` on safe for a terminal when the
// format asks for it.
void make_safe_from(const PrintFormat& f, std::string* out, size_t from) {
  if (!f.terminal_safe || out->size() == from) return;
  auto* p = reinterpret_cast<unsigned char*>(&(*out)[from]);
  make_terminal_safe(p, out->size() - from, p);
}

// Appends bytes from outside (a file name).
void append_shown(const PrintFormat& f, const std::string& text, std::string* out) {
  size_t at = out->size();
  out->append(text);
  make_safe_from(f, out, at);
}

}  // namespace

PrintFormat print_format(const Settings& s, bool terminal, int columns) {
  PrintFormat f;
  f.line_numbers = !s.no_line_numbers;
  f.file_names = !s.no_file_names;
  f.fit_width = s.fit_width;
  f.columns = columns;
  f.terminal_safe = terminal;
  return f;
}

size_t print_header(const PrintFormat& f, const std::string& name, std::string* out) {
  if (!f.file_names) return 0;
  size_t at = out->size();
  out->append("\n**** ", 6);
  append_shown(f, name, out);
  out->append(" ****\n", 6);
  return out->size() - at;
}

size_t print_line(const PrintFormat& f, int tab_size, int64_t number, const unsigned char* text,
                  size_t len, std::string* out) {
  const size_t start = out->size();
  if (f.line_numbers) {
    char prefix[32];
    char* end = format_number(prefix, number, 6);
    *end++ = ':';
    *end++ = ' ';
    out->append(prefix, static_cast<size_t>(end - prefix));
  }
  size_t limit = SIZE_MAX;
  if (f.fit_width) {
    int width = f.columns;
    limit = static_cast<size_t>(f.line_numbers ? width - 9 : width - 1);
  }
  const size_t at = out->size();
  const char* chars = reinterpret_cast<const char*>(text);
  if (len && std::memchr(text, '\t', len)) {
    // Tabs expanded, stopping early once /f's cut is reached.
    const size_t tab = tab_size > 0 ? static_cast<size_t>(tab_size) : 8;
    size_t col = 0, i = 0;
    while (i < len && col < limit) {
      // The bytes up to the next tab, as many as fit before the cut.
      const void* t = std::memchr(text + i, '\t', len - i);
      size_t run = (t ? static_cast<size_t>(static_cast<const unsigned char*>(t) - text) : len) - i;
      size_t take = std::min(run, limit - col);
      out->append(chars + i, take);
      col += take;
      i += take;
      if (i >= len || col >= limit) break;
      size_t stop = (col / tab + 1) * tab;  // the tab at i
      out->append(stop - col, ' ');
      col = stop;
      ++i;
    }
    if (col > limit) out->resize(at + limit);
  } else {
    out->append(chars, std::min(len, limit));
  }
  make_safe_from(f, out, at);
  out->push_back('\n');
  return out->size() - start;
}

size_t print_dump(const PrintFormat& f, const DumpRow* rows, int count, std::string* out) {
  const size_t start = out->size();
  for (int i = 0; i < count; ++i) {
    // The row holds only blanks and the bytes 32 to 127; on a terminal DEL
    // is printed as '.', in a file or pipe every byte stays as it is.
    size_t at = out->size();
    out->append(rows[i].text, rows[i].len);
    make_safe_from(f, out, at);
    out->push_back('\n');
  }
  return out->size() - start;
}

size_t print_blank_lines(int count, std::string* out) {
  if (count <= 0) return 0;
  out->append(static_cast<size_t>(count), '\n');
  return static_cast<size_t>(count);
}

size_t print_found_line(const PrintFormat& f, const std::string& name, int64_t count,
                        std::string* out) {
  const size_t start = out->size();
  char text[32];
  int n = snprintf(text, sizeof text, ": found %lld\n", static_cast<long long>(count));
  out->push_back('\n');
  append_shown(f, name, out);
  out->append(text, static_cast<size_t>(n));
  return out->size() - start;
}

size_t print_ending(const PrintFormat& f, const std::string& last_matched,
                    const std::string& current, std::string* out) {
  const size_t start = out->size();
  if (!last_matched.empty()) {
    out->append("\nFound pattern in ");
    append_shown(f, last_matched, out);
  }
  if (current != last_matched) {
    out->append("\nTerminated when zelking \"");
    append_shown(f, current, out);
    out->append("\"\n");
  } else {
    out->push_back('\n');
  }
  return out->size() - start;
}

size_t print_summary(const RunTotals& t, std::string* out) {
  char line[128];
  int n = snprintf(line, sizeof line, "\nZelk %lld file(s), found %lld in %lld file(s)\n",
                   static_cast<long long>(t.files_searched),
                   static_cast<long long>(t.total_matches),
                   static_cast<long long>(t.files_with_matches));
  out->append(line, static_cast<size_t>(n));
  return static_cast<size_t>(n);
}
