// Path operations, file kinds by extension, and wildcard matching.
#include "base/paths.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// name_part gives an offset, not a string. For "src/" it equals the length, 4, and substr then
// returns an empty string instead of throwing.
std::string name_of(const std::string& path) { return path.substr(name_part(path)); }
// Without an extension, extension_of returns the length of the path, 8 for "Makefile", so the tail
// is empty.
std::string ext_of(const std::string& path) { return path.substr(extension_of(path)); }
// The option travels as a plain number: the tests below use 1 for /nt and 2 for /b, and the
// default 0 leaves the kind to the extension.
int kind_of(const std::string& path, int binary_option = 0) {
  return classify_file(path, extension_of(path), static_cast<BinaryOption>(binary_option));
}

TEST(FilesPaths, NamePart) {
  EXPECT_EQ("main.c", name_of("main.c"));
  EXPECT_EQ("main.c", name_of("src/main.c"));
  EXPECT_EQ("MAIN.C", name_of("../SRC/MAIN.C"));
  EXPECT_EQ("x.c", name_of("/usr/include/x.c"));
  EXPECT_EQ("", name_of("src/"));
  EXPECT_EQ("", name_of(""));
  // ":" is an ordinary character and "\" no separator.
  EXPECT_EQ("c:x.c", name_of("c:x.c"));
  EXPECT_EQ("a\\b.c", name_of("dir/a\\b.c"));
  EXPECT_EQ(0u, name_part("main.c"));
  EXPECT_EQ(4u, name_part("src/main.c"));
}

