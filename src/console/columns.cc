// Characters and their columns in UTF-8 text.
#include "console/columns.h"

#include <cstring>

namespace {

// Whether the 8 bytes at p are all ASCII.
inline bool ascii8(const unsigned char* p) {
  // Copying through memcpy allows p at any alignment. The mask tests the top bit of each byte, so
  // byte order does not matter.
  uint64_t v;
  std::memcpy(&v, p, 8);
  return (v & 0x8080808080808080ULL) == 0;
}

// Needs a sequence utf8_sequence has accepted, with its length n of 2 to 4; nothing is checked
// here. E4 B8 AD gives 0x4000 + 0xE00 + 0x2D = U+4E2D.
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
  // The length test comes first, so a sequence cut off by the end of the data returns 0 before
  // data[i + 1] is read.
  if (len - i < n || data[i + 1] < lo || data[i + 1] > hi) return 0;
  for (size_t k = 2; k < n; ++k)
    if (data[i + k] < 0x80 || data[i + k] > 0xBF) return 0;
  return n;
}

bool wide_code_point(uint32_t cp) {
  static const uint32_t kWide[][2] = {
      {0x1100, 0x115F},   {0x2E80, 0xA4CF},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},
      {0xFE30, 0xFE4F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F},
      {0x1F900, 0x1F9FF}, {0x20000, 0x3FFFD},
  };
  // Relies on 0x1100 being the lowest start in the table; a lower range added there needs this
  // bound lowered too.
  if (cp < 0x1100) return false;
  for (const auto& r : kWide)
    if (cp >= r[0] && cp <= r[1]) return true;
  return false;
}

// Needs len of at least 1. A byte that starts no valid sequence counts as one byte and one column,
// so the loops below always advance.
int char_columns(const unsigned char* data, size_t len, size_t* bytes, bool terminal) {
  if (data[0] < 0x80) {
    *bytes = 1;
    return 1;
  }
  size_t n = utf8_sequence(data, 0, len);
  if (n == 0) {
    *bytes = 1;
    return 1;
  }
  *bytes = n;
  // A C1 control: both its bytes are shown as '.' on a terminal.
  if (n == 2) return terminal && utf8_c1_control(data) ? 2 : 1;
  return n >= 3 && wide_code_point(code_point(data, n)) ? 2 : 1;
}

bool ascii_text(const unsigned char* data, size_t len) {
  uint64_t high = 0;
  size_t i = 0;
  for (; i + 8 <= len; i += 8) {
    uint64_t v;
    std::memcpy(&v, data + i, 8);
    high |= v;
  }
  // The last bytes, fewer than 8, land in the lowest byte of high, which the mask also covers.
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

// Returns the bytes that fit, never splitting a character. With limit 3, two wide three-byte
// characters give 3 bytes and 2 columns, since the second would reach column 4.
size_t fit_columns(const unsigned char* data, size_t len, size_t limit, size_t* columns,
                   bool terminal) {
  size_t cols = 0, i = 0;
  while (i < len && cols < limit) {
    // The loop keeps cols below limit, so the subtraction cannot wrap; with under 8 columns left,
    // characters are taken singly.
    if (i + 8 <= len && limit - cols >= 8 && ascii8(data + i)) {
      i += 8;
      cols += 8;
      continue;
    }
    size_t n;
    size_t w = static_cast<size_t>(char_columns(data + i, len - i, &n, terminal));
    if (cols + w > limit) break;
    cols += w;
    i += n;
  }
  *columns = cols;
  return i;
}
