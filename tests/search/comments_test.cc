// The fast comment follower against the byte-at-a-time one.
#include "search/comments.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "simd_levels.h"

namespace {

// Both states are 0 or 1 and are read as truth values. The text ends at its first NUL, since its
// length is taken with strlen, so a row cannot hold a NUL byte.
struct Case {
  const char* text;
  int in_block_before;
  int in_block_after;
};

// Run at every level of vector instructions.
class CommentsTest : public AtEachSimdLevel {};
ZELK_AT_EACH_SIMD_LEVEL(CommentsTest);

TEST_P(CommentsTest, Table) {
  const Case cases[] = {
      {"a /* b\n", 0, 1},        {"a /* b */ c\n", 0, 0},   {"/*/ x\n", 0, 1},
      {"// /* x\n", 0, 0},       {"x */ y\n", 1, 0},        {"**/\n", 1, 0},
      {"* /\n", 1, 1},           {"/\n*\n", 0, 0},          {"a //x\n/* b\n", 0, 1},
      {"*/ /* */ /*\n", 1, 1},   {"", 1, 1},                {"/", 0, 0},
  };
  for (const Case& c : cases) {
    std::string s(c.text);
    s += std::string(64, 'x');  // long enough for the vector loop to run
    for (auto follow : {follow_comments, follow_comments_simple}) {
      bool state = c.in_block_before != 0;
      // The range stops at the text's own length, so the filler may be read but must not change
      // the state.
      follow(&state, reinterpret_cast<const unsigned char*>(s.data()), 0, strlen(c.text));
      EXPECT_EQ(state, c.in_block_after != 0) << c.text;
    }
  }
}

TEST_P(CommentsTest, FastAgreesWithSimple) {
  std::mt19937 rng(7);
  const char alphabet[] = "/*/*\n ab";
  for (int round = 0; round < 2000; ++round) {
    std::string s(rng() % 300, ' ');
    for (char& c : s) c = alphabet[rng() % (sizeof alphabet - 1)];
    s += std::string(64, '\n');
    // The newlines just added keep s from being empty. The range starts in the first half, may be
    // empty, and may cut a two-byte mark in half.
    size_t from = s.empty() ? 0 : rng() % (s.size() / 2 + 1);
    size_t to = from + rng() % (s.size() - from + 1);
    for (int start = 0; start < 2; ++start) {
      bool fast = start != 0, simple = start != 0;
      const unsigned char* buf = reinterpret_cast<const unsigned char*>(s.data());
      follow_comments(&fast, buf, from, to);
      follow_comments_simple(&simple, buf, from, to);
      ASSERT_EQ(fast, simple) << s.substr(from, to - from);
    }
  }
}

TEST_P(CommentsTest, StateAtALineFromTheMarksBeforeIt) {
  std::mt19937 rng(11);
  const char alphabet[] = "/*/*\n\n ab";
  for (int round = 0; round < 3000; ++round) {
    std::string s(1 + rng() % 400, ' ');
    for (char& c : s) c = alphabet[rng() % (sizeof alphabet - 1)];
    s += '\n';
    // The final newline starts no line: "a\nb\n" gives 0 and 2, not 4.
    std::vector<size_t> starts = {0};
    for (size_t i = 0; i + 1 < s.size(); ++i)
      if (s[i] == '\n') starts.push_back(i + 1);
    size_t known = starts[rng() % starts.size()];
    size_t at = starts[rng() % starts.size()];
    if (at < known) std::swap(at, known);
    const unsigned char* buf = reinterpret_cast<const unsigned char*>(s.data());
    // The state at the earlier line is worked out from the top of the text; comment_state_at gets
    // only that, and must agree with a full pass up to the later line. The two lines may be the
    // same.
    bool known_in = false, truth = false;
    follow_comments_simple(&known_in, buf, 0, known);
    follow_comments_simple(&truth, buf, 0, at);
    ASSERT_EQ(truth, comment_state_at(buf, known, known_in, at))
        << testing::PrintToString(s) << " known " << known << " at " << at;
  }
}

}  // namespace
