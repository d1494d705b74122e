// The block searches against plain loops, at every level of vector
// instructions and for every way of looking: one alternative, a few, the
// most the probes take (16), more than that, and the most a pattern holds.
#include "search/candidates.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/char_class.h"
#include "simd_levels.h"
#include "test_support.h"

namespace {

bool stands_at(const PatternSet& p, const std::string& s, size_t q, size_t to, bool fold) {
  for (int i = 0; i < p.pattern_count; ++i) {
    size_t n = static_cast<size_t>(p.pattern_len[i]);
    if (q + n > to) continue;
    bool equal = true;
    for (size_t k = 0; k < n && equal; ++k) {
      unsigned char c = static_cast<unsigned char>(s[q + k]);
      equal = (fold ? upper_byte(c) : c) == p.pattern_text[i][k];
    }
    if (equal) return true;
  }
  return false;
}

size_t plain_occurrence(const PatternSet& p, const std::string& s, size_t from, size_t to,
                        bool fold) {
  for (size_t q = from; q < to; ++q)
    if (stands_at(p, s, q, to, fold)) return q;
  return to;
}

size_t plain_first_byte(const PatternSet& p, const std::string& s, size_t from, size_t to,
                        bool fold) {
  for (size_t q = from; q < to; ++q) {
    unsigned char c = static_cast<unsigned char>(s[q]);
    for (int i = 0; i < p.pattern_count; ++i)
      if ((fold ? upper_byte(c) : c) == p.pattern_text[i][0]) return q;
  }
  return to;
}

// `count` alternatives of 1 to `longest` bytes over `alphabet`, upper-cased
// as the driver leaves them under /g.
PatternSet random_pattern(std::mt19937& rng, int count, int longest, const std::string& alphabet,
                          bool fold) {
  std::vector<std::string> alternatives;
  for (int i = 0; i < count; ++i) {
    std::string a(1 + rng() % longest, ' ');
    for (char& c : a) {
      c = alphabet[rng() % alphabet.size()];
      if (fold) c = static_cast<char>(upper_byte(static_cast<unsigned char>(c)));
    }
    alternatives.push_back(a);
  }
  return pattern_of(alternatives);
}

class CandidatesTest : public AtEachSimdLevel {};
ZELK_AT_EACH_SIMD_LEVEL(CandidatesTest);

TEST_P(CandidatesTest, TheLevelChosenIsTheOneAskedFor) {
  CandidateFinder f;
  build_finder(pattern_of({"ab", "cd"}), false, &f);
  EXPECT_EQ(GetParam(), f.level);
  EXPECT_EQ(GetParam() == SimdLevel::kAvx2, f.teddy.usable != 0);
}

TEST_P(CandidatesTest, OccurrencesAgreeWithAPlainLoop) {
  std::mt19937 rng(17);
  // The last: bytes that differ from a letter in its case bit alone
  // ('@' and '`' beside 'A' and 'a', '[' and '{' beside 'Z' and 'z').
  const std::string alphabets[] = {"ab", "abcxyz\n", std::string("aAbB\0\xff\x80 ", 9),
                                   "aA@`zZ[{\xc1\xe1"};
  for (int count : {1, 2, 3, 8, 16, 17, 25, kMaxAlternatives}) {
    for (int round = 0; round < 60; ++round) {
      const std::string& alphabet = alphabets[round % 4];
      bool fold = round / 4 % 2 == 1;  // each alphabet with and without
      int longest = round % 5 == 0 ? 12 : 4;
      PatternSet p = random_pattern(rng, count, longest, alphabet, fold);
      CandidateFinder f;
      build_finder(p, fold, &f);
      // Long enough for every vector loop to run, with its tail.
      std::string s(rng() % 700, ' ');
      for (char& c : s) c = alphabet[rng() % alphabet.size()];
      s += std::string(64, '\0');  // the searches may look past `to`
      size_t size = s.size() - 64;
      const unsigned char* buf = reinterpret_cast<const unsigned char*>(s.data());
      for (int k = 0; k < 8; ++k) {
        size_t from = size ? rng() % size : 0;
        size_t to = from + rng() % (size - from + 1);
        ASSERT_EQ(plain_occurrence(p, s, from, to, fold), find_occurrence(f, p, buf, from, to))
            << count << " alternatives, round " << round << ", [" << from << ", " << to << ")";
        ASSERT_EQ(plain_first_byte(p, s, from, to, fold), find_first_byte(f, buf, from, to))
            << count << " alternatives, round " << round;
      }
    }
  }
}

TEST_P(CandidatesTest, FirstBytesInEitherCaseUnderFold) {
  // Under /g the first bytes are held in both cases: one letter is two
  // bytes, so up to three letters and non-letters take the vector loop.
  for (const std::vector<std::string>& alternatives :
       std::vector<std::vector<std::string>>{{"A"}, {"1"}, {"1", "2", "3"}, {"A", "1"},
                                             {"A", "B"}, {"1", "2", "3", "4"}}) {
    PatternSet p = pattern_of(alternatives);
    CandidateFinder f;
    build_finder(p, true, &f);
    std::string s(100, '.');
    for (size_t at : {0, 15, 16, 40, 99}) {
      for (char c : {'a', 'A', '1', 'b', '2'}) {
        std::string t = s;
        t[at] = c;
        t += std::string(64, '\0');
        const unsigned char* buf = reinterpret_cast<const unsigned char*>(t.data());
        EXPECT_EQ(plain_first_byte(p, t, 0, 100, true), find_first_byte(f, buf, 0, 100))
            << alternatives[0] << " " << c << " at " << at;
      }
    }
  }
}

}  // namespace
