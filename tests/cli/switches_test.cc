/*
 * Feeds lists of command-line arguments to take_argument and checks what they leave in a Zelk. In
 * the table tests, apply runs one row's arguments in order on a fresh object, and the test
 * compares its settings, pattern or file patterns with the row. State carries over from one
 * argument to the next, so rows also fix what happens when switches repeat, cancel each other or
 * follow the pattern. The path tests need a real directory, because what exists on disk decides
 * whether "/..." is a path or a switch.
 */
#include "cli/switches.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Makes a new Zelk on each call, so no row sees another row's switches. The order of args matters:
// the first usable argument that is not a switch becomes the pattern, and later ones become file
// patterns.
std::unique_ptr<Zelk> apply(const std::vector<std::string>& args) {
  auto z = std::make_unique<Zelk>();
  for (const std::string& a : args) take_argument(*z, a);
  return z;
}

// Arguments taken on a fresh run, and what one field of the settings must
// then hold.
template <typename T>
struct SettingCase {
  std::vector<std::string> args;
  // A pointer to member lets one loop check a different field in each row. The field's type must
  // be exactly T, so int, bool and enum settings need separate tables.
  T Settings::*field;
  T want;
};

template <typename T, size_t N>
void expect_settings(const SettingCase<T> (&cases)[N]) {
  for (const SettingCase<T>& c : cases) {
    auto z = apply(c.args);
    std::string label;
    for (const std::string& a : c.args) label += a + " ";
    EXPECT_EQ(c.want, (z->settings).*(c.field)) << label;
  }
}

std::string set_of(const unsigned char* chars, int count) {
  return std::string(reinterpret_cast<const char*>(chars), count);
}

std::string first_alternative(const Zelk& z) {
  if (z.pattern.pattern_count == 0) return "<none>";
  return set_of(z.pattern.pattern_text[0], z.pattern.pattern_len[0]);
}

TEST(SwitchesTest, NoSwitchesLeavesStartValues) {
  auto z = apply({});
  const Settings fresh = Settings();  // value-initialized, padding zeroed, as z's
  EXPECT_EQ(1, z->settings.lines_after_match);
  // Comparing all the bytes covers every field of Settings, even one added later, without naming
  // it.
  EXPECT_EQ(0, memcmp(&fresh, &z->settings, sizeof fresh));
}

// One setting after a list of arguments.
TEST(SwitchesTest, SingleValuedSettings) {
  // A digit after /w or /z picks the mode: 0, 1 and 2 give 1, 2 and 4. The later of /z and /v puts
  // the other's field back to 0. A bad /t number leaves the old value alone, so /t4 then /t17
  // stays 4, while /l clamps, so /l333 gives 66. Once a stop text is set the ceiling rises: after
  // /l0}; the same /l333 keeps 333, and a huge count becomes 1000000000.
  const SettingCase<int> cases[] = {
      {{"/w"}, &Settings::word_mode, 5},
      {{"/w0"}, &Settings::word_mode, 1},
      {{"/W1"}, &Settings::word_mode, 2},
      {{"/w2"}, &Settings::word_mode, 4},
      {{"/w3"}, &Settings::word_mode, 5},
      {{"/wx"}, &Settings::word_mode, 5},
      {{"/z"}, &Settings::line_mode, 5},
      {{"/z0"}, &Settings::line_mode, 1},
      {{"/z1"}, &Settings::line_mode, 2},
      {{"/z2"}, &Settings::line_mode, 4},
      {{"/v"}, &Settings::trimmed_line_mode, 5},
      {{"/v1"}, &Settings::trimmed_line_mode, 2},
      {{"/v", "/z2"}, &Settings::trimmed_line_mode, 0},
      {{"/v", "/z2"}, &Settings::line_mode, 4},
      {{"/z", "/v"}, &Settings::line_mode, 0},
      {{"/z", "/v"}, &Settings::trimmed_line_mode, 5},
      {{"/a"}, &Settings::blank_lines_after, 0},
      {{"/al"}, &Settings::blank_lines_after, 0},
      {{"/a2"}, &Settings::blank_lines_after, 2},
      {{"/a12x"}, &Settings::blank_lines_after, 12},
      {{"/t4"}, &Settings::tab_option, 4},
      {{"/t16"}, &Settings::tab_option, 16},
      {{"/t1"}, &Settings::tab_option, 0},
      {{"/t17"}, &Settings::tab_option, 0},
      {{"/tx"}, &Settings::tab_option, 0},
      {{"/t"}, &Settings::tab_option, 0},
      {{"/t4", "/t17"}, &Settings::tab_option, 4},
      {{"/t4", "/t-3"}, &Settings::tab_option, 4},
      {{"/t99999999999999999999"}, &Settings::tab_option, 0},
      {{"/l"}, &Settings::lines_after_match, 4},
      {{"/l1"}, &Settings::lines_after_match, 1},
      {{"/l7"}, &Settings::lines_after_match, 7},
      {{"/l66"}, &Settings::lines_after_match, 66},
      {{"/l333"}, &Settings::lines_after_match, 66},
      {{"/l0}; /l333"}, &Settings::lines_after_match, 1},  // one argument: all stop text
      {{"/l0};", "/l333"}, &Settings::lines_after_match, 333},
      {{"/l;{", "/l99999999999999"}, &Settings::lines_after_match, 1000000000},
  };
  expect_settings(cases);
  const SettingCase<CommentOption> comments[] = {
      {{"/x"}, &Settings::comment_option, kCommentsByKind},
      {{"/xq"}, &Settings::comment_option, kCommentsByKind},
      {{"/xc"}, &Settings::comment_option, kCommentsCElsewhere},
      {{"/XC"}, &Settings::comment_option, kCommentsCElsewhere},
      {{"/xa"}, &Settings::comment_option, kCommentsAsmElsewhere},
  };
  expect_settings(comments);
  // /b and /nt write the same field, so the later of the two wins.
  const SettingCase<BinaryOption> binaries[] = {
      {{"/b"}, &Settings::binary_option, kBinaryAll},
      {{"/bx"}, &Settings::binary_option, kBinaryAll},
      {{"/nt"}, &Settings::binary_option, kBinarySkipped},
      {{"/b", "/nt"}, &Settings::binary_option, kBinarySkipped},
      {{"/nt", "/b"}, &Settings::binary_option, kBinaryAll},
  };
  expect_settings(binaries);
}

