/*
 * Checks how the text of a parameter file turns into arguments, first with split_parameter_text on
 * strings in memory, then with read_parameter_file on real files in a temporary directory. The
 * file tests compare the pattern, settings and file patterns left in a fresh Zelk. The first token
 * that is not a switch becomes the pattern and later ones become file patterns, so the order of
 * read_parameter_file and take_argument calls decides the result.
 */
#include "cli/param_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "cli/switches.h"
#include "test_support.h"

namespace {

using Tokens = std::vector<std::string>;

// A quote opens a quoted token only where a token starts. Inside one, a backslash right before a
// quote keeps the token open, and both bytes stay in the result. The last row passes an explicit
// length of 5, because a plain literal would end at its NUL byte.
TEST(ParamFileTest, SplitParameterText) {
  struct Case {
    std::string text;
    Tokens want;
  } cases[] = {
      {"", {}},
      {" \r\n\t ", {}},
      {"a b", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"a\tb\t", {"a", "b"}},
      {"\r\n\t  a  \t\r\n  b", {"a", "b"}},
      {"\"main (argc, \" *.c", {"main (argc, ", "*.c"}},
      {"\"two\r\nlines\" x", {"two\r\nlines", "x"}},
      {"\"say \\\"hi\\\" now\" x", {"say \\\"hi\\\" now", "x"}},
      {"\"a\\\\\" b\"", {"a\\\\\" b"}},  // only the byte before the quote counts
      {"\"one\"\"two\"", {"one", "two"}},
      {"\"one\"two", {"one", "two"}},
      {"a \"\" b", {"a"}},  // an empty quoted token ends the file
      {"\"\"", {}},
      {"\"never closed  x y", {"never closed  x y"}},
      {"ab\"cd ef", {"ab\"cd", "ef"}},  // a quote inside a word is a byte
      {"last\r\n\x1a", {"last", "\x1a"}},  // Ctrl-Z is not a blank
      {"+nested x", {"+nested", "x"}},
      {std::string("a\0b c", 5), {std::string("a\0b", 3), "c"}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, split_parameter_text(c.text)) << c.text;
}

TEST(ParamFileTest, LongTokensAndTextsAreKeptWhole) {
  std::string big(20000, 'x');
  std::string text = "first " + big + " \"" + big + " " + big + "\" last";
  Tokens t = split_parameter_text(text);
  ASSERT_EQ(4u, t.size());
  EXPECT_EQ(big, t[1]);
  EXPECT_EQ(big + " " + big, t[2]);
  EXPECT_EQ("last", t[3]);
}

class ParamFileReadTest : public ::testing::Test {
 protected:
  // With an empty dir_, write would create its files in the root directory, so the test stops here
  // instead.
  void SetUp() override { ASSERT_FALSE(dir_.empty()); }
  std::string write(const std::string& name, const std::string& text) {
    std::string path = dir_ + "/" + name;
    // The temporary stream is closed at the end of this statement, so the text is on file before a
    // test reads it back.
    std::ofstream(path, std::ios::binary) << text;
    files_.push_back(path);
    return path;
  }
  TempDir temp_{"param"};
  // Declared after temp_ because members are initialized in declaration order and this one reads
  // temp_.
  std::string dir_ = temp_.path();
  std::vector<std::string> files_;
};

std::string first_alternative(const Zelk& z) {
  if (z.pattern.pattern_count == 0) return "<none>";
  return std::string(reinterpret_cast<const char*>(z.pattern.pattern_text[0]), z.pattern.pattern_len[0]);
}

TEST_F(ParamFileReadTest, HelpExample) {
  std::string cfg = write("zelk.cfg", "SetTextColor|SetBitmapBits|SetRectRgn\r\n/w /xc\r\n/g\r\n");
  auto z = std::make_unique<Zelk>();
  read_parameter_file(*z, cfg);
  take_argument(*z, "*.c*");
  EXPECT_EQ(3, z->pattern.pattern_count);
  EXPECT_EQ("SetTextColor", first_alternative(*z));
  EXPECT_EQ(5, z->settings.word_mode);
  EXPECT_EQ(2, z->settings.comment_option);
  EXPECT_TRUE(z->settings.ignore_case);
  EXPECT_EQ(Tokens{"*.c*"}, z->specs.file_specs.all());
}

TEST_F(ParamFileReadTest, TokensAfterAPatternAreFiles) {
  std::string cfg = write("p.cfg", "one.c +two.c \"three four.c\"");
  auto z = std::make_unique<Zelk>();
  take_argument(*z, "pat");
  read_parameter_file(*z, cfg);
  EXPECT_EQ("pat", first_alternative(*z));
  EXPECT_EQ((Tokens{"one.c", "+two.c", "three four.c"}), z->specs.file_specs.all());
}

TEST_F(ParamFileReadTest, PlusTokenDoesNotNest) {
  std::string inner = write("inner.cfg", "/g\n");
  std::string cfg = write("outer.cfg", "+" + inner + "\nx.c\n");
  auto z = std::make_unique<Zelk>();
  read_parameter_file(*z, cfg);
  EXPECT_EQ("+" + inner, first_alternative(*z));
  // The inner file holds only /g, so ignore_case would be true if it had been opened.
  EXPECT_FALSE(z->settings.ignore_case);
  EXPECT_EQ(Tokens{"x.c"}, z->specs.file_specs.all());
}

TEST_F(ParamFileReadTest, WholeFileIsRead) {
  // Past 8192 bytes, and a token spanning that point, nothing is cut.
  std::string filler;
  while (filler.size() < 8180) filler += "f" + std::to_string(filler.size()) + ".c\n";
  // The filler ends at 8180 to 8187 bytes, since its last entry adds 8. With the 4 bytes of
  // "pat\n" in front, this token starts at offset 8184 to 8191 and so always crosses 8192.
  std::string longtok(5000, 'L');
  std::string cfg = write("big.cfg", "pat\n" + filler + longtok + "\nend.c\n");
  auto z = std::make_unique<Zelk>();
  read_parameter_file(*z, cfg);
  ASSERT_GE(z->specs.file_specs.size(), 2u);
  EXPECT_EQ(longtok, z->specs.file_specs.all()[z->specs.file_specs.size() - 2]);
  EXPECT_EQ("end.c", z->specs.file_specs.back());
}

TEST_F(ParamFileReadTest, UnreadableNamesAddNothing) {
  std::string empty = write("empty.cfg", "");
  for (const std::string& name : {dir_ + "/missing.cfg", dir_, std::string(""), empty}) {
    auto z = std::make_unique<Zelk>();
    read_parameter_file(*z, name);
    EXPECT_EQ(0, z->pattern.pattern_count) << name;
    EXPECT_TRUE(z->specs.file_specs.empty()) << name;
  }
}

}  // namespace
