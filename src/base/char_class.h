// The character classes of the 256 byte values and the upper-casing that
// /g and the switch parser use. Only ASCII letters, digits and '_' have a
// class; bytes 0x80-0xFF have none and never change case.
#pragma once

#include <cstddef>
#include <cstdint>

enum : uint8_t {
  CC_WORD = 0x01,
  CC_UPPER = 0x02,
  CC_LOWER = 0x04,
  CC_DIGIT = 0x08,
  CC_OCTAL = 0x10,
  CC_HEX = 0x20,
};

extern const uint8_t char_class[256];

inline bool is_word_char(unsigned char c) { return char_class[c] & CC_WORD; }
// The one case folding of the program: ASCII letters only.
inline unsigned char upper_byte(unsigned char c) {
  return (char_class[c] & CC_LOWER) ? c - 0x20 : c;
}
inline unsigned char lower_byte(unsigned char c) {
  return (char_class[c] & CC_UPPER) ? c + 0x20 : c;
}

// Upper-cases a NUL-terminated string in place.
void fold_upper(char* text);
// Upper-cases a counted run of bytes in place.
void fold_upper_bytes(unsigned char* data, size_t len);
// Copies `len` bytes from `src` to `dst` upper-cased (may be the same).
void fold_upper_copy(const unsigned char* src, unsigned char* dst, size_t len);
