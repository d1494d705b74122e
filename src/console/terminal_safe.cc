// Terminal safety: ASCII controls and the C1 controls, whether encoded in
// UTF-8 or standing alone; every other well-formed UTF-8 sequence stays.
#include "console/terminal_safe.h"

#include "console/columns.h"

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
    } else if (n == 2 && utf8_c1_control(data + i)) {
      // U+0080-U+009F: the C1 controls, which terminals act on.
      out[i] = '.';
      out[i + 1] = '.';
      i += 2;
    } else {
      for (size_t k = 0; k < n; ++k, ++i) out[i] = data[i];
    }
  }
}
