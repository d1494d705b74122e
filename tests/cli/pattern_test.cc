/*
 * Checks how pattern text becomes a PatternSet. The escape tests decode one character at a time
 * and check both its value and where decoding stopped. The compile tests split whole patterns at
 * unescaped bars and compare the resulting slots byte for byte. Later tests reach and pass the
 * limits of 40 alternatives and 80 bytes each, where compile_pattern still returns a count, sets
 * pattern_overflow and has to keep its writes inside the slots.
 */
#include "cli/pattern.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The count from compile_pattern can exceed the number of slots, 45 against 40 in a test below, so
// the loop is bounded by kMaxAlternatives too. Strings are built from pattern_len because an
// alternative may contain NUL bytes.
std::vector<std::string> alternatives(const PatternSet& set, int count) {
  std::vector<std::string> out;
  for (int i = 0; i < count && i < kMaxAlternatives; ++i) {
    out.emplace_back(reinterpret_cast<const char*>(set.pattern_text[i]), set.pattern_len[i]);
  }
  return out;
}

std::vector<std::string> compile(const std::string& text, int* overflow = nullptr) {
  PatternSet set;
  int n = compile_pattern(text.c_str(), set);
  if (overflow) *overflow = set.pattern_overflow;
  return alternatives(set, n);
}

// Hex takes at most two digits, so "\x414" stops after "\x41", and "\xg" gives 0 with two
// characters consumed. Octal takes at most three and stops at an "8": "\17" is 1*8+7 = 15. "\777"
// reaches 511, more than a byte holds, which is why the value is 16 bits wide.
TEST(PatternTest, DecodeEscape) {
  struct Case {
    const char* text;
    int value;
    int consumed;
  } cases[] = {
      {"a", 'a', 1},
      {"|", '|', 1},
      {"\xe9", 0xE9, 1},
      {"\\n", 10, 2},     {"\\N", 10, 2},  {"\\r", 13, 2},   {"\\R", 13, 2},
      {"\\t", 9, 2},      {"\\T", 9, 2},   {"\\b", 32, 2},   {"\\B", 32, 2},
      {"\\\\", '\\', 2},  {"\\-", '-', 2}, {"\\q", 'q', 2},  {"\\Q", 'Q', 2},
      {"\\8", '8', 2},    {"\\|", '|', 2}, {"\\\"", '"', 2}, {"\\\xe9", 0xE9, 2},
      {"\\x41", 'A', 4},  {"\\X41", 'A', 4},
      {"\\x4g", 4, 3},    {"\\xg", 0, 2},  {"\\x414", 'A', 4}, {"\\xfF", 255, 4},
      {"\\x", 0, 2},  // digits missing at the end of the text
      {"\\101", 'A', 4},  {"\\1014", 'A', 4}, {"\\0", 0, 2}, {"\\08", 0, 2},
      {"\\777", 511, 4},  {"\\400", 256, 4},  {"\\17", 15, 3},
      {"\\", '\\', 1},  // a trailing backslash stands for itself
  };
  for (const Case& c : cases) {
    // No row expects 0xFFFF, so a call that stores nothing fails.
    uint16_t value = 0xFFFF;
    const char* end = decode_escape(c.text, &value);
    EXPECT_EQ(c.value, value) << c.text;
    EXPECT_EQ(c.consumed, end - c.text) << c.text;
  }
}

TEST(PatternTest, DecodeEscapeNeverPassesTheEnd) {
  // The text sits at the end of a heap block of exactly its size, so a read
  // past the NUL is caught under the address sanitizer.
  for (const char* s : {"\\", "\\x", "\\x4", "\\7", "\\77", "a"}) {
    std::vector<char> buf(s, s + strlen(s) + 1);
    const char* p = buf.data();
    // Ends only if each call moves forward and one of them lands exactly on the NUL.
    while (*p) {
      uint16_t v;
      p = decode_escape(p, &v);
    }
    EXPECT_EQ(buf.data() + buf.size() - 1, p) << s;
  }
  uint16_t v = 7;
  const char* empty = "";
  // At the end of the text the pointer comes back unmoved.
  EXPECT_EQ(empty, decode_escape(empty, &v));
}

// A refused character returns 0 and leaves v alone, hence the 99 set beforehand. 0xB3 and 0xB0 are
// '3' and '0' with the top bit set, and must not pass for digits.
TEST(PatternTest, DigitValues) {
  uint16_t v = 99;
  EXPECT_EQ(1, hex_digit_value('0', &v)); EXPECT_EQ(0, v);
  EXPECT_EQ(1, hex_digit_value('9', &v)); EXPECT_EQ(9, v);
  EXPECT_EQ(1, hex_digit_value('a', &v)); EXPECT_EQ(10, v);
  EXPECT_EQ(1, hex_digit_value('F', &v)); EXPECT_EQ(15, v);
  v = 99;
  EXPECT_EQ(0, hex_digit_value('g', &v)); EXPECT_EQ(99, v);
  EXPECT_EQ(0, hex_digit_value(0xB3, &v)); EXPECT_EQ(99, v);
  EXPECT_EQ(1, octal_digit_value('7', &v)); EXPECT_EQ(7, v);
  v = 99;
  EXPECT_EQ(0, octal_digit_value('8', &v)); EXPECT_EQ(99, v);
  EXPECT_EQ(0, octal_digit_value(0xB0, &v)); EXPECT_EQ(99, v);
}