// One yes/no setting after a list of arguments.
TEST(SwitchesTest, FlagSettings) {
  // /ps sets both pause_first and pause_each, but /pp sets pause_pages and leaves pause_first off.
  // The text must begin with the whole word "all" to set all_kinds: /allfiles does, /al does not.
  const SettingCase<bool> cases[] = {
      {{"/g"}, &Settings::ignore_case, true},
      {{"-G"}, &Settings::ignore_case, true},
      {{"-g"}, &Settings::ignore_case, true},
      {{"/q"}, &Settings::quiet, true},
      {{"/?"}, &Settings::quiet, true},
      {{"/nl"}, &Settings::no_line_numbers, true},
      {{"/nf"}, &Settings::no_file_names, true},
      {{"/nx"}, &Settings::no_file_names, false},
      {{"/f"}, &Settings::fit_width, true},
      {{"/m"}, &Settings::show_info, true},
      {{"/s"}, &Settings::subdir_search, true},
      {{"/all"}, &Settings::all_kinds, true},
      {{"/ALL"}, &Settings::all_kinds, true},
      {{"/allfiles"}, &Settings::all_kinds, true},
      {{"/al"}, &Settings::all_kinds, false},
      {{"/p"}, &Settings::pause_first, true},
      {{"/p"}, &Settings::pause_each, false},
      {{"/ps"}, &Settings::pause_first, true},
      {{"/ps"}, &Settings::pause_each, true},
      {{"/pp"}, &Settings::pause_pages, true},
      {{"/pp"}, &Settings::pause_first, false},
      {{"/px"}, &Settings::pause_first, false},
  };
  expect_settings(cases);
}

