// Finding where an alternative may start, over a whole block at once: the
// fast path of the text scan uses it to skip the lines in which no
// alternative occurs, and the exact per-line scan uses it to skip positions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/char_class.h"
#include "base/state.h"
#include "search/simd_level.h"
#include "search/teddy.h"

// What is known of the alternatives before the search starts.
struct CandidateFinder {
  int count = 0;
  bool first_byte[256] = {};   // bytes some alternative begins with
  int distinct_first = 0;      // how many such bytes
  unsigned char firsts[3] = {};  // the first three of them
  // Each alternative is looked for by its two rarest bytes at once (one byte
  // for an alternative of length 1); a block position whose bytes agree with
  // some alternative's pair is then compared in full.
  struct Probe {
    unsigned char byte1, byte2;
    unsigned char byte1_other, byte2_other;  // the other letter case under /g
    unsigned char off1, off2;
  };
  Probe probes[kMaxAlternatives] = {};
  size_t max_off = 0;  // the largest offset of any probe
  // Some alternative holds a NUL byte: such an alternative can match at the
  // end of a line, which the block search cannot see.
  bool has_nul = false;
  // /g: the block is searched as it was read, letters matching either case
  // (the alternatives are upper-case already).
  bool fold = false;
  // The vector instructions the searches use, chosen when it is built.
  SimdLevel level = SimdLevel::kScalar;
  // Several alternatives: the nibble tables, when the level is AVX2.
  TeddyTables teddy;
};

void build_finder(const PatternSet& set, bool fold, CandidateFinder* f);

// The one comparison of an alternative with the bytes at a position:
// whether alternative `i` of `set` stands in full at buf[q], within
// [q, to). Under `fold` the bytes are upper-cased first (the alternatives
// are upper-case already).
inline bool alternative_at(const PatternSet& set, int i, const unsigned char* buf, size_t q,
                           size_t to, bool fold) {
  const size_t n = static_cast<size_t>(set.pattern_len[i]);
  if (n == 0 || q + n > to) return false;
  const unsigned char* alt = set.pattern_text[i];
  if (!fold) {
    if (n >= 4) {
      // Most positions a block search lets through differ in their first
      // bytes.
      uint32_t a, b;
      std::memcpy(&a, buf + q, 4);
      std::memcpy(&b, alt, 4);
      if (a != b) return false;
    }
    return std::memcmp(buf + q, alt, n) == 0;
  }
  for (size_t k = 0; k < n; ++k)
    if (upper_byte(buf[q + k]) != alt[k]) return false;
  return true;
}

// How common each byte is in C and C++ source, as a rank: 0 for the rarest
// byte, 255 for the most common.
extern const unsigned char kByteRank[256];

// The first position q in [from, to) at which some alternative's bytes all
// stand (within [from, to), letters in either case under fold), or `to`
// when there is none. Every occurrence
// that lies within [from, to) is at or after the position returned.
size_t find_occurrence(const CandidateFinder& f, const PatternSet& set,
                       const unsigned char* buf, size_t from, size_t to);

// The first position in [from, to) holding a byte some alternative begins
// with, or `to`.
size_t find_first_byte(const CandidateFinder& f, const unsigned char* buf,
                       size_t from, size_t to);
