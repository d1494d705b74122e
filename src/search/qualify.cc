// Candidate qualification. A candidate is a run of bytes that already equals
// one alternative; here the /i and /e sets, the /z and /v line position and
// the /w word position decide whether it counts.
//
// The sets work as on a scratch copy of the line in which an include
// character uses up (overwrites with 0) the occurrence it finds. The plain
// form does exactly that, in work_buf. The kept form reaches the same answer
// from the line's occurrence lists: an include character c other than 0
// always takes the first occurrence of c not yet used up, so what sets 0 and
// 1 have used of c is the first `taken` occurrences, and set 2 uses the
// occurrences from the first one at or after the match end (and after those
// taken) on. A set character 0 finds the line's own 0 bytes and every
// position used up so far, and uses up nothing new.
#include "search/qualify.h"

#include <algorithm>
#include <cstring>

#include "base/char_class.h"

namespace {

constexpr size_t kNone = SIZE_MAX;

// Position of the first `c` in buf[from, to), or `to` when there is none.
size_t find_byte(const unsigned char* buf, size_t from, size_t to, unsigned char c) {
  for (size_t i = from; i < to; ++i)
    if (buf[i] == c) return i;
  return to;
}

bool sets_pass_plain(const QualifyContext& q, const unsigned char* line, size_t len, size_t p,
                     size_t end) {
  const Settings& s = *q.settings;
  std::vector<unsigned char>& work = *q.work;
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

void make_slots(const Settings& s, LineFacts& f) {
  f.slots_made = true;
  bool seen[256] = {};
  unsigned char order[256];
  int n = 0;
  for (int set = 0; set < 3; ++set) {
    for (int k = 0; k < s.include_count[set]; ++k) {
      unsigned char c = s.include_chars[set][k];
      if (!seen[c]) seen[c] = true, order[n++] = c;
    }
    for (int k = 0; k < s.exclude_count[set]; ++k) {
      unsigned char c = s.exclude_chars[set][k];
      if (!seen[c]) seen[c] = true, order[n++] = c;
    }
  }
  f.slot_count = n;
  std::memset(f.slot, n, sizeof f.slot);
  for (int k = 0; k < n; ++k) f.slot[order[k]] = static_cast<uint8_t>(k);
}

// The occurrence lists of the line: a count, then the positions grouped by
// slot, in order of position within each.
void find_set_chars(LineFacts& f) {
  f.sets_found = true;
  const int n = f.slot_count;
  size_t count[kMaxSetSlots + 1] = {};
  const unsigned char* line = f.line;
  for (size_t i = 0; i < f.len; ++i) ++count[f.slot[line[i]]];
  size_t at = 0;
  for (int k = 0; k < n; ++k) {
    f.first[k] = at;
    at += count[k];
    f.cursor[k] = 0;
    f.cursor_at[k] = 0;
  }
  f.first[n] = at;
  if (f.positions.size() < at) f.positions.resize(at);
  size_t fill[kMaxSetSlots + 1];
  std::copy(f.first, f.first + n, fill);
  size_t* out = f.positions.data();
  for (size_t i = 0; i < f.len; ++i) {
    unsigned k = f.slot[line[i]];
    if (k != static_cast<unsigned>(n)) out[fill[k]++] = i;
  }
}

// The index of the first occurrence of slot k at or after `end`, found from
// the cursor at the candidate's position p (p <= end).
size_t index_at_or_after(LineFacts& f, int k, size_t p, size_t end) {
  const size_t* o = f.positions.data() + f.first[k];
  const size_t n = f.first[k + 1] - f.first[k];
  size_t& c = f.cursor[k];
  if (p < f.cursor_at[k]) c = static_cast<size_t>(std::lower_bound(o, o + c, p) - o);
  while (c < n && o[c] < p) ++c;
  f.cursor_at[k] = p;
  size_t i = c;
  while (i < n && o[i] < end) ++i;
  return i;
}

bool sets_pass_kept(const Settings& s, LineFacts& f, size_t p, size_t end) {
  if (!f.slots_made) make_slots(s, f);
  if (!f.sets_found) find_set_chars(f);
  const size_t len = f.len;
  const int n_slots = f.slot_count;
  size_t taken[kMaxSetSlots];  // used up by sets 0 and 1: the first ones
  size_t next2[kMaxSetSlots];  // set 2 takes from here on; kNone until known
  for (int k = 0; k < n_slots; ++k) taken[k] = 0, next2[k] = kNone;
  size_t used[3 * kSetRoom];
  int used_count = 0;
  const size_t from[3] = {0, 0, end};
  const size_t to[3] = {p, len, len};

  // Whether the copy holds a 0 in the set's region: a 0 of the line, or a
  // position used up.
  auto zero_in = [&](int set, int k) {
    const size_t* o = f.positions.data() + f.first[k];
    const size_t n = f.first[k + 1] - f.first[k];
    size_t i = set == 2 ? index_at_or_after(f, k, p, end) : 0;
    if (i < n && o[i] < to[set]) return true;
    for (int u = 0; u < used_count; ++u)
      if (used[u] >= from[set] && used[u] < to[set]) return true;
    return false;
  };
  // The index of the first occurrence of slot k that the set may still use.
  auto next_free = [&](int set, int k) {
    if (set < 2) return taken[k];
    if (next2[k] == kNone) next2[k] = std::max(index_at_or_after(f, k, p, end), taken[k]);
    return next2[k];
  };

  for (int set = 0; set < 3; ++set) {
    for (int j = 0; j < s.include_count[set]; ++j) {
      const unsigned char c = s.include_chars[set][j];
      const int k = f.slot[c];
      if (c == 0) {
        if (!zero_in(set, k)) return false;
        continue;
      }
      const size_t* o = f.positions.data() + f.first[k];
      const size_t n = f.first[k + 1] - f.first[k];
      size_t i = next_free(set, k);
      if (i >= n || o[i] >= to[set]) return false;
      used[used_count++] = o[i];
      if (set < 2)
        ++taken[k];
      else
        ++next2[k];
    }
    for (int j = 0; j < s.exclude_count[set]; ++j) {
      const unsigned char c = s.exclude_chars[set][j];
      const int k = f.slot[c];
      if (c == 0) {
        if (zero_in(set, k)) return false;
        continue;
      }
      const size_t* o = f.positions.data() + f.first[k];
      const size_t n = f.first[k + 1] - f.first[k];
      size_t i = next_free(set, k);
      if (i < n && o[i] < to[set]) return false;
    }
  }
  return true;
}

// /v walks from the match over the non-word bytes on both sides: it reaches
// the line's start exactly when no word character stands before the match,
// and its end when none stands after it.
void find_words(LineFacts& f) {
  f.words_found = true;
  size_t a = 0;
  while (a < f.len && !is_word_char(f.line[a])) ++a;
  size_t b = a == f.len ? 0 : f.len;  // none at all: nothing after any match
  while (b > a && !is_word_char(f.line[b - 1])) --b;
  f.first_word = a;
  f.last_word_end = b;
}

bool line_position_passes(int mask, bool at_start, bool at_end) {
  if (at_start ? (mask & 2) : (mask & 1)) return false;
  if (at_end ? (mask & 2) : (mask & 4)) return false;
  return true;
}

bool line_position_plain(const Settings& s, const unsigned char* line, size_t len, size_t p,
                         size_t end) {
  size_t b = p, e = end;
  if (s.trimmed_line_mode != 0) {
    while (b != 0 && !is_word_char(line[b - 1])) --b;
    while (e < len && !is_word_char(line[e])) ++e;
  }
  return line_position_passes(s.line_mode + s.trimmed_line_mode, b == 0, e >= len);
}

bool line_position_kept(const Settings& s, LineFacts& f, size_t p, size_t end) {
  if (s.trimmed_line_mode == 0) return line_position_passes(s.line_mode, p == 0, end >= f.len);
  if (!f.words_found) find_words(f);
  return line_position_passes(s.trimmed_line_mode, f.first_word >= p, f.last_word_end <= end);
}

bool word_position_passes(const QualifyContext& q, const unsigned char* line, size_t len,
                          size_t p, size_t end) {
  const int mode = q.settings->word_mode;
  bool before = true;
  if (p != 0) {
    unsigned char b = line[p - 1];
    // In assembler an underscore before a name is part of the symbol's
    // decoration, not of the word: look past one.
    if (q.asm_file && b == '_') b = p >= 2 ? line[p - 2] : 0;
    before = !is_word_char(b);
  }
  const bool after = end >= len || !is_word_char(line[end]);
  if ((mode & 2) && (before || after)) return false;
  if ((mode & 1) && !before) return false;
  if ((mode & 4) && !after) return false;
  return true;
}

size_t match_end(int match_len, size_t len, size_t p) {
  size_t end = p + static_cast<size_t>(std::max(match_len, 0));
  return end > len ? len : end;  // an alternative ending in NUL ends at the terminator
}

}  // namespace

void begin_line(LineFacts& facts, const unsigned char* line, size_t len) {
  facts.line = line;
  facts.len = len;
  facts.set_candidates = 0;
  facts.words_found = false;
  facts.sets_found = false;
}

bool qualify_match(const QualifyContext& q, int match_len, LineFacts& f, size_t p) {
  const Settings& s = *q.settings;
  const unsigned char* line = f.line;
  const size_t len = f.len;
  const size_t end = match_end(match_len, len, p);

  if (s.include_total != 0 || s.exclude_total != 0) {
    bool plain = f.plain_first && f.set_candidates == 0;
    ++f.set_candidates;
    if (plain ? !sets_pass_plain(q, line, len, p, end) : !sets_pass_kept(s, f, p, end))
      return false;
  }
  if (s.line_mode + s.trimmed_line_mode != 0 && !line_position_kept(s, f, p, end)) return false;
  if (s.word_mode != 0 && !word_position_passes(q, line, len, p, end)) return false;
  return true;
}

bool qualify_match(const QualifyContext& q, int match_len, const unsigned char* line,
                  size_t len, size_t p) {
  const Settings& s = *q.settings;
  const size_t end = match_end(match_len, len, p);
  if ((s.include_total != 0 || s.exclude_total != 0) && !sets_pass_plain(q, line, len, p, end))
    return false;
  if (s.line_mode + s.trimmed_line_mode != 0 && !line_position_plain(s, line, len, p, end))
    return false;
  if (s.word_mode != 0 && !word_position_passes(q, line, len, p, end)) return false;
  return true;
}
