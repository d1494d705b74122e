// The nibble-table search of several alternatives.
#include "search/teddy.h"

#include <cstring>

#include "base/char_class.h"
#include "search/alternative.h"
#include "search/byte_rank.h"
#include "search/simd_level.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// The earliest start, at or after `from` and before `best`, of an alternative
// of `buckets` whose looked-up bytes stand at `at`; `best` when none.
size_t bucket_at(const TeddyTables& t, const PatternSet& set, unsigned buckets,
                 const unsigned char* buf, size_t at, size_t from, size_t to, size_t best) {
  while (buckets) {
    int b = __builtin_ctz(buckets);
    for (int m = 0; m < t.bucket_size[b]; ++m) {
      int i = t.bucket_members[b][m];
      size_t off = static_cast<size_t>(t.offset[i]);
      // Compared by addition because at - off could wrap below zero. With at 10, off 4 and from 8,
      // the start would be 6, ahead of the range, so it is skipped.
      if (at < from + off) continue;
      size_t start = at - off;
      // The tables only suggest a match, so alternative_at checks the alternative itself; testing
      // the start first spares that work when it could not win.
      if (start < best && alternative_at(set, i, buf, start, to, t.fold != 0)) best = start;
    }
    buckets &= buckets - 1;
  }
  return best;
}

// Positions are looked at in order; once an alternative is found to start
// at `best`, others may still start earlier with their bytes looked up
// later, up to max_offset positions on.
size_t scalar_find(const TeddyTables& t, const PatternSet& set, const unsigned char* buf,
                   size_t q, size_t from, size_t to, size_t best) {
  // With max_offset 5 and best 100, positions 100 to 104 are still looked at; from 105 on, a start
  // cannot come before 100.
  size_t reach = static_cast<size_t>(t.max_offset);
  for (; q + t.prefix <= to && (best == to || q < best + reach); ++q) {
    unsigned buckets = 0xFF;
    for (int j = 0; j < t.prefix && buckets; ++j) {
      unsigned char c = buf[q + j];
      // A bucket survives only if every byte fits both its nibble tables. This can let through
      // bytes of no alternative: 0x61 and 0x72 in one bucket, at the same place, also admit 0x62
      // and 0x71.
      buckets &= t.lo[j][c & 15] & t.hi[j][c >> 4];
    }
    if (buckets) best = bucket_at(t, set, buckets, buf, q, from, to, best);
  }
  return best;
}

#if defined(__x86_64__)
// The positions among 32 at `at` where some alternative's looked-up bytes
// may stand: for each, the bits of its buckets.
template <int kPrefix>
__attribute__((target("avx2"), always_inline)) inline __m256i candidates32(
    const unsigned char* at, const __m256i* lo, const __m256i* hi) {
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  __m256i res = _mm256_set1_epi8(static_cast<char>(0xFF));
  for (int j = 0; j < kPrefix; ++j) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + j));
    __m256i l = _mm256_shuffle_epi8(lo[j], _mm256_and_si256(v, nibble));
    // The shift works on 16-bit lanes and brings in bits of the neighbouring byte; the mask clears
    // them, and also keeps bit 7 clear, since the shuffle gives zero for an index that has it set.
    __m256i h = _mm256_shuffle_epi8(hi[j], _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble));
    res = _mm256_and_si256(res, _mm256_and_si256(l, h));
  }
  return res;
}

template <int kPrefix>
__attribute__((target("avx2"))) size_t avx2_find(const TeddyTables& t, const PatternSet& set,
                                                 const unsigned char* buf, size_t from,
                                                 size_t to) {
  __m256i lo[3], hi[3];
  for (int j = 0; j < 3; ++j) {
    lo[j] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.lo[j]));
    hi[j] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.hi[j]));
  }
  const size_t reach = static_cast<size_t>(t.max_offset);
  size_t best = to;
  size_t q = from;
  // The farthest byte loaded is at q + 62 + kPrefix, so this bound keeps the loads of both blocks
  // below to; with a prefix of 3 that is q + 65.
  while (q + 64 + kPrefix <= to && (best == to || q < best + reach)) {
    __m256i a = candidates32<kPrefix>(buf + q, lo, hi);
    __m256i b = candidates32<kPrefix>(buf + q + 32, lo, hi);
    __m256i any = _mm256_or_si256(a, b);
    if (!_mm256_testz_si256(any, any)) {
      alignas(32) unsigned char found[64];
      _mm256_store_si256(reinterpret_cast<__m256i*>(found), a);
      _mm256_store_si256(reinterpret_cast<__m256i*>(found + 32), b);
      const __m256i zero = _mm256_setzero_si256();
      // The compares mark the positions with no bucket, and the inversion leaves the candidates.
      // The uint32_t casts keep a negative mask from sign-extending over the upper half.
      uint64_t bits =
          ~(static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, zero)))) |
            static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, zero))))
                << 32);
      // Every candidate of the block is tried, as a later position with a larger offset may give
      // an earlier start.
      while (bits) {
        int k = __builtin_ctzll(bits);
        best = bucket_at(t, set, found[k], buf, q + static_cast<size_t>(k), from, to, best);
        bits &= bits - 1;
      }
    }
    q += 64;
  }
  return scalar_find(t, set, buf, q, from, to, best);
}
#endif

