// Characters and their columns in UTF-8 text.
#include "console/columns.h"

#include <algorithm>
#include <cstring>

#include "console/width_table.h"

namespace {

// Whether the 8 bytes at p are all ASCII.
inline bool ascii8(const unsigned char* p) {
  uint64_t v;
  // memcpy takes the bytes at whatever alignment p has; the caller makes sure that eight are
  // there.
  std::memcpy(&v, p, 8);
  return (v & 0x8080808080808080ULL) == 0;
}

// Trusts its input: n is 2, 3 or 4 as utf8_sequence returned it, and nothing is checked again. C3
// A9 gives 3 << 6 | 0x29 = U+00E9.
uint32_t code_point(const unsigned char* s, size_t n) {
  if (n == 2) return (s[0] & 0x1Fu) << 6 | (s[1] & 0x3Fu);
  if (n == 3) return (s[0] & 0x0Fu) << 12 | (s[1] & 0x3Fu) << 6 | (s[2] & 0x3Fu);
  return (s[0] & 0x07u) << 18 | (s[1] & 0x3Fu) << 12 | (s[2] & 0x3Fu) << 6 | (s[3] & 0x3Fu);
}

}  // namespace

size_t utf8_sequence(const unsigned char* data, size_t i, size_t len) {
  const unsigned char c = data[i];
  size_t n;
  unsigned char lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
  // C0 and C1 could only begin overlong forms of ASCII, and 80 to BF only continue a character, so
  // they all end in the 0 below.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;  // no overlong forms
    if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  // The length is tested first, so a sequence cut off by the end of the text is refused before any
  // byte past it is read.
  if (len - i < n || data[i + 1] < lo || data[i + 1] > hi) return 0;
  for (size_t k = 2; k < n; ++k)
    if (data[i + k] < 0x80 || data[i + k] > 0xBF) return 0;
  return n;
}

int table_columns(uint32_t cp) {
  const WidthRange* end = kWidthRanges + kWidthRangeCount;
  // upper_bound finds the first range that starts after cp, so only the one before it can hold cp.
  // This needs the table sorted by first, without overlaps; a code point in a gap gets 1.
  const WidthRange* r = std::upper_bound(
      kWidthRanges, end, cp, [](uint32_t c, const WidthRange& w) { return c < w.first; });
  if (r == kWidthRanges) return 1;
  --r;
  return cp <= r->last ? r->columns : 1;
}

int code_point_columns(uint32_t cp) {
  int w = locale_columns(cp);
  if (w == -2) return table_columns(cp);
  // wcwidth's -1 becomes 1 here, so callers may convert the result to size_t.
  return w == 0 || w == 2 ? w : 1;
}

int char_columns(const unsigned char* data, size_t len, size_t* bytes, bool terminal) {
  if (data[0] < 0x80) {
    *bytes = 1;
    return 1;
  }
  size_t n = utf8_sequence(data, 0, len);
  // Only one byte is taken, so the next is looked at afresh: E2 41 is a column for the stray E2,
  // then an ordinary 'A'. As *bytes is never 0, the loops over text always advance.
  if (n == 0) {
    *bytes = 1;
    return 1;
  }
  *bytes = n;
  // A C1 control: both its bytes are shown as '.' on a terminal.
  if (n == 2 && utf8_c1_control(data)) return terminal ? 2 : 1;
  return code_point_columns(code_point(data, n));
}

bool ascii_text(const unsigned char* data, size_t len) {
  uint64_t high = 0;
  size_t i = 0;
  for (; i + 8 <= len; i += 8) {
    uint64_t v;
    std::memcpy(&v, data + i, 8);
    high |= v;
  }
  // The last bytes land in the lowest byte of `high`, which the mask covers too.
  for (; i < len; ++i) high |= data[i];
  return (high & 0x8080808080808080ULL) == 0;
}

size_t text_columns(const unsigned char* data, size_t len, bool terminal) {
  size_t cols = 0, i = 0;
  while (i < len) {
    if (i + 8 <= len && ascii8(data + i)) {
      i += 8;
      cols += 8;
      continue;
    }
    size_t n;
    cols += static_cast<size_t>(char_columns(data + i, len - i, &n, terminal));
    i += n;
  }
  return cols;
}

size_t fit_columns(const unsigned char* data, size_t len, size_t limit, size_t* columns,
                   bool terminal) {
  size_t cols = 0, i = 0;
  while (i < len) {
    // cols never exceeds limit, so the subtraction cannot wrap. With limit 10 and 12 ASCII bytes,
    // one block of 8 is taken, then two single characters.
    if (i + 8 <= len && limit - cols >= 8 && ascii8(data + i)) {
      i += 8;
      cols += 8;
      continue;
    }
    size_t n;
    size_t w = static_cast<size_t>(char_columns(data + i, len - i, &n, terminal));
    // A zero-width character always goes with the one before it.
    if (cols + w > limit) break;
    cols += w;
    i += n;
  }
  *columns = cols;
  return i;
}

void lay_out_narrow(size_t n, int width, ScreenPlace* at) {
  if (n == 0) return;
  const int64_t w = width < 1 ? 1 : width;
  // The column can lie past the width: a wide character on a one-column screen leaves it at 2.
  const int64_t room = std::max<int64_t>(0, w - at->column);
  const int64_t cols = static_cast<int64_t>(n);
  if (cols <= room) {
    at->column += cols;
    return;
  }
  const int64_t rest = cols - room;  // on the rows after this one
  at->rows += (rest + w - 1) / w;
  // A row filled exactly leaves the column at the width, not at 0. At width 80 and column 78, 5
  // more columns leave rest 3: one more row, column 3; a rest of 80 gives one row, column 80.
  at->column = (rest - 1) % w + 1;
}

void lay_out(const unsigned char* data, size_t len, int width, bool terminal, ScreenPlace* at) {
  const int64_t w = width < 1 ? 1 : width;
  size_t i = 0;
  while (i < len) {
    // A run of ASCII at a time: most text is nothing else.
    size_t j = i;
    while (j + 8 <= len && ascii8(data + j)) j += 8;
    while (j < len && data[j] < 0x80) ++j;
    if (j > i) {
      lay_out_narrow(j - i, width, at);
      i = j;
      if (i == len) break;
    }
    size_t n;
    const int cw = char_columns(data + i, len - i, &n, terminal);
    i += n;
    // Skipped before the wrap test, which would otherwise give a combining mark a new row where
    // the column is already past the width.
    if (cw == 0) continue;
    // At width 80 and column 79, a wide character moves to the next row and ends at column 2.
    // Without the test for column 0, one wider than the whole screen would leave an empty row
    // before it.
    if (at->column > 0 && at->column + cw > w) {
      at->rows += 1;
      at->column = 0;
    }
    at->column += cw;
  }
}

int64_t text_rows(const unsigned char* data, size_t len, int width, bool terminal, size_t lead,
                  size_t tail) {
  // One place is carried through all three parts, since the lead shifts where the text wraps;
  // adding up separate row counts would be wrong.
  ScreenPlace at;
  lay_out_narrow(lead, width, &at);
  lay_out(data, len, width, terminal, &at);
  lay_out_narrow(tail, width, &at);
  return at.rows;
}
