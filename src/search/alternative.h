// Whether an alternative of the pattern stands at a position: the one
// comparison every scan and block search makes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/char_class.h"
#include "base/state.h"

// The one comparison of an alternative with the bytes at a position:
// whether alternative `i` of `set` stands in full at buf[q], within
// [q, to). Under `fold` the bytes are upper-cased first (the alternatives
// are upper-case already).
inline bool alternative_at(const PatternSet& set, int i, const unsigned char* buf, size_t q,
                           size_t to, bool fold) {
  const size_t n = static_cast<size_t>(set.pattern_len[i]);
  if (n == 0 || q + n > to) return false;
  const unsigned char* alt = set.pattern_text[i];
  if (!fold) {
    if (n >= 4) {
      // Most positions a block search lets through differ in their first
      // bytes. Loads of four bytes, with the builtin: the checked memcpy
      // of a hardened build (_FORTIFY_SOURCE) would change how the scans
      // around this are inlined, and made the scan for "struct" over
      // bench/work/big.h on one CPU 1.06x the time.
      uint32_t a, b;
      __builtin_memcpy(&a, buf + q, 4);
      __builtin_memcpy(&b, alt, 4);
      if (a != b) return false;
    }
    return std::memcmp(buf + q, alt, n) == 0;
  }
  for (size_t k = 0; k < n; ++k)
    if (upper_byte(buf[q + k]) != alt[k]) return false;
  return true;
}
