/*
 * Checks the byte class table and the upper-case folding functions. expected_class rebuilds the
 * flags of a byte from character ranges, and the first test compares that with the table for all
 * 256 values. A second test pins literal flag values, so a change to the CC_ constants themselves
 * shows up too. The folding tests cover the NUL-terminated form, the counted in-place form and the
 * counted copying form.
 */
#include "base/char_class.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The class every byte should have, worked out from its meaning.
uint8_t expected_class(int b) {
  uint8_t v = 0;
  bool upper = b >= 'A' && b <= 'Z';
  bool lower = b >= 'a' && b <= 'z';
  bool digit = b >= '0' && b <= '9';
  // The flags add up: 'F' gets word, upper and hex, which the sample table below writes as 0x23.
  if (upper || lower || digit || b == '_') v |= CC_WORD;
  if (upper) v |= CC_UPPER;
  if (lower) v |= CC_LOWER;
  if (digit) v |= CC_DIGIT;
  if (b >= '0' && b <= '7') v |= CC_OCTAL;
  if (digit || (b >= 'A' && b <= 'F') || (b >= 'a' && b <= 'f')) v |= CC_HEX;
  return v;
}

TEST(CharClassTest, EveryByteHasItsClass) {
  for (int b = 0; b < 256; ++b) EXPECT_EQ(expected_class(b), char_class[b]) << "byte " << b;
}

TEST(CharClassTest, SampleEntries) {
  struct Case {
    unsigned char byte;
    uint8_t classes;
  };
  const Case cases[] = {
      {'0', 0x39},
      {'7', 0x39},
      {'8', 0x29},  // word, digit, hex; not octal
      {'F', 0x23},
      {'G', 0x03},
      {'a', 0x25},
      {'g', 0x05},  // lower-case word char, not hex
      {'_', 0x01},
      {'@', 0x00},
      {'`', 0x00},
      {0xE9, 0x00},
      {0xFF, 0x00},
  };
  for (const Case& c : cases) EXPECT_EQ(c.classes, char_class[c.byte]) << "byte " << int{c.byte};
}

TEST(CharClassTest, FoldUpper) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"abc_XYZ 09", "ABC_XYZ 09"},
      {"", ""},
      {"{}[]`@~", "{}[]`@~"},
      {"\xe4\xf6\xfc\xe9z", "\xe4\xf6\xfc\xe9Z"},  // bytes above 0x7F never change
      {"/i0Class", "/I0CLASS"},
  };
  for (const Case& c : cases) {
    std::string s = c.in;
    // The fold works in place, so it runs on a copy and c.in stays usable in the failure message.
    fold_upper(s.data());
    EXPECT_EQ(c.out, s) << c.in;
  }
}

TEST(CharClassTest, FoldUpperCountedRunsGoPastNul) {
  unsigned char data[] = {'a', 0, 'b', 0xE1, 'z', '_'};
  // The count is 6, so the fold has to pass the NUL at index 1 and still turn 'b' and 'z' into
  // capitals.
  fold_upper_bytes(data, sizeof data);
  const unsigned char want[] = {'A', 0, 'B', 0xE1, 'Z', '_'};
  EXPECT_EQ(0, memcmp(want, data, sizeof data));

  unsigned char copy[6] = {};
  const unsigned char src[] = {'m', 'a', 'i', 'n', '(', 0xC4};
  fold_upper_copy(src, copy, sizeof src);
  const unsigned char want_copy[] = {'M', 'A', 'I', 'N', '(', 0xC4};
  EXPECT_EQ(0, memcmp(want_copy, copy, sizeof copy));
  // The copying form must leave its source as it was.
  EXPECT_EQ('m', src[0]);
}

}  // namespace
