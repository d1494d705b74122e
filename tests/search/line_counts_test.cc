// The vectorised line count against a plain loop.
#include "search/line_counts.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "simd_levels.h"

namespace {

// Counts LF bytes in [from, to) up to the first special byte: 26, 0, or a CR with no LF after it
// inside the range, so a CR at to - 1 is special whatever follows. "a\n\rb" over 0..4 gives 1,
// with *special 2.
size_t plain(const std::string& s, size_t from, size_t to, size_t* special) {
  size_t lines = 0;
  for (size_t q = from; q < to; ++q) {
    unsigned char c = s[q];
    if (c == 26 || c == 0 || (c == '\r' && (q + 1 >= to || s[q + 1] != '\n'))) {
      *special = q;
      return lines;
    }
    lines += c == '\n';
  }
  *special = to;
  return lines;
}

// Run at every level of vector instructions.
class LineCountsTest : public AtEachSimdLevel {};
ZELK_AT_EACH_SIMD_LEVEL(LineCountsTest);

TEST_P(LineCountsTest, AgreesWithAPlainLoop) {
  std::mt19937 rng(3);
  const char alphabet[] = "ab\n\n\r\n x";
  for (int round = 0; round < 3000; ++round) {
    std::string s(rng() % 2000, 'a');
    // The - 1 leaves out the literal's terminator, which would otherwise add 0 bytes to every
    // string.
    for (char& c : s) c = alphabet[rng() % (sizeof alphabet - 1)];
    if (rng() % 4 == 0 && !s.empty()) s[rng() % s.size()] = 26;
    if (rng() % 4 == 0 && !s.empty()) s[rng() % s.size()] = 0;
    if (rng() % 3 == 0) {  // CR LF line ends only
      std::string t;
      // With no CR left, only a 26 or 0 can end the count early, so long ranges get compared too.
      for (char c : s) t += c == '\r' ? 'r' : c;
      s = t;
    }
    size_t from = s.empty() ? 0 : rng() % (s.size() / 2 + 1);
    // May equal from, so empty ranges are tried; size 10 with from 5 gives 5 to 10.
    size_t to = from + rng() % (s.size() - from + 1);
    size_t fast_special = 0, plain_special = 0;
    size_t fast = count_lines_to_special(reinterpret_cast<const unsigned char*>(s.data()), from,
                                         to, &fast_special);
    // This call also sets plain_special, so it must come before the next check.
    ASSERT_EQ(fast, plain(s, from, to, &plain_special)) << round;
    ASSERT_EQ(fast_special, plain_special) << round;
  }
}

}  // namespace