TEST(FilesPaths, ExtensionOf) {
  // The extension is looked for in the name part only, from its last ".",
  // which must be neither the name's first nor its last character.
  struct Case {
    const char* path;
    const char* ext;
  } cases[] = {
      {"main.c", ".c"},
      {"../SRC/MAIN.C", ".C"},
      {"./MAIN.C", ".C"},
      {"../../src/main.c", ".c"},
      {"sub/../main.c", ".c"},
      {"proj-1.2/main.c", ".c"},
      {"CMakeFiles/zelk.dir/x.cc", ".cc"},
      {"SRC.OLD/MAIN.C", ".C"},
      {"drivers/x.mod.c", ".c"},
      {"main.cc.o", ".o"},
      {"pkg.tar.gz", ".gz"},
      {"x..c", ".c"},
      {".bashrc", ""},
      {"dir/.bashrc", ""},
      {".hidden.c", ".c"},
      {"Makefile", ""},
      {"v1.2/Makefile", ""},
      {"x.", ""},
      {"src/x.", ""},
      {"a.b/", ""},
      {"", ""},
      {".", ""},
      {"..", ""},
      {"...", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.ext, ext_of(c.path)) << c.path;
  EXPECT_EQ(8u, extension_of("Makefile"));
  EXPECT_EQ(4u, extension_of("main.c"));
  // The "." at offset 6 belongs to the directory "proj-1.2" and is passed over; the name starts at
  // 9 and its own "." is at 13.
  EXPECT_EQ(13u, extension_of("proj-1.2/main.c"));
}

// The extension is matched whole and in either case: x.Cpp is C, while x.ccc, x.cp and x.exe1 fall
// to kKindOther. The last extension alone decides, so main.cc.o is binary and x.c.bak is not C.
// Headers and .s files are kKindOther, whatever their case.
TEST(FilesPaths, ClassifyFile) {
  struct Case {
    const char* path;
    int kind;
  } cases[] = {
      {"main.c", kKindC},          {"MAIN.CPP", kKindC},
      {"x.Cpp", kKindC},           {"../SRC/MAIN.C", kKindC},
      {"./MAIN.C", kKindC},        {"boot.asm", kKindAsm},
      {"boot.A", kKindAsm},        {"prog.exe", kKindBinary},
      {"prog.o", kKindBinary},     {"lib.Obj", kKindBinary},
      {"a.zip", kKindBinary},      {"a.pcx", kKindBinary},
      {"x.h", kKindOther},         {"Makefile", kKindOther},
      {"x.", kKindOther},          {"SRC.OLD/MAIN.C", kKindC},
      {"proj-1.2/main.c", kKindC}, {"x.mod.c", kKindC},
      {"main.cc.o", kKindBinary},  {"sub/../main.c", kKindC},
      {".bashrc", kKindOther},     {"CMakeFiles/zelk.dir/a.c", kKindC},
      {"lib.so.6.zip", kKindBinary}, {"v2.asm/Makefile", kKindOther},
      {"x.cc", kKindC},            {"x.CXX", kKindC},
      {"x.c++", kKindC},           {"src/a.b/x.Cc", kKindC},
      {"x.hpp", kKindOther},       {"x.hh", kKindOther},
      {"x.hxx", kKindOther},       {"x.H", kKindOther},
      {"start.s", kKindOther},     {"start.S", kKindOther},
      {"x.cxx.o", kKindBinary},    {"x.ccc", kKindOther},
      {"x.c+", kKindOther},        {"x.cp", kKindOther},
      {"x.c.bak", kKindOther},     {"x.exe1", kKindOther},
      {"", kKindOther},
  };
  for (const Case& c : cases) EXPECT_EQ(c.kind, kind_of(c.path)) << c.path;
}

TEST(FilesPaths, ClassifyFileBinaryOption) {
  // Under /b everything is binary; /nt leaves the kinds alone.
  EXPECT_EQ(kKindBinary, kind_of("x.h", 2));
  // By extension these two would be kKindC and kKindOther, which shows that the option outranks
  // the extension.
  EXPECT_EQ(kKindBinary, kind_of("main.c", 2));
  EXPECT_EQ(kKindBinary, kind_of("Makefile", 2));
  EXPECT_EQ(kKindC, kind_of("main.c", 1));
  EXPECT_EQ(kKindOther, kind_of("x.h", 1));
}

// The pattern has to cover the whole name. "*" may take nothing, so "*.c" matches ".c", while "?"
// takes exactly one character. ASCII letters match in either case, but bytes above 0x7F must be
// equal: \xe9 does not match \xc9. "*.*" also takes names without a ".", such as "Makefile".
// "*aab" against "aaab" needs a retry: with "*" empty, "aa" fits and "b" meets an "a", so "*" has
// to take one character and start again.
TEST(FilesPaths, WildcardMatch) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.c", "main.c", true},     {"*.C", "main.c", true},
      {"*.c", "MAIN.C", true},     {"*.c", "main.cc", false},
      {"*.c", ".c", true},         {"*.c", "c", false},
      {"*", "", true},             {"*", "anything", true},
      {"*.*", "Makefile", true},   {"*.*", "a.b", true},
      {"*.*", "x", true},          {"*.h", "Makefile", false},
      {"?.c", "a.c", true},        {"?.c", ".c", false},
      {"?.c", "ab.c", false},      {"a?c", "abc", true},
      {"a?c", "ac", false},        {"m*n.c", "main.c", true},
      {"m*n.c", "mn.c", true},     {"m*n.c", "mnx.c", false},
      {"*a*b*", "xaybz", true},    {"*a*b*", "xbya", false},
      {"**", "x", true},           {"main.c", "MAIN.C", true},
      {"main.c", "main.h", false}, {"", "", true},
      {"", "x", false},            {"x", "", false},
      {"*ab", "aab", true},        {"*aab", "aaab", true},
      {"\xe9*", "\xe9t\xe9", true}, {"\xe9*", "\xc9t\xe9", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.match, wildcard_match(c.pattern, c.name))
        << "'" << c.pattern << "' vs '" << c.name << "'";
  }
}

