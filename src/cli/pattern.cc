// Escape decoding and the splitting of a pattern into its alternatives.
#include "cli/pattern.h"

#include "base/char_class.h"

int hex_digit_value(unsigned char ch, uint16_t* value) {
  uint8_t cls = char_class[ch];
  if (!(cls & CC_HEX)) return 0;
  if (cls & CC_DIGIT) {
    *value = ch - '0';
  } else {
    *value = upper_byte(ch) - 'A' + 10;
  }
  return 1;
}

int octal_digit_value(unsigned char ch, uint16_t* value) {
  if (!(char_class[ch] & CC_OCTAL)) return 0;
  *value = ch - '0';
  return 1;
}

const char* decode_escape(const char* text, uint16_t* value) {
  unsigned char c = static_cast<unsigned char>(text[0]);
  if (c == '\0') {  // nothing to decode: consume nothing
    *value = 0;
    return text;
  }
  if (c != '\\') {
    *value = c;
    return text + 1;
  }
  unsigned char typed = static_cast<unsigned char>(text[1]);
  if (typed == '\0') {  // a backslash ending the text stands for itself
    *value = '\\';
    return text + 1;
  }
  // Escape letters are recognised in either case; the character itself is
  // kept as typed when it has no meaning.
  unsigned char e = (char_class[typed] & CC_UPPER) ? typed + 0x20 : typed;
  uint16_t digit = 0;
  switch (e) {
    case 'x': {
      const char* p = text + 2;
      uint16_t v = 0;
      for (int n = 0; n < 2 && hex_digit_value(static_cast<unsigned char>(*p), &digit); ++n, ++p) {
        v = v * 16 + digit;
      }
      *value = v;
      return p;
    }
    case 'n': *value = 10; return text + 2;
    case 'r': *value = 13; return text + 2;
    case 't': *value = 9; return text + 2;
    case 'b': *value = 32; return text + 2;
    case '\\': *value = '\\'; return text + 2;
    default: break;
  }
  if (octal_digit_value(e, &digit)) {
    const char* p = text + 1;
    uint16_t v = 0;
    for (int n = 0; n < 3 && octal_digit_value(static_cast<unsigned char>(*p), &digit); ++n, ++p) {
      v = v * 8 + digit;
    }
    *value = v;
    return p;
  }
  *value = typed;
  return text + 2;
}

int compile_pattern(const char* text, PatternSet& set) {
  set.pattern_overflow = false;
  int count = 0;  // alternatives finished so far, also those not stored
  int len = 0;    // bytes of the current alternative, also those not stored
  const char* p = text;
  for (;;) {
    char c = *p;
    if (c == '\0' || c == '|') {
      if (len > 0) {
        if (count < kMaxAlternatives) {
          set.pattern_len[count] = len < kMaxAlternativeLen ? len : kMaxAlternativeLen;
        }
        ++count;
        len = 0;
      }
      if (c == '\0') return count;
      ++p;
      continue;
    }
    uint16_t value = 0;
    p = decode_escape(p, &value);
    if (count < kMaxAlternatives && len < kMaxAlternativeLen) {
      set.pattern_text[count][len] = static_cast<unsigned char>(value & 0xFF);
    } else {
      // A 41st alternative, or a byte past the 80th: nothing of it is
      // stored, and the run is refused.
      set.pattern_overflow = true;
    }
    ++len;
  }
}