// Empty pieces between bars are dropped, so "a||b" gives two alternatives. A bar written as "\|",
// "\x7C" or "\174" is data, so the text cannot be decoded first and split afterwards. Decoded
// values are cut to their low byte: 511 becomes 0xFF and 256 becomes 0.
TEST(PatternTest, CompileAlternatives) {
  using V = std::vector<std::string>;
  struct Case {
    std::string text;
    V want;
  } cases[] = {
      {"main\\b(argc,\\b", {"main (argc, "}},
      {"\\-g", {"-g"}},
      {"\\t\\twhile", {"\t\twhile"}},
      {"for|while", {"for", "while"}},
      {"SetTextColor|SetBitmapBits|SetRectRgn", {"SetTextColor", "SetBitmapBits", "SetRectRgn"}},
      {"a||b", {"a", "b"}},
      {"|a|", {"a"}},
      {"|", {}},
      {"||||", {}},
      {"", {}},
      {"a\\|b", {"a|b"}},
      {"a\\x7Cb|c\\174d", {"a|b", "c|d"}},
      {"\\x00|\\0", {std::string(1, '\0'), std::string(1, '\0')}},
      {"\\777\\400", {std::string("\xff") + std::string(1, '\0')}},
      {"Abc|\\N", {"Abc", "\n"}},  // case is kept
      {"\\\\", {"\\"}},
      {"ab\\", {"ab\\"}},
      {"\xe9t\xe9|\\\xe9", {"\xe9t\xe9", "\xe9"}},
  };
  for (const Case& c : cases) {
    // Starting from -1 proves that compile stored the flag.
    int overflow = -1;
    EXPECT_EQ(c.want, compile(c.text, &overflow)) << c.text;
    EXPECT_EQ(0, overflow) << c.text;
  }
}

TEST(PatternTest, CapacityExactlyFilled) {
  // 40 alternatives of 80 bytes fit without refusal.
  std::string text;
  for (int i = 0; i < 40; ++i) text += (i ? "|" : "") + std::string(80, static_cast<char>('A' + i % 26));
  int overflow = -1;
  std::vector<std::string> alts = compile(text, &overflow);
  EXPECT_EQ(0, overflow);
  ASSERT_EQ(40u, alts.size());
  // For i = 39 the letter is 'A' + 13, which is 'N'.
  EXPECT_EQ(std::string(80, 'N'), alts[39]);
}

TEST(PatternTest, TooManyAlternativesOverflowInsideTheSlots) {
  std::string text;
  for (int i = 0; i < 45; ++i) text += "x" + std::to_string(i) + "|";
  PatternSet set;
  // The return value counts the alternatives found, not those stored; the trailing bar adds none.
  EXPECT_EQ(45, compile_pattern(text.c_str(), set));
  EXPECT_TRUE(set.pattern_overflow);
  EXPECT_EQ("x39", std::string(reinterpret_cast<char*>(set.pattern_text[39]), set.pattern_len[39]));
  // "x0" to "x9" have two bytes, "x10" to "x39" three.
  for (int i = 0; i < kMaxAlternatives; ++i) EXPECT_EQ(i < 10 ? 2 : 3, set.pattern_len[i]);
}

TEST(PatternTest, LongAlternativeOverflowsWithoutSpilling) {
  PatternSet set;
  std::string text = std::string(200, 'A') + "|b";
  // The overlong alternative still counts as one and is cut at 80 bytes; the rest is skipped up to
  // the bar, so "b" lands in slot 1.
  EXPECT_EQ(2, compile_pattern(text.c_str(), set));
  EXPECT_TRUE(set.pattern_overflow);
  EXPECT_EQ(80, set.pattern_len[0]);
  EXPECT_EQ(std::string(80, 'A'), std::string(reinterpret_cast<char*>(set.pattern_text[0]), 80));
  EXPECT_EQ(1, set.pattern_len[1]);
  EXPECT_EQ('b', set.pattern_text[1][0]);
  EXPECT_EQ(0, set.pattern_text[1][1]);  // nothing of slot 0 spilled here

  // 81 bytes is already too long; escapes count as the byte they stand for.
  int overflow = -1;
  compile(std::string(80, 'z') + "\\t", &overflow);
  EXPECT_EQ(1, overflow);
  compile(std::string(79, 'z') + "\\t", &overflow);
  EXPECT_EQ(0, overflow);
}

TEST(PatternTest, HugePatternDoesNotCrash) {
  std::string text(100000, 'q');
  // Bars at 50, 100 and so on leave 2000 pieces of at most 50 bytes, so it is their number that
  // overflows, not their length.
  for (size_t i = 50; i < text.size(); i += 50) text[i] = '|';
  PatternSet set;
  int n = compile_pattern(text.c_str(), set);
  EXPECT_GT(n, 40);
  EXPECT_TRUE(set.pattern_overflow);
}

}  // namespace