// A class takes exactly one character, so "[ch]" fails on both "" and "ch". Letter case is ignored
// before the complement is applied: "[!ch]" refuses "H" as well as "c". The reversed range "[z-a]"
// does not take "m". In "[ab][" the first bracket is a class and the second, never closed, has to
// be found in the name as it stands.
TEST(FilesPaths, WildcardMatchBracketClasses) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.[ch]", "main.c", true},    {"*.[ch]", "x.h", true},
      {"*.[ch]", "X.H", true},       {"*.[CH]", "x.h", true},
      {"*.[ch]", "x.cc", false},     {"*.[ch]", "x.o", false},
      {"*.[ch]", "x.", false},       {"[ch]", "c", true},
      {"[ch]", "", false},           {"[ch]", "ch", false},
      // Ranges, either case of a letter.
      {"x[0-9].c", "x7.c", true},    {"x[0-9].c", "xa.c", false},
      {"[a-c]*", "Beta", true},      {"[A-C]*", "beta", true},
      {"[a-c]*", "delta", false},    {"[z-a]", "m", false},
      {"[a-cx-z]", "y", true},       {"[a-cx-z]", "m", false},
      // The complement, both spellings.
      {"[!ch]", "o", true},          {"[!ch]", "c", false},
      {"[!ch]", "H", false},         {"[^ch]", "o", true},
      {"[^ch]", "C", false},         {"*.[!o]", "x.c", true},
      {"*.[!o]", "x.O", false},      {"[!a-z]*", "_x", true},
      {"[!a-z]*", "Qx", false},
      // "]" first is a member; "-" first or last is one too.
      {"[]a]", "]", true},           {"[]a]", "a", true},
      {"[]a]", "b", false},          {"[!]a]", "b", true},
      {"[!]a]", "]", false},         {"[-a]", "-", true},
      {"[a-]", "-", true},           {"[a-]", "b", false},
      // An unclosed "[" is a plain character, also after a class.
      {"a[b", "a[b", true},          {"a[b", "ab", false},
      {"[", "[", true},              {"[]", "[]", true},
      {"[!]", "[!]", true},          {"*[x", "ab[x", true},
      {"[ab][", "a[", true},         {"[ab][", "a", false},
      // With "*" and "?" around it.
      {"*[0-9]?.c", "v10x.c", true}, {"*[0-9]?.c", "vx.c", false},
      {"*[ab]*[ab]", "xaxb", true},  {"*[ab]*[ab]", "xaxc", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.match, wildcard_match(c.pattern, c.name))
        << "'" << c.pattern << "' vs '" << c.name << "'";
  }
}

TEST(FilesPaths, WildcardMatchLongNamesStaysFast) {
  // A pattern that backtracks a lot must still end quickly.
  std::string name(5000, 'a');
  // Trying each placement of the five a's among 5000 would take about 2.6e16 attempts before
  // giving up. Going back to the latest "*" alone is enough for a correct answer and avoids that.
  // No time is measured here; a matcher that tries them all shows up as a test that does not end.
  EXPECT_FALSE(wildcard_match("*a*a*a*a*a*b", name.c_str()));
  name += 'b';
  // One "b" at the end turns the same search into a match, the last "*" taking the a's left over.
  EXPECT_TRUE(wildcard_match("*a*a*a*a*a*b", name.c_str()));
}

// A "[" makes a wildcard when a class is closed after it, in step with how wildcard_match reads
// it. In "[]]" the first "]" is a member and the second closes the class, while "[]" and "[!]"
// have nothing left to close them. In "a[b[c]" the class opened by the first "[" is closed at the
// end. If the two functions disagreed, a name like "a[b" could be taken for a pattern by one and
// for plain text by the other.
TEST(FilesPaths, HasWildcards) {
  EXPECT_TRUE(has_wildcards("*.c"));
  EXPECT_TRUE(has_wildcards("a?.c"));
  EXPECT_FALSE(has_wildcards("main.c"));
  EXPECT_FALSE(has_wildcards(""));
  EXPECT_TRUE(has_wildcards("*.[ch]"));
  EXPECT_TRUE(has_wildcards("[!x]"));
  EXPECT_TRUE(has_wildcards("[]]"));
  EXPECT_TRUE(has_wildcards("a[b[c]"));
  EXPECT_FALSE(has_wildcards("a[b"));
  EXPECT_FALSE(has_wildcards("[]"));
  EXPECT_FALSE(has_wildcards("[!]"));
  EXPECT_FALSE(has_wildcards("x]y"));
}

}  // namespace
