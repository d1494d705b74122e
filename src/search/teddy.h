// A block search for several alternatives at once: three bytes of each
// alternative (its rarest run of three, or all of a shorter one) are looked
// up by their low and high nibbles in small tables, 32 positions at a time,
// which names the few alternatives that can stand there; only those are then
// compared in full. Needs AVX2.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/state.h"

struct TeddyTables {
  bool usable = false;  // built (only where the processor has AVX2)
  int prefix = 0;       // bytes of each alternative looked up: 1 to 3
  int offset[kMaxAlternatives] = {};  // where in the alternative they stand
  int max_offset = 0;
  uint8_t lo[3][32] = {};  // bucket bits by low nibble, per prefix byte
  uint8_t hi[3][32] = {};  // by high nibble (tables repeated for both lanes)
  // The alternatives of each of the 8 buckets.
  int8_t bucket_members[8][kMaxAlternatives] = {};
  int bucket_size[8] = {};
  int fold = 0;  // letters match in either case
};

void build_teddy(const PatternSet& set, bool fold, TeddyTables* t);

// The first position in [from, to) where an alternative stands in full
// (within [from, to)), or `to`.
size_t teddy_find(const TeddyTables& t, const PatternSet& set, const unsigned char* buf,
                  size_t from, size_t to);
