// The block search behind the text scan's fast path.
#include "search/candidates.h"

#include <cstring>

#include "base/char_class.h"
#include "search/byte_rank.h"
#include "search/line_counts.h"
#include "search/line_ends_avx2.h"

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Below AVX2 the probes are used for this many alternatives at most;
// beyond, the scan looks for their first bytes.
constexpr int kMaxProbes = 16;
// From this many alternatives on, the nibble tables beat the probes.
constexpr int kTeddyFrom = 2;

bool matches_at(const CandidateFinder& f, const PatternSet& set, const unsigned char* buf,
                size_t q, size_t to) {
  for (int i = 0; i < set.pattern_count; ++i)
    if (alternative_at(set, i, buf, q, to, f.fold)) return true;
  return false;
}

unsigned char other_case(unsigned char c, bool fold) { return fold ? lower_byte(c) : c; }

// The one bit in which the two cases of a byte differ, 0 for a byte of one
// case. The cases of a letter differ in 0x20 alone (other_case adds it).
unsigned char case_bit(unsigned char c, unsigned char other) {
  return static_cast<unsigned char>(c ^ other);
}

int rank_of(unsigned char c, bool fold) {
  int r = kByteRank[c];
  int o = kByteRank[other_case(c, fold)];
  return r > o ? r : o;
}

}  // namespace

void build_finder(const PatternSet& set, bool fold, CandidateFinder* f) {
  *f = CandidateFinder();
  f->fold = fold;
  f->level = simd_level();
  f->count = set.pattern_count;
  for (int i = 0; i < set.pattern_count; ++i) {
    unsigned char b = set.pattern_text[i][0];
    for (unsigned char c : {b, other_case(b, fold)}) {
      if (f->first_byte[c]) continue;
      if (f->distinct_first < 3) f->firsts[f->distinct_first] = c;
      f->first_byte[c] = true;
      f->distinct_first++;
    }
    if (std::memchr(set.pattern_text[i], 0, static_cast<size_t>(set.pattern_len[i])))
      f->has_nul = true;
  }
  for (int i = 0; i < set.pattern_count; ++i) {
    const unsigned char* alt = set.pattern_text[i];
    size_t n = static_cast<size_t>(set.pattern_len[i]);
    size_t first = 0, second = 0;
    for (size_t k = 1; k < n; ++k)
      if (rank_of(alt[k], fold) < rank_of(alt[first], fold)) first = k;
    second = first == 0 && n > 1 ? 1 : 0;
    for (size_t k = 0; k < n; ++k)
      if (k != first && rank_of(alt[k], fold) < rank_of(alt[second], fold)) second = k;
    if (n == 1) second = first;
    CandidateFinder::Probe& p = f->probes[i];
    p.byte1 = alt[first];
    p.byte2 = alt[second];
    p.byte1_other = other_case(alt[first], fold);
    p.byte2_other = other_case(alt[second], fold);
    p.off1 = static_cast<unsigned char>(first);
    p.off2 = static_cast<unsigned char>(second);
    p.case1 = case_bit(p.byte1, p.byte1_other);
    p.case2 = case_bit(p.byte2, p.byte2_other);
    if (first > f->max_off) f->max_off = first;
    if (second > f->max_off) f->max_off = second;
  }
  if (set.pattern_count >= kTeddyFrom && f->level == SimdLevel::kAvx2)
    build_teddy(set, fold, &f->teddy);
}