// Each 16-entry table is stored twice because the AVX2 shuffle looks up within each 128-bit half
// separately.
void add_byte(TeddyTables* t, int j, unsigned char c, uint8_t bit) {
  t->lo[j][c & 15] |= bit;
  t->lo[j][16 + (c & 15)] |= bit;
  t->hi[j][c >> 4] |= bit;
  t->hi[j][16 + (c >> 4)] |= bit;
}

}  // namespace

void build_teddy(const PatternSet& set, bool fold, TeddyTables* t) {
  *t = TeddyTables();
#if defined(__x86_64__)
  if (detected_simd_level() != SimdLevel::kAvx2) return;
#else
  return;
#endif
  if (set.pattern_count < 2) return;
  int prefix = 3;
  // The shortest alternative caps the run, which is at most 3: lengths 5, 2 and 8 give 2.
  for (int i = 0; i < set.pattern_count; ++i)
    if (set.pattern_len[i] < prefix) prefix = set.pattern_len[i];
  t->prefix = prefix;
  t->fold = fold;
  // Alternatives whose looked-up runs are the same share a bucket: they
  // cost no more than one, and leave the other buckets to runs that differ.
  const unsigned char* runs[kMaxAlternatives];
  int run_count = 0;
  for (int i = 0; i < set.pattern_count; ++i) {
    // The run of `prefix` bytes that is rarest in source text.
    const unsigned char* alt = set.pattern_text[i];
    int best_off = 0, best_rank = 1 << 30;
    for (int k = 0; k + prefix <= set.pattern_len[i]; ++k) {
      int rank = 0;
      for (int j = 0; j < prefix; ++j) {
        unsigned char c = alt[k + j];
        int r = kByteRank[c];
        // Under fold both cases are accepted, so the commoner one sets the rank.
        if (fold && kByteRank[lower_byte(c)] > r) r = kByteRank[lower_byte(c)];
        rank += r;
      }
      if (rank < best_rank) {
        best_rank = rank;
        best_off = k;
      }
    }
    t->offset[i] = best_off;
    if (best_off > t->max_offset) t->max_offset = best_off;
    const unsigned char* run = alt + best_off;
    int same = 0;
    while (same < run_count && std::memcmp(runs[same], run, static_cast<size_t>(prefix)) != 0)
      ++same;
    if (same == run_count) runs[run_count++] = run;
    // There are eight buckets, so the ninth distinct run, with same at 8, joins the first in
    // bucket 0.
    int b = same % 8;
    t->bucket_members[b][t->bucket_size[b]++] = static_cast<int8_t>(i);
    for (int j = 0; j < prefix; ++j) {
      unsigned char c = alt[best_off + j];
      add_byte(t, j, c, static_cast<uint8_t>(1u << b));
      if (fold && lower_byte(c) != c) add_byte(t, j, lower_byte(c), static_cast<uint8_t>(1u << b));
    }
  }
  t->usable = true;
}

// Needs tables that build_teddy marked usable: on x86-64 the AVX2 code runs without asking the
// processor again. A return of to means that nothing was found.
size_t teddy_find(const TeddyTables& t, const PatternSet& set, const unsigned char* buf,
                  size_t from, size_t to) {
  if (from >= to) return to;
#if defined(__x86_64__)
  if (t.prefix == 3) return avx2_find<3>(t, set, buf, from, to);
  if (t.prefix == 2) return avx2_find<2>(t, set, buf, from, to);
  return avx2_find<1>(t, set, buf, from, to);
#else
  return scalar_find(t, set, buf, from, from, to, to);
#endif
}
