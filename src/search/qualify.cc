// Candidate qualification. A candidate is a run of bytes that already equals
// one alternative; here the /i and /e sets, the /z and /v line position and
// the /w word position decide whether it counts. The sets work on a scratch
// copy in work_buf because an include character uses up the occurrence it
// finds; the position tests read the line itself.
#include "search/qualify.h"

#include <algorithm>

#include "cli/char_class.h"

namespace {

// Position of the first `c` in buf[from, to), or `to` when there is none.
size_t find_byte(const unsigned char* buf, size_t from, size_t to, unsigned char c) {
  for (size_t i = from; i < to; ++i)
    if (buf[i] == c) return i;
  return to;
}

bool sets_pass(const Settings& s, std::vector<unsigned char>& work, const unsigned char* line,
               size_t len, size_t p, size_t end) {
  // Grows to the longest line seen, then stays: no allocation per candidate
  // in the steady state.
  if (work.size() < len + 1) work.resize(len + 1);
  unsigned char* copy = work.data();
  std::copy(line, line + len, copy);
  copy[len] = 0;

  // Set 0: before the match; set 1: the whole line; set 2: after the match.
  const size_t first[3] = {0, 0, end};
  const size_t last[3] = {p, len, len};
  for (int set = 0; set < 3; ++set) {
    const size_t from = first[set], to = last[set];
    for (int k = 0; k < s.include_count[set]; ++k) {
      size_t at = find_byte(copy, from, to, s.include_chars[set][k]);
      if (at == to) return false;
      copy[at] = 0;  // used up for every later test of this candidate
    }
    for (int k = 0; k < s.exclude_count[set]; ++k)
      if (find_byte(copy, from, to, s.exclude_chars[set][k]) != to) return false;
  }
  return true;
}

bool line_position_passes(const Settings& s, const unsigned char* line, size_t len,
                          size_t p, size_t end) {
  const int mask = s.line_mode + s.trimmed_line_mode;
  size_t b = p, e = end;
  if (s.trimmed_line_mode != 0) {
    while (b != 0 && !is_word_char(line[b - 1])) --b;
    while (e < len && !is_word_char(line[e])) ++e;
  }
  const bool at_start = b == 0;
  const bool at_end = e >= len;
  if (at_start ? (mask & 2) : (mask & 1)) return false;
  if (at_end ? (mask & 2) : (mask & 4)) return false;
  return true;
}

bool word_position_passes(int mode, bool asm_file, const unsigned char* line, size_t len,
                          size_t p, size_t end) {
  bool before = true;
  if (p != 0) {
    unsigned char b = line[p - 1];
    // In assembler an underscore before a name is part of the symbol's
    // decoration, not of the word: look past one.
    if (asm_file && b == '_') b = p >= 2 ? line[p - 2] : 0;
    before = !is_word_char(b);
  }
  const bool after = end >= len || !is_word_char(line[end]);
  if ((mode & 2) && (before || after)) return false;
  if ((mode & 1) && !before) return false;
  if ((mode & 4) && !after) return false;
  return true;
}

}  // namespace

int qualify_match(const Settings& s, bool asm_file, int match_len,
                  std::vector<unsigned char>* work, const unsigned char* line, size_t len,
                  size_t p) {
  size_t end = p + static_cast<size_t>(std::max(match_len, 0));
  if (end > len) end = len;  // an alternative ending in NUL ends at the terminator

  if ((s.include_total != 0 || s.exclude_total != 0) && !sets_pass(s, *work, line, len, p, end))
    return 0;
  if (s.line_mode + s.trimmed_line_mode != 0 &&
      !line_position_passes(s, line, len, p, end))
    return 0;
  if (s.word_mode != 0 && !word_position_passes(s.word_mode, asm_file, line, len, p, end)) return 0;
  return 1;
}