// Text after /l that does not start with a digit is the stop text. A leading 0 is dropped and sets
// stop_on_string, so /l0}; stores "};" with 1. Escapes are decoded: \b\x41\N becomes a blank, an A
// and a newline. Only the first 60 bytes are kept, so 70 k's leave 60.
TEST(SwitchesTest, StopText) {
  struct Case {
    std::vector<std::string> args;
    std::string text;
    int on_string;
  } cases[] = {
      {{"/l;{"}, ";{", 0},
      {{"/l0"}, "", 1},
      {{"/l0};"}, "};", 1},
      {{"/l0}; /l333"}, "}; /l333", 1},
      {{"/l0ab", "/lxy"}, "xy", 1},  // a later set text keeps stop_on_string
      {{"/l\\b\\x41\\N"}, " A\n", 0},
      {{"/LaBc"}, "aBc", 0},  // data keeps its typed case
      {{"/l-5"}, "-5", 0},
      {{"/l" + std::string(70, 'k')}, std::string(60, 'k'), 0},
      {{"/l0" + std::string(100000, 'k')}, std::string(60, 'k'), 1},
      {{"/l\\"}, "\\", 0},
  };
  for (const Case& c : cases) {
    auto z = apply(c.args);
    const Settings& s = z->settings;
    EXPECT_EQ(c.text, set_of(s.stop_text, s.stop_text_len)) << c.args[0];
    // The terminator must follow the text even when all 60 bytes are used, so the array needs room
    // for 61.
    EXPECT_EQ('\0', s.stop_text[s.stop_text_len]) << c.args[0];
    EXPECT_EQ(c.on_string, s.stop_on_string) << c.args[0];
  }
}

TEST(SwitchesTest, CharacterSets) {
  struct Case {
    std::vector<std::string> args;
    // The index is the digit typed after /i or /e. A letter there is used up and selects set 1, so
    // /iabc adds "bc". Repeated switches append until a set holds 30 bytes: after 29 m's, "no"
    // adds only its n.
    std::string include[3], exclude[3];
  } cases[] = {
      {{"/i0Class"}, {"Class", "", ""}, {"", "", ""}},
      {{"/iabc"}, {"", "bc", ""}, {"", "", ""}},  // 'a' is the selector
      {{"/I2xy", "/E0:"}, {"", "", "xy"}, {":", "", ""}},
      {{"/e1;", "/e1("}, {"", "", ""}, {"", ";(", ""}},
      {{"/e1;()", "/i0class", "/e0="}, {"class", "", ""}, {"=", ";()", ""}},
      {{"/i", "/e", "/i1", "/e2"}, {"", "", ""}, {"", "", ""}},
      {{"/e1\\b\\t\\x7c|"}, {"", "", ""}, {"", " \t||", ""}},
      {{"/i1" + std::string(35, 'm')}, {"", std::string(30, 'm'), ""}, {"", "", ""}},
      {{"/i1" + std::string(29, 'm'), "/i1no"}, {"", std::string(29, 'm') + "n", ""}, {"", "", ""}},
      {{"/i1" + std::string(30, 'm'), "/i1n"}, {"", std::string(30, 'm'), ""}, {"", "", ""}},
      {{"/e2" + std::string(100000, 'w')}, {"", "", ""}, {"", "", std::string(30, 'w')}},
  };
  for (const Case& c : cases) {
    auto z = apply(c.args);
    const Settings& s = z->settings;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(c.include[i], set_of(s.include_chars[i], s.include_count[i])) << c.args[0] << " set " << i;
      EXPECT_EQ(c.exclude[i], set_of(s.exclude_chars[i], s.exclude_count[i])) << c.args[0] << " set " << i;
    }
  }
}

// A leading - or / does not make a switch by itself: -define becomes the pattern when there is
// none yet, and is ignored once there is one. A backslash allows searching for the spelling of a
// real switch, so \-g gives the pattern -g. An empty argument or a lone | holds no alternative, so
// the pattern is still open when for|while arrives.
TEST(SwitchesTest, PatternAndFilePatterns) {
  struct Case {
    std::vector<std::string> args;
    std::string pattern;
    std::vector<std::string> specs;
  } cases[] = {
      {{"main", "*.c", "*.h"}, "main", {"*.c", "*.h"}},
      {{"-define", "*.c"}, "-define", {"*.c"}},
      {{"pat", "-define", "*.c"}, "pat", {"*.c"}},
      {{"/Dx", "a.c"}, "/Dx", {"a.c"}},  // typed case kept
      {{"-", "x.c"}, "-", {"x.c"}},
      {{"/", "x.c"}, "/", {"x.c"}},
      {{"/1\\t", "x.c"}, "/1\t", {"x.c"}},
      {{"\\-g", "zelk.c"}, "-g", {"zelk.c"}},
      {{"", "|", "for|while", "x.c"}, "for", {"x.c"}},  // no alternative: not taken
      {{"/g", "/?", "p", "+x", "Mixed.C"}, "p", {"+x", "Mixed.C"}},
  };
  for (const Case& c : cases) {
    auto z = apply(c.args);
    EXPECT_EQ(c.pattern, first_alternative(*z)) << c.args[0];
    EXPECT_EQ(c.specs, z->specs.file_specs.all()) << c.args[0];
  }
}

