#include "search/binary_scan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

PatternSet pattern_of(const std::vector<std::string>& alternatives) {
  PatternSet p;
  for (const std::string& a : alternatives) {
    std::memcpy(p.pattern_text[p.pattern_count], a.data(), a.size());
    p.pattern_len[p.pattern_count] = static_cast<int>(a.size());
    p.pattern_count += 1;
  }
  return p;
}

// The plain form the scan's skipping replaces: every byte against every
// alternative in order, the first that fits within the data wins.
std::vector<std::pair<size_t, int>> plain_matches(const PatternSet& p, const std::string& data) {
  std::vector<std::pair<size_t, int>> found;
  for (size_t i = 0; i < data.size(); ++i) {
    for (int a = 0; a < p.pattern_count; ++a) {
      size_t len = static_cast<size_t>(p.pattern_len[a]);
      if (i + len <= data.size() &&
          std::memcmp(data.data() + i, p.pattern_text[a], len) == 0) {
        found.emplace_back(i, a);
        break;
      }
    }
  }
  return found;
}

std::vector<std::pair<size_t, int>> skipping_matches(const PatternSet& p, const std::string& data) {
  FirstBytes first;
  build_first_bytes(p, first);
  const unsigned char* base = reinterpret_cast<const unsigned char*>(data.data());
  const unsigned char* end = base + data.size();
  std::vector<std::pair<size_t, int>> found;
  for (const unsigned char* q = base; q < end; ++q) {
    q = next_candidate(first, q, end);
    if (q >= end) break;
    int a = match_at(p, q, static_cast<size_t>(end - q));
    if (a >= 0) found.emplace_back(static_cast<size_t>(q - base), a);
  }
  return found;
}

using Found = std::vector<std::pair<size_t, int>>;

TEST(BinaryScanMatch, Table) {
  struct Case {
    std::vector<std::string> pattern;
    std::string data;
    Found found;
  };
  const Case cases[] = {
      {{"C"}, "ABCDEFGHIJKLMNOP", {{2, 0}}},
      // Overlapping occurrences are each a match.
      {{"AA"}, "AAAA", {{0, 0}, {1, 0}, {2, 0}}},
      // The first alternative wins at a byte; the next byte is tried anew.
      {{"ABC", "B"}, "xABCx", {{1, 0}, {2, 1}}},
      {{"A", "AB"}, "AB", {{0, 0}}},
      {{"AB", "A"}, "AB", {{0, 0}}},
      // A match never runs past the last byte; a shorter one may follow.
      {{"PQ"}, "ABCP", {}},
      {{"PQ", "P"}, "ABCP", {{3, 1}}},
      // Bytes are never folded; NUL and high bytes are ordinary.
      {{"abc"}, "ABC abc", {{4, 0}}},
      {{std::string("\x00\xff", 2)}, std::string("\xff\x00\xff\x00", 4), {{1, 0}}},
      // Four and more distinct first bytes take the table path.
      {{"a", "b", "c", "d", "e"}, "xdxexa", {{1, 3}, {3, 4}, {5, 0}}},
  };
  for (const Case& c : cases) {
    PatternSet p = pattern_of(c.pattern);
    EXPECT_EQ(c.found, skipping_matches(p, c.data)) << c.data;
    EXPECT_EQ(c.found, plain_matches(p, c.data)) << c.data;
  }
}

TEST(BinaryScanMatch, SkippingAgreesWithPlainScan) {
  std::mt19937 rng(7);
  const std::vector<std::vector<std::string>> patterns = {
      {"ab"},
      {"a", "ba"},
      {"abc", "b", "ca"},
      {"ab", "ba", "cc", "d", "aa"},
      {"aaa", "aa"},
  };
  for (const auto& alternatives : patterns) {
    PatternSet p = pattern_of(alternatives);
    for (int round = 0; round < 20; ++round) {
      std::string data(1 + rng() % 300, 'a');
      for (char& ch : data) ch = static_cast<char>('a' + rng() % 5);
      EXPECT_EQ(plain_matches(p, data), skipping_matches(p, data)) << data;
    }
  }
}

}  // namespace
