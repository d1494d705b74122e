// The compact list of strings: what goes in comes out, in order, whatever
// the lengths (those around the steps of the length's encoding too).
#include "base/text_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(TextList, GivesBackEachStringInOrder) {
  const std::vector<std::string> strings = {
      "a", "", "**/*.c", std::string(127, 'x'), std::string(128, 'y'), std::string("a\0b", 3),
      std::string(16383, 'z'), std::string(16384, 'w'), std::string(70000, 'v'), "end.c"};
  TextList list;
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(list.begin(), list.end());
  std::vector<std::string> so_far;
  for (const std::string& s : strings) {
    list.push_back(s);
    so_far.push_back(s);
    EXPECT_EQ(so_far, list.all()) << s.size();
    EXPECT_EQ(s, list.back());
    EXPECT_EQ("a", list.front());
    EXPECT_EQ(so_far.size(), list.size());
  }
  EXPECT_FALSE(list.empty());
}

TEST(TextList, ManyShortNamesAreWalkedInOrder) {
  TextList list;
  for (int i = 0; i < 100000; ++i) list.push_back(std::string(1, static_cast<char>('a' + i % 26)));
  size_t n = 0;
  for (std::string_view s : list) EXPECT_EQ(static_cast<char>('a' + n++ % 26), s[0]);
  EXPECT_EQ(100000u, n);
}

}  // namespace