TEST(SwitchesTest, OverflowingPatternStillTaken) {
  std::string many;
  // Fifty alternatives, a0 to a49, are more than the 40 kept. The pattern is flagged as
  // overflowing but still counts as taken, so x.c becomes a file pattern and /dmore is ignored.
  for (int i = 0; i < 50; ++i) many += "a" + std::to_string(i) + "|";
  auto z = apply({many, "x.c", "/dmore"});
  EXPECT_EQ(40, z->pattern.pattern_count);
  EXPECT_TRUE(z->pattern.pattern_overflow);
  EXPECT_EQ(std::vector<std::string>{"x.c"}, z->specs.file_specs.all());

  // A single alternative can also be too long: the count is 1 and the overflow flag is set. The
  // second argument is a file pattern, which has no such limit.
  auto big = apply({std::string(100000, 'y'), std::string(100000, 's')});
  EXPECT_EQ(1, big->pattern.pattern_count);
  EXPECT_TRUE(big->pattern.pattern_overflow);
  ASSERT_EQ(1u, big->specs.file_specs.size());
  EXPECT_EQ(100000u, big->specs.file_specs.front().size());  // kept whole

  auto sw = apply({"/d" + std::string(100000, 'y'), "x.c"});
  EXPECT_EQ(1, sw->pattern.pattern_count);
  EXPECT_TRUE(sw->pattern.pattern_overflow);
}

TEST(SwitchesTest, ManyFilePatterns) {
  std::vector<std::string> args = {"pat"};
  for (int i = 0; i < 500; ++i) args.push_back("f" + std::to_string(i) + ".c");
  auto z = apply(args);
  ASSERT_EQ(500u, z->specs.file_specs.size());
  EXPECT_EQ("f499.c", z->specs.file_specs.back());
}

class AbsolutePathTest : public ::testing::Test {
 protected:
  // Rows below use paths through sub, so a failed mkdir ends the test before they run.
  void SetUp() override { ASSERT_EQ(0, mkdir((dir_ + "/sub").c_str(), 0700)); }
  TempDir temp_{"switches"};
  std::string dir_ = temp_.path();  // absolute, begins with "/"
};

// The first name decides: if it exists in the root directory and another slash follows, the text
// is a path whatever comes later. /s has no second slash and /e1/ names no root entry, so both
// stay switches. The table relies on the machine having /usr and /tmp, and no root entry called e1
// or nosuch-root-entry.
TEST_F(AbsolutePathTest, Recognised) {
  struct Case {
    std::string text;
    bool path;
  } cases[] = {
      {dir_ + "/*.h", true},
      {dir_ + "/sub/x.c", true},
      {dir_ + "/", true},
      {"//x.c", true},
      {"/usr/../tmp/*", true},
      // A root entry first makes a path, typo or not after it.
      {dir_ + "/missing/*.c", true},
      {dir_ + "-no/x.c", true},
      {"/usr/incldue/stdio.h", true},
      {"/tmp/", true},
      {"/nosuch-root-entry/x.c", false},
      {"/nosuch-root-entry/", false},
      {"/s", false},
      {"/e1/", false},
      {"/l0*/", false},
      {"/", false},
      {"", false},
      {"-" + dir_ + "/x", false},
      {"tmp/x.c", false},
      // With a "**" step, the directory before the first "/**/" counts.
      {dir_ + "/**/*.h", true},
      {dir_ + "/sub/**/inc/**/x.h", true},
      {"/**/x.c", true},
      {dir_ + "/missing/**/*.c", true},
      {"/nosuch-root-entry/**/*.c", false},
      {dir_ + "/sub/**", true},
      {dir_ + "/a**/*.c", true},
  };
  for (const Case& c : cases) EXPECT_EQ(c.path, is_absolute_path_argument(c.text)) << c.text;
}

