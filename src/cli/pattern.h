// The pattern syntax: escapes for awkward bytes and '|' between
// alternatives. The /i, /e and /l switches use the same escapes.
#pragma once

#include <cstdint>

#include "base/state.h"

// Decodes one plain character or one escape sequence at `text` (a
// NUL-terminated string). Stores its value (0 to 511) and returns the
// position after the characters consumed. Never reads past the NUL.
const char* decode_escape(const char* text, uint16_t* value);

// Splits `text` into alternatives, decoding escapes, into the slots of
// `set`. Returns the number of alternatives found (also when they do not
// fit); when there are more than 40, or one is longer than 80 bytes, sets
// `set.pattern_overflow` and stores only what fits.
int compile_pattern(const char* text, PatternSet& set);

// 1 and *value set when ch is a digit of the base, else 0.
int hex_digit_value(unsigned char ch, uint16_t* value);
int octal_digit_value(unsigned char ch, uint16_t* value);
