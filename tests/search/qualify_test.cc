#include "search/qualify.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/char_class.h"

using namespace std::string_literals;

namespace {

// Sets up the switches a case names, written as short words separated by
// blanks: "w", "w0".."w2", "z", "z0".."z2", "v", "v0".."v2" set the position
// modes; "i0((" or "e1;" add characters to a set; "g" folds case as the
// driver does; "asm" makes the file an assembler file.
struct Switches {
  Settings settings;
  bool asm_file = false;
  std::vector<unsigned char> work;  // the set tests' copy

  QualifyContext context() { return QualifyContext{&settings, asm_file, &work}; }
  int qualify(const unsigned char* line, size_t len, size_t p, int match_len) {
    return qualify_match(context(), match_len, line, len, p);
  }
  int qualify(LineFacts& facts, size_t p, int match_len) {
    return qualify_match(context(), match_len, facts, p);
  }
};

void apply(Switches& z, const std::string& words) {
  Settings& s = z.settings;
  size_t i = 0;
  while (i < words.size()) {
    size_t j = words.find(' ', i);
    if (j == std::string::npos) j = words.size();
    std::string w = words.substr(i, j - i);
    i = j + 1;
    if (w.empty()) continue;
    if (w == "g") {
      s.ignore_case = true;
    } else if (w == "asm") {
      z.asm_file = true;
    } else if (w[0] == 'w' || w[0] == 'z' || w[0] == 'v') {
      int mode = w.size() == 1 ? 5 : 1 << (w[1] - '0');
      (w[0] == 'w' ? s.word_mode : w[0] == 'z' ? s.line_mode : s.trimmed_line_mode) = mode;
    } else if (w[0] == 'i' || w[0] == 'e') {
      int set = w[1] - '0';
      unsigned char* chars = w[0] == 'i' ? s.include_chars[set] : s.exclude_chars[set];
      int& count = w[0] == 'i' ? s.include_count[set] : s.exclude_count[set];
      for (size_t k = 2; k < w.size(); ++k) chars[count++] = w[k];
    } else {
      ADD_FAILURE() << "unknown word " << w;
    }
  }
  for (int set = 0; set < 3; ++set) {
    s.include_total += s.include_count[set];
    s.exclude_total += s.exclude_count[set];
    if (s.ignore_case) {
      fold_upper_bytes(s.include_chars[set], s.include_count[set]);
      fold_upper_bytes(s.exclude_chars[set], s.exclude_count[set]);
    }
  }
}

// Runs one candidate: the first occurrence of `match` in `line`. The line
// sits in a buffer of exactly its length, so a read of line[len] is caught
// under the address sanitizer.
int qualify(const std::string& words, std::string line, std::string match) {
  Switches z;
  apply(z, words);
  if (z.settings.ignore_case) {
    fold_upper_bytes(reinterpret_cast<unsigned char*>(line.data()), line.size());
    fold_upper_bytes(reinterpret_cast<unsigned char*>(match.data()), match.size());
  }
  size_t p = line.find(match);
  EXPECT_NE(p, std::string::npos) << "'" << match << "' not in '" << line << "'";
  if (p == std::string::npos) return -1;
  std::vector<unsigned char> exact(line.begin(), line.end());
  return z.qualify(exact.data(), exact.size(), p, static_cast<int>(match.size()));
}

struct Case {
  const char* words;
  std::string line;
  const char* match;
  int expected;
};

void run_table(const std::vector<Case>& cases) {
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, qualify(c.words, c.line, c.match))
        << "switches '" << c.words << "', line '" << c.line << "', match '" << c.match
        << "'";
}

TEST(QualifyTest, NoTestsPassEverything) {
  run_table({
      {"", "anything X here", "X", 1},
      {"", "X", "X", 1},
  });
}

TEST(QualifyTest, CharacterSets) {
  run_table({
      // Each include character uses up the occurrence it found.
      {"i0((", "((X", "X", 1},
      {"i0((", "(X", "X", 0},
      {"i0((", "(a(X", "X", 1},
      // Include then exclude of one character: exactly one occurrence.
      {"i1( e1(", "f(a) X", "X", 1},
      {"i1( e1(", "f(a(X", "X", 0},
      {"i1( e1(", "f X", "X", 0},
      // Set 0 takes the only '(' before set 1 looks for one.
      {"i0( i1(", "F(X", "X", 0},
      {"i0( i1(", "F((X", "X", 1},
      {"i0( i1(", "F(X(", "X", 1},
      // Region 1 holds the match itself.
      {"e1X", "aXb", "X", 0},
      {"i1X", "aXb", "X", 1},
      // Region 0 is empty when the match begins the line, region 2 when it
      // closes it.
      {"i0a", "Xa", "X", 0},
      {"e0a", "Xa", "X", 1},
      {"e2a", "aX", "X", 1},
      {"i2a", "aX", "X", 0},
      {"i2a", "Xa", "X", 1},
      {"e0a", "aX", "X", 0},
      // Regions split at the match: before, after.
      {"e0=", "a = X(", "X", 0},
      {"e0=", "X(b = 1)", "X", 1},
      {"e2;", "X;", "X", 0},
      {"e2;", ";X", "X", 1},
      // A region runs to its end position, not to a 0 byte inside it.
      {"i0(", "a\0(X"s, "X", 1},
      {"e2;", "X\0;"s, "X", 0},
  });
}