TEST_F(AbsolutePathTest, PathsArePlainArguments) {
  auto z = apply({"foo", dir_ + "/*.h", "//x.c", "/s", "/e1/", "/l0*/"});
  EXPECT_EQ("foo", first_alternative(*z));
  EXPECT_EQ((std::vector<std::string>{dir_ + "/*.h", "//x.c"}), z->specs.file_specs.all());
  EXPECT_TRUE(z->settings.subdir_search);
  EXPECT_EQ("/", set_of(z->settings.exclude_chars[1], z->settings.exclude_count[1]));
  EXPECT_EQ("*/", set_of(z->settings.stop_text, z->settings.stop_text_len));
  EXPECT_TRUE(z->settings.stop_on_string);

  // Before any pattern, a path is the pattern.
  auto p = apply({dir_ + "/sub/", "x.c"});
  EXPECT_EQ(dir_ + "/sub/", first_alternative(*p));
  EXPECT_EQ(std::vector<std::string>{"x.c"}, p->specs.file_specs.all());

  // A missing directory under an existing root entry is a path all the
  // same: a file pattern that finds nothing, not a switch.
  auto q = apply({"foo", dir_ + "/Sub/x.c", "x.c"});
  EXPECT_EQ((std::vector<std::string>{dir_ + "/Sub/x.c", "x.c"}), q->specs.file_specs.all());
  EXPECT_EQ(0, q->settings.tab_option);
  // Without one, it is the switch "/n" and changes nothing.
  auto r = apply({"foo", "/nosuch-root-entry/x.c", "x.c"});
  EXPECT_EQ(std::vector<std::string>{"x.c"}, r->specs.file_specs.all());
}

}  // namespace

namespace {

// The long options: exactly as typed, anywhere; everything else that
// begins with "--" keeps the switch rules, and "-" after the pattern is
// standard input.
TEST(SwitchesTest, LongOptionsAndStandardInput) {
  struct Case {
    std::vector<std::string> args;
    // Without long options a run ends with kSearch, false, false and kAuto, so other values in a
    // row show which option took effect.
    RunAction action;
    bool vimgrep;
    bool grep_status;
    ColorWhen color;
    std::string pattern;
    std::vector<std::string> specs;
  };
  // When --version comes before --help the first one wins, but for --status and --color the last
  // one does: --status=grep then --status=count ends false. An unknown value or different case
  // makes the text no option, so --color=red and --HELP become the pattern, while --help2 after a
  // pattern is dropped. Standard input is kept in the file patterns as a plain "-", in the order
  // typed.
  const Case cases[] = {
      {{"--help", "foo", "a.c"}, RunAction::kHelp, false, false, ColorWhen::kAuto, "foo", {"a.c"}},
      {{"foo", "--version", "--help"}, RunAction::kVersion, false, false, ColorWhen::kAuto, "foo", {}},
      {{"foo", "a.c", "--vimgrep", "--status=grep"}, RunAction::kSearch, true, true,
       ColorWhen::kAuto, "foo", {"a.c"}},
      {{"--status=grep", "--status=count", "foo"}, RunAction::kSearch, false, false,
       ColorWhen::kAuto, "foo", {}},
      {{"--color=never", "--colour=always", "foo"}, RunAction::kSearch, false, false,
       ColorWhen::kAlways, "foo", {}},
      {{"--color=auto", "foo"}, RunAction::kSearch, false, false, ColorWhen::kAuto, "foo", {}},
      // Not an option: the pattern, typed as it stands, then ignored.
      {{"--color=red", "--help2"}, RunAction::kSearch, false, false, ColorWhen::kAuto,
       "--color=red", {}},
      {{"--HELP"}, RunAction::kSearch, false, false, ColorWhen::kAuto, "--HELP", {}},
      {{"--status="}, RunAction::kSearch, false, false, ColorWhen::kAuto, "--status=", {}},
      {{"\\-\\-help"}, RunAction::kSearch, false, false, ColorWhen::kAuto, "--help", {}},
      // A lone "-": the pattern first, standard input after it.
      {{"-", "-", "a.c", "-"}, RunAction::kSearch, false, false, ColorWhen::kAuto, "-",
       {"-", "a.c", "-"}},
      {{"", "-"}, RunAction::kSearch, false, false, ColorWhen::kAuto, "-", {}},
  };
  for (const Case& c : cases) {
    auto z = apply(c.args);
    std::string label;
    for (const std::string& a : c.args) label += a + " ";
    EXPECT_EQ(c.action, z->flags.action) << label;
    EXPECT_EQ(c.vimgrep, z->settings.vimgrep) << label;
    EXPECT_EQ(c.grep_status, z->settings.grep_status) << label;
    EXPECT_EQ(c.color, z->settings.color) << label;
    EXPECT_EQ(c.pattern, first_alternative(*z)) << label;
    EXPECT_EQ(c.specs, z->specs.file_specs.all()) << label;
  }
}

}  // namespace
