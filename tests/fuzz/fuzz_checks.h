// What must hold of the settings and the compiled pattern after any
// arguments, checked by the fuzz targets: a violation is reported and
// aborts, so libFuzzer keeps the input.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/zelk.h"

namespace fuzz_checks {

[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

// A plain function rather than assert, so the checks still run in a build with NDEBUG defined.
inline void expect(bool ok, const char* what) {
  if (!ok) fail(what);
}

// Accepts any combination of three bits, 0 to 7; a negative value or 8 fails.
inline bool position_mode(int bits) { return bits >= 0 && bits <= 7; }

inline void check_settings(const Zelk& z) {
  const Settings& s = z.settings;
  const PatternSet& p = z.pattern;
  // Comes first because both loops below take their bounds from this count.
  expect(p.pattern_count >= 0 && p.pattern_count <= kMaxAlternatives, "pattern_count in range");
  for (int i = 0; i < p.pattern_count; ++i)
    expect(p.pattern_len[i] >= 1 && p.pattern_len[i] <= kMaxAlternativeLen,
           "alternative length in range");
  // Unused slots must read as length 0, so a length left behind by a longer list is caught: with a
  // count of 2, slots 2 and up are tested.
  for (int i = p.pattern_count; i < kMaxAlternatives; ++i)
    expect(p.pattern_len[i] == 0, "no length beyond the count");
  for (int set = 0; set < 3; ++set) {
    expect(s.include_count[set] >= 0 && s.include_count[set] <= kMaxSetChars, "include set size");
    expect(s.exclude_count[set] >= 0 && s.exclude_count[set] <= kMaxSetChars, "exclude set size");
  }
  expect(s.stop_text_len >= 0 && s.stop_text_len <= kMaxStopText, "stop text length");
  // The length was bounded just above, so this index is at most kMaxStopText.
  expect(s.stop_text[s.stop_text_len] == 0, "stop text terminated");
  // Either 0 or 2 to 16; a size of 1 is refused.
  expect(s.tab_option == 0 || (s.tab_option >= 2 && s.tab_option <= 16), "tab size");
  expect(position_mode(s.word_mode) && position_mode(s.line_mode) &&
             position_mode(s.trimmed_line_mode),
         "position tests");
  // Both may be zero, but not both nonzero.
  expect(!(s.line_mode && s.trimmed_line_mode), "one line test at a time");
  expect(s.comment_option <= kCommentsAsmElsewhere, "comment option");
  expect(s.binary_option <= kBinaryAll, "binary option");
  expect(s.blank_lines_after >= 0, "blank lines after a group");
  expect(s.lines_after_match >= 1, "lines after a match");
  for (const std::string_view spec : z.specs.file_specs)
    expect(spec.find('\0') == std::string_view::npos, "file pattern without NUL");
}

// Splits fuzz input into arguments at line ends, at most `most`.
inline std::vector<std::string> split_lines(const unsigned char* data, size_t size, size_t most) {
  std::vector<std::string> out;
  std::string cur;
  // Reaching the cap ends the loop and drops the remaining input: "a\n\nb" gives "a", "", "b" with
  // a cap of 3, but "a", "" with 2.
  for (size_t i = 0; i < size && out.size() < most; ++i) {
    if (data[i] == '\n') {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += static_cast<char>(data[i]);
    }
  }
  // Keeps a last line that has no line end; "a\n" still gives one argument, not an extra empty
  // one.
  if (out.size() < most && !cur.empty()) out.push_back(cur);
  return out;
}

}  // namespace fuzz_checks