TEST(QualifyTest, CharacterSetsUnderIgnoreCase) {
  run_table({
      {"g i0x", "x=Y", "Y", 1},
      {"g i0x", "X=Y", "Y", 1},
      {"i0x", "X=Y", "Y", 0},
      {"i0x", "x=Y", "Y", 1},
      {"g e0x", "X=Y", "Y", 0},
      // Only letters fold; other bytes compare exactly.
      {"g i0[", "{Y", "Y", 0},
  });
}

TEST(QualifyTest, LinePosition) {
  run_table({
      {"z", "X", "X", 1},
      {"z", "X ", "X", 0},
      {"z", " X", "X", 0},
      {"z2", "aX", "X", 1},
      {"z2", "aX ", "X", 0},
      {"z0", "Xa", "X", 1},
      {"z0", "aX", "X", 0},
      {"z1", "aXb", "X", 1},
      {"z1", "Xab", "X", 0},
      {"z1", "abX", "X", 0},
      {"z1", "X", "X", 0},
      // /v passes over non-word bytes at both ends.
      {"v", "X ", "X", 1},
      {"v2", "aX ", "X", 1},
      {"v", "    return;", "return", 1},
      {"v", "(return)", "return", 1},
      {"v", "\treturn", "return", 1},
      {"v", "x = return;", "return", 0},
      {"v", "return x;", "return", 0},
      {"v0", "  *Xa", "X", 1},
      {"v0", "a X", "X", 0},
      {"v1", "a X b", "X", 1},
      {"v1", "(X)", "X", 0},
      {"v1", "-X b", "X", 0},
      // Bytes from 0x80 up are not word characters.
      {"v", "\xC3\xA9X\xA9", "X", 1},
      {"v", "\xC3\xA9X\xA9z", "X", 0},
  });
}

TEST(QualifyTest, WordPosition) {
  run_table({
      {"w", "X", "X", 1},
      {"w", "a X b", "X", 1},
      {"w", "aX", "X", 0},
      {"w", "Xa", "X", 0},
      {"w", "a_X", "X", 0},
      {"w", "1X", "X", 0},
      {"w0", "X1", "X", 1},
      {"w0", "_X", "X", 0},
      {"w2", "1X", "X", 1},
      {"w2", "X_", "X", 0},
      {"w1", "hello", "ell", 1},
      {"w1", "hell", "ell", 0},
      {"w1", "ell", "ell", 0},
      {"w", "\xE9X\xE9", "X", 1},
      // The word test looks only at the neighbouring bytes, not at the /v
      // walk.
      {"v w", "-Xa-", "X", 0},
      {"v w", "(X)", "X", 1},
  });
}

TEST(QualifyTest, AssemblerUnderscore) {
  run_table({
      {"asm w0", "CALL _FOO", "FOO", 1},
      {"asm w0", "_FOO", "FOO", 1},
      {"asm w0", "A_FOO", "FOO", 0},
      {"asm w0", "__FOO", "FOO", 0},
      {"asm w", "CALL _FOO,", "FOO", 1},
      {"asm w1", "A_FOO_B", "FOO", 1},
      {"w0", "CALL _FOO", "FOO", 0},
      {"w0", "_FOO", "FOO", 0},
  });
}

// An alternative whose last byte is the terminator reaches one past the
// line; its end is the line's end.
TEST(QualifyTest, AlternativeEndingInTerminator) {
  const unsigned char line[] = {'a', ' ', 'X'};  // no terminator stored
  for (const char* words : {"w", "z2", "v2", "e2X i1X"}) {
    Switches z;
    apply(z, words);
    EXPECT_EQ(1, z.qualify(line, sizeof line, 2, 2)) << words;
  }
}

