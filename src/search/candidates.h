// Finding where an alternative may start, over a whole block at once: the
// fast path of the text scan uses it to skip the lines in which no
// alternative occurs, and the exact per-line scan uses it to skip positions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/state.h"
#include "search/alternative.h"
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
    // The bit in which a byte's two cases differ (0x20 for a letter under
    // /g, else 0): a byte b is byte1 or byte1_other exactly when
    // (b | case1) == (byte1 | case1), one compare for both cases.
    unsigned char case1, case2;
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

// The first position q in [from, to) at which some alternative's bytes all
// stand (within [from, to), letters in either case under fold), or `to`
// when there is none. Every occurrence
// that lies within [from, to) is at or after the position returned.
size_t find_occurrence(const CandidateFinder& f, const PatternSet& set,
                       const unsigned char* buf, size_t from, size_t to);

// As find_occurrence, counting the lines before the occurrence on the way:
// true, with *hit the position find_occurrence gives and *lines the LF
// bytes of [from, *hit), when no byte that ends a pass over clean lines
// (a NUL, a Ctrl-Z, a CR not part of a CR LF; search/line_counts.h) stands
// before it. False, with nothing found, when one does, or when the search
// has no such form (it has one for one alternative at the AVX2 level).
bool find_occurrence_counting(const CandidateFinder& f, const PatternSet& set,
                              const unsigned char* buf, size_t from, size_t to, size_t* hit,
                              size_t* lines);

// The first position in [from, to) holding a byte some alternative begins
// with, or `to`.
size_t find_first_byte(const CandidateFinder& f, const unsigned char* buf,
                       size_t from, size_t to);
