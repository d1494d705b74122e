// The decoding of keyboard bytes; no terminal is touched here.
#include "console/key_decoder.h"

#include "console/console.h"

DecodedKey decode_key(const unsigned char* in, size_t len, bool complete) {
  if (len == 0) return {kKeyNone, 0};
  const unsigned char b = in[0];
  if (b == 127 || b == 8) return {kKeyBackspace, 1};
  if (b == 0) return {kKeyCtrlAt, 1};  // a key, not "no key"
  if (b != 27) return {b, 1};
  if (len == 1) return complete ? DecodedKey{kKeyEsc, 1} : DecodedKey{kKeyNone, 0};
  const unsigned char second = in[1];
  if (second == 27) return {kKeyEsc, 1};  // Esc twice: the second is its own key
  if (second == 'O') {
    if (len == 2) return complete ? DecodedKey{kKeySequence | 'O', 2} : DecodedKey{kKeyNone, 0};
    return {kKeySequence | in[2], 3};
  }
  if (second != '[') return {kKeyAlt | second, 2};  // Alt and a key
  // Parameters and intermediates (0x20-0x3F), up to the final byte
  // (0x40-0x7E).
  for (size_t i = 2;; ++i) {
    if (i == len) return complete ? DecodedKey{kKeySequence | '[', len} : DecodedKey{kKeyNone, 0};
    const unsigned char c = in[i];
    // "ESC [ row ; col R" is the terminal telling where its cursor is (an
    // answer that came late), not a key.
    if (c == 'R') return {kKeyNone, i + 1};
    if (c >= 0x40 && c <= 0x7E) return {kKeySequence | c, i + 1};
    if (c < 0x20 || c > 0x3F) return {kKeySequence | '[', i + 1};  // not a sequence after all
  }
}