size_t find_first_byte(const CandidateFinder& f, const unsigned char* buf, size_t from,
                       size_t to) {
  if (from >= to) return to;
  if (f.distinct_first == 1) {
    const void* hit = std::memchr(buf + from, f.firsts[0], to - from);
    return hit ? static_cast<size_t>(static_cast<const unsigned char*>(hit) - buf) : to;
  }
  size_t q = from;
#if defined(__SSE2__)
  if (f.distinct_first <= 3 && f.level >= SimdLevel::kSse2) {
    __m128i a = _mm_set1_epi8(static_cast<char>(f.firsts[0]));
    __m128i b = _mm_set1_epi8(static_cast<char>(f.firsts[1]));
    __m128i c = _mm_set1_epi8(static_cast<char>(f.firsts[f.distinct_first == 3 ? 2 : 1]));
    for (; q + 16 <= to; q += 16) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + q));
      __m128i m = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, a), _mm_cmpeq_epi8(v, b)),
                               _mm_cmpeq_epi8(v, c));
      int bits = _mm_movemask_epi8(m);
      if (bits) return q + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(bits)));
    }
  }
#endif
  for (; q < to; ++q)
    if (f.first_byte[buf[q]]) return q;
  return to;
}

namespace {

// Positions q in [from, to) whose bytes agree with some probe, one at a
// time. Returns the first position where an alternative stands in full, or
// `to`.
size_t probe_scan_scalar(const CandidateFinder& f, const PatternSet& set,
                         const unsigned char* buf, size_t from, size_t to) {
  for (size_t q = from; q < to; ++q)
    for (int i = 0; i < f.count; ++i) {
      const CandidateFinder::Probe& p = f.probes[i];
      if (q + p.off1 < to && q + p.off2 < to &&
          (buf[q + p.off1] == p.byte1 || buf[q + p.off1] == p.byte1_other) &&
          (buf[q + p.off2] == p.byte2 || buf[q + p.off2] == p.byte2_other) &&
          matches_at(f, set, buf, q, to))
        return q;
    }
  return to;
}

// The first of the positions q + k, k a bit of `bits`, where an alternative
// stands in full; `to` when none does.
size_t first_match(const CandidateFinder& f, const PatternSet& set, const unsigned char* buf,
                   size_t q, uint64_t bits, size_t to) {
  while (bits) {
    size_t at = q + static_cast<size_t>(__builtin_ctzll(bits));
    if (matches_at(f, set, buf, at, to)) return at;
    bits &= bits - 1;
  }
  return to;
}

#if defined(__x86_64__)
// Where the probe bytes stand among 32 positions: each loaded byte, with the
// bit its two cases differ in set, is compared once with the probe byte so
// set (c1, c2 are 0 without /g, and the OR changes nothing).
template <bool kFold>
__attribute__((target("avx2"), always_inline)) inline __m256i probe_mask(
    const unsigned char* at1, const unsigned char* at2, __m256i b1, __m256i b2, __m256i c1,
    __m256i c2) {
  __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at1));
  __m256i v2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at2));
  if (kFold) {
    v1 = _mm256_or_si256(v1, c1);
    v2 = _mm256_or_si256(v2, c2);
  }
  return _mm256_and_si256(_mm256_cmpeq_epi8(v1, b1), _mm256_cmpeq_epi8(v2, b2));
}

// The positions among 64 (a bit each) where both probe bytes agree;
// `at1` and `at2` are the first position's bytes at the two offsets.
template <bool kFold>
__attribute__((target("avx2"), always_inline)) inline uint64_t probe_bits(
    const unsigned char* at1, const unsigned char* at2, __m256i b1, __m256i b2, __m256i c1,
    __m256i c2) {
  __m256i lo = probe_mask<kFold>(at1, at2, b1, b2, c1, c2);
  __m256i hi = probe_mask<kFold>(at1 + 32, at2 + 32, b1, b2, c1, c2);
  return static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(lo))) |
         static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(hi))) << 32;
}