// Without a set test the line is not copied; with one, the copy grows to the
// longest line and is then reused.
TEST(QualifyTest, WorkBufferUse) {
  Switches z;
  apply(z, "w");
  const std::string shorter = "a X b";
  EXPECT_EQ(1, z.qualify(reinterpret_cast<const unsigned char*>(shorter.data()),
                         shorter.size(), 2, 1));
  EXPECT_TRUE(z.work.empty());

  Switches s;
  apply(s, "i1(");
  const std::string longer = "f(" + std::string(500, 'a') + "X";
  EXPECT_EQ(1, s.qualify(reinterpret_cast<const unsigned char*>(longer.data()),
                         longer.size(), longer.size() - 1, 1));
  const unsigned char* grown = s.work.data();
  const std::string line = "f(X";
  EXPECT_EQ(1, s.qualify(reinterpret_cast<const unsigned char*>(line.data()), line.size(), 2, 1));
  EXPECT_EQ(grown, s.work.data());
}

// --- The kept form against the plain one ---------------------------------

// Random switches over a small alphabet, so that set characters recur, are
// used up and run out; a set character 0 finds used-up positions.
void random_switches(std::mt19937& rng, Switches& z) {
  static const unsigned char kAlphabet[] = {'a', 'X', '(', ' ', '_', '1', 0};
  Settings& s = z.settings;
  s = Settings{};
  auto pick = [&](int n) { return static_cast<int>(rng() % n); };
  for (int set = 0; set < 3; ++set) {
    s.include_count[set] = pick(4) == 0 ? pick(4) : 0;
    s.exclude_count[set] = pick(4) == 0 ? pick(3) : 0;
    for (int k = 0; k < s.include_count[set]; ++k)
      s.include_chars[set][k] = kAlphabet[pick(sizeof kAlphabet)];
    for (int k = 0; k < s.exclude_count[set]; ++k)
      s.exclude_chars[set][k] = kAlphabet[pick(sizeof kAlphabet)];
    s.include_total += s.include_count[set];
    s.exclude_total += s.exclude_count[set];
  }
  static const int kModes[] = {0, 0, 1, 2, 4, 5};
  (pick(2) ? s.line_mode : s.trimmed_line_mode) = kModes[pick(6)];
  s.word_mode = kModes[pick(6)];
  z.asm_file = pick(3) == 0;
}

std::vector<unsigned char> random_line(std::mt19937& rng) {
  static const unsigned char kBytes[] = {'a', 'X', '(', ' ', '_', '1', ';', 0xE9, 0};
  std::vector<unsigned char> line(rng() % 40);
  // Some lines are long runs of one byte, as in the lines that made the
  // per-candidate walks slow.
  unsigned char run = rng() % 3 == 0 ? kBytes[rng() % sizeof kBytes] : 'a';
  bool runs = run != 'a';
  for (unsigned char& c : line) c = runs && rng() % 4 ? run : kBytes[rng() % sizeof kBytes];
  return line;
}

// Every position of a line in order, each with a few match lengths (the
// alternatives tried at one position), then some positions again out of
// order: each answer must be the plain form's.
TEST(QualifyTest, KeptFormAgreesWithThePlainForm) {
  std::mt19937 rng(20261220);
  for (int round = 0; round < 4000; ++round) {
    Switches z;
    random_switches(rng, z);
    LineFacts facts;
    facts.plain_first = round % 4 == 0;
    for (int line_no = 0; line_no < 5; ++line_no) {
      const std::vector<unsigned char> line = random_line(rng);
      const size_t len = line.size();
      begin_line(facts, line.data(), len);
      auto check = [&](size_t p, int match_len) {
        int plain = z.qualify(line.data(), len, p, match_len);
        int kept = z.qualify(facts, p, match_len);
        ASSERT_EQ(plain, kept) << "round " << round << " p " << p << " len " << match_len;
      };
      for (size_t p = 0; p < len; ++p)
        for (int match_len : {3, 1, 2}) check(p, match_len);
      for (int k = 0; k < 5 && len > 0; ++k) check(rng() % len, 1 + static_cast<int>(rng() % 3));
    }
  }
}

// A long line of non-word bytes with a candidate every tenth byte, under
// the switches whose tests once walked or copied the whole line per
// candidate: every candidate is decided, none qualifies.
TEST(QualifyTest, LongLineOfCandidates) {
  std::vector<unsigned char> line;
  for (int i = 0; i < 20000; ++i) {
    line.push_back('(');
    line.insert(line.end(), 9, ' ');
  }
  line.push_back(';');
  for (const char* words : {"v1", "i0x", "e1;", "i1( e1("}) {
    Switches z;
    apply(z, words);
    LineFacts facts;
    begin_line(facts, line.data(), line.size());
    int passed = 0;
    for (size_t p = 0; p < line.size(); p += 10) passed += z.qualify(facts, p, 1);
    EXPECT_EQ(0, passed) << words;
  }
}

}  // namespace
