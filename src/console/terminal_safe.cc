// Terminal safety: ASCII controls and the C1 controls, whether encoded in
// UTF-8 or standing alone; every other well-formed UTF-8 sequence stays.
#include "console/terminal_safe.h"

namespace {

// The length of the well-formed UTF-8 sequence of two to four bytes that
// starts at data[i], or 0 when none does.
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
  if (len - i < n || data[i + 1] < lo || data[i + 1] > hi) return 0;
  for (size_t k = 2; k < n; ++k)
    if (data[i + k] < 0x80 || data[i + k] > 0xBF) return 0;
  return n;
}

}  // namespace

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