// One alternative: its two probe bytes, 64 positions a round.
template <bool kFold>
__attribute__((target("avx2"))) size_t probe_scan_one_avx2(const CandidateFinder& f,
                                                           const PatternSet& set,
                                                           const unsigned char* buf,
                                                           size_t from, size_t to) {
  const CandidateFinder::Probe p = f.probes[0];
  const __m256i b1 = _mm256_set1_epi8(static_cast<char>(p.byte1 | p.case1));
  const __m256i b2 = _mm256_set1_epi8(static_cast<char>(p.byte2 | p.case2));
  const __m256i c1 = _mm256_set1_epi8(static_cast<char>(p.case1));
  const __m256i c2 = _mm256_set1_epi8(static_cast<char>(p.case2));
  const unsigned char* s1 = buf + p.off1;
  const unsigned char* s2 = buf + p.off2;
  size_t q = from;
  while (q + f.max_off + 64 <= to) {
    if (uint64_t bits = probe_bits<kFold>(s1 + q, s2 + q, b1, b2, c1, c2)) {
      size_t at = first_match(f, set, buf, q, bits, to);
      if (at < to) return at;
    }
    q += 64;
  }
  // The last positions that can start an occurrence, in one round that ends
  // with the buffer and starts before q: the positions before q, scanned
  // already, are masked off. Only a buffer shorter than a round is left to
  // the one-at-a-time scan.
  if (to < from + f.max_off + 64) return probe_scan_scalar(f, set, buf, q, to);
  const size_t last = to - f.max_off - 64;
  const size_t done = q - last;  // 1 to 64
  if (done >= 64) return to;
  const uint64_t bits = probe_bits<kFold>(s1 + last, s2 + last, b1, b2, c1, c2);
  return first_match(f, set, buf, last, bits & (~uint64_t{0} << done), to);
}

// The same rounds, with the LF bytes before the occurrence counted and the
// bytes that end a pass over clean lines looked for in the same loads.
template <bool kFold>
__attribute__((target("avx2,popcnt"))) bool probe_counting_one_avx2(
    const CandidateFinder& f, const PatternSet& set, const unsigned char* buf, size_t from,
    size_t to, size_t* hit, size_t* lines) {
  using line_ends::first_odd;
  using line_ends::mask64;
  using line_ends::odd_bytes;
  using line_ends::sum_counts;
  const CandidateFinder::Probe p = f.probes[0];
  const __m256i b1 = _mm256_set1_epi8(static_cast<char>(p.byte1 | p.case1));
  const __m256i b2 = _mm256_set1_epi8(static_cast<char>(p.byte2 | p.case2));
  const __m256i c1 = _mm256_set1_epi8(static_cast<char>(p.case1));
  const __m256i c2 = _mm256_set1_epi8(static_cast<char>(p.case2));
  const __m256i lf = _mm256_set1_epi8('\n');
  const unsigned char* s1 = buf + p.off1;
  const unsigned char* s2 = buf + p.off2;
  size_t total = 0;
  size_t q = from;
  while (q + f.max_off + 64 <= to) {
    // Byte-wise counts for up to 127 rounds before they are summed.
    __m256i acc = _mm256_setzero_si256();
    size_t rounds = (to - q - f.max_off) / 64;
    if (rounds > 127) rounds = 127;
    for (size_t r = 0; r < rounds; ++r, q += 64) {
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(buf + q));
      const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(buf + q + 32));
      const __m256i pa = probe_mask<kFold>(s1 + q, s2 + q, b1, b2, c1, c2);
      const __m256i pb = probe_mask<kFold>(s1 + q + 32, s2 + q + 32, b1, b2, c1, c2);
      const __m256i oa = odd_bytes(a), ob = odd_bytes(b);
      const __m256i any = _mm256_or_si256(_mm256_or_si256(oa, ob), _mm256_or_si256(pa, pb));
      if (__builtin_expect(!_mm256_testz_si256(any, any), 0)) {
        const size_t odd_at = first_odd(buf, q, mask64(oa, ob), to);
        const size_t at = first_match(f, set, buf, q, mask64(pa, pb), to);
        if (odd_at < at) return false;
        if (at < to) {
          const uint64_t before = (uint64_t{1} << (at - q)) - 1;  // at - q < 64
          const uint64_t lfs = mask64(_mm256_cmpeq_epi8(a, lf), _mm256_cmpeq_epi8(b, lf));
          *hit = at;
          *lines = total + sum_counts(acc) + static_cast<size_t>(__builtin_popcountll(lfs & before));
          return true;
        }
      }
      acc = _mm256_sub_epi8(acc, _mm256_cmpeq_epi8(a, lf));
      acc = _mm256_sub_epi8(acc, _mm256_cmpeq_epi8(b, lf));
    }
    total += sum_counts(acc);
  }
  // The last positions, as the plain search and the line count take them.
  const size_t at = find_occurrence(f, set, buf, q, to);
  size_t special;
  total += count_lines_to_special(buf, q, at, &special);
  if (special < at) return false;
  *hit = at;
  *lines = total;
  return true;
}

#endif

#if defined(__SSE2__)
size_t probe_scan_sse2(const CandidateFinder& f, const PatternSet& set,
                       const unsigned char* buf, size_t from, size_t to) {
  size_t q = from;
  while (q + f.max_off + 16 <= to) {
    unsigned bits = 0;
    for (int i = 0; i < f.count; ++i) {
      const CandidateFinder::Probe& p = f.probes[i];
      // Each byte with its case bit set, compared once (the bit is 0
      // without /g).
      __m128i v1 = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + q + p.off1)),
                                _mm_set1_epi8(static_cast<char>(p.case1)));
      __m128i v2 = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + q + p.off2)),
                                _mm_set1_epi8(static_cast<char>(p.case2)));
      __m128i m1 = _mm_cmpeq_epi8(v1, _mm_set1_epi8(static_cast<char>(p.byte1 | p.case1)));
      __m128i m2 = _mm_cmpeq_epi8(v2, _mm_set1_epi8(static_cast<char>(p.byte2 | p.case2)));
      __m128i m = _mm_and_si128(m1, m2);
      bits |= static_cast<unsigned>(_mm_movemask_epi8(m));
    }
    size_t at = first_match(f, set, buf, q, bits, to);
    if (at < to) return at;
    q += 16;
  }
  return probe_scan_scalar(f, set, buf, q, to);
}
#endif

}  // namespace

size_t find_occurrence(const CandidateFinder& f, const PatternSet& set,
                       const unsigned char* buf, size_t from, size_t to) {
  if (from >= to) return to;
  if (f.teddy.usable) return teddy_find(f.teddy, set, buf, from, to);
  if (f.count <= kMaxProbes) {
#if defined(__x86_64__)
    // Several alternatives take the nibble tables at the AVX2 level.
    if (f.level == SimdLevel::kAvx2 && f.count == 1)
      return f.fold ? probe_scan_one_avx2<true>(f, set, buf, from, to)
                    : probe_scan_one_avx2<false>(f, set, buf, from, to);
#endif
#if defined(__SSE2__)
    if (f.level >= SimdLevel::kSse2) return probe_scan_sse2(f, set, buf, from, to);
#endif
    return probe_scan_scalar(f, set, buf, from, to);
  }
  size_t q = from;
  for (;;) {
    q = find_first_byte(f, buf, q, to);
    if (q >= to) return to;
    if (matches_at(f, set, buf, q, to)) return q;
    ++q;
  }
}

bool find_occurrence_counting(const CandidateFinder& f, const PatternSet& set,
                              const unsigned char* buf, size_t from, size_t to, size_t* hit,
                              size_t* lines) {
#if defined(__x86_64__)
  if (from < to && !f.teddy.usable && f.count == 1 && f.level == SimdLevel::kAvx2)
    return f.fold ? probe_counting_one_avx2<true>(f, set, buf, from, to, hit, lines)
                  : probe_counting_one_avx2<false>(f, set, buf, from, to, hit, lines);
#endif
  (void)f, (void)set, (void)buf, (void)from, (void)to, (void)hit, (void)lines;
  return false;
}
