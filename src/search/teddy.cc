// The nibble-table search of several alternatives.
#include "search/teddy.h"

#include <cstring>

#include "cli/char_class.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

bool alternative_at(const TeddyTables& t, const PatternSet& set, int i,
                    const unsigned char* buf, size_t q, size_t to) {
  size_t n = static_cast<size_t>(set.pattern_len[i]);
  if (q + n > to) return false;
  const unsigned char* alt = set.pattern_text[i];
  if (!t.fold) {
    if (n >= 4) {
      // Most positions the tables let through differ in their first bytes.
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

bool bucket_at(const TeddyTables& t, const PatternSet& set, unsigned buckets,
               const unsigned char* buf, size_t q, size_t to) {
  while (buckets) {
    int b = __builtin_ctz(buckets);
    for (int m = 0; m < t.bucket_size[b]; ++m)
      if (alternative_at(t, set, t.bucket_members[b][m], buf, q, to)) return true;
    buckets &= buckets - 1;
  }
  return false;
}

size_t scalar_find(const TeddyTables& t, const PatternSet& set, const unsigned char* buf,
                   size_t q, size_t to) {
  for (; q < to; ++q) {
    unsigned buckets = 0xFF;
    for (int j = 0; j < t.prefix && buckets; ++j) {
      unsigned char c = q + j < to ? buf[q + j] : 0;
      buckets &= t.lo[j][c & 15] & t.hi[j][c >> 4];
    }
    if (q + t.prefix <= to && buckets && bucket_at(t, set, buckets, buf, q, to)) return q;
  }
  return to;
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) size_t avx2_find(const TeddyTables& t, const PatternSet& set,
                                                 const unsigned char* buf, size_t q,
                                                 size_t to) {
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  __m256i lo[3], hi[3];
  for (int j = 0; j < 3; ++j) {
    lo[j] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.lo[j]));
    hi[j] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.hi[j]));
  }
  const int prefix = t.prefix;
  while (q + 32 + static_cast<size_t>(prefix) <= to) {
    __m256i res = _mm256_set1_epi8(static_cast<char>(0xFF));
    for (int j = 0; j < prefix; ++j) {
      __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(buf + q + j));
      __m256i l = _mm256_shuffle_epi8(lo[j], _mm256_and_si256(v, nibble));
      __m256i h = _mm256_shuffle_epi8(hi[j], _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble));
      res = _mm256_and_si256(res, _mm256_and_si256(l, h));
    }
    unsigned bits = ~static_cast<unsigned>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(res, _mm256_setzero_si256())));
    while (bits) {
      int k = __builtin_ctz(bits);
      unsigned char buckets = reinterpret_cast<const unsigned char*>(&res)[k];
      size_t at = q + static_cast<size_t>(k);
      if (bucket_at(t, set, buckets, buf, at, to)) return at;
      bits &= bits - 1;
    }
    q += 32;
  }
  return scalar_find(t, set, buf, q, to);
}
#endif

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
  if (!__builtin_cpu_supports("avx2")) return;
#else
  return;
#endif
  if (set.pattern_count < 2) return;
  int prefix = 3;
  for (int i = 0; i < set.pattern_count; ++i)
    if (set.pattern_len[i] < prefix) prefix = set.pattern_len[i];
  t->prefix = prefix;
  t->fold = fold;
  for (int i = 0; i < set.pattern_count; ++i) {
    int b = i % 8;
    t->bucket_members[b][t->bucket_size[b]++] = static_cast<int8_t>(i);
    for (int j = 0; j < prefix; ++j) {
      unsigned char c = set.pattern_text[i][j];
      add_byte(t, j, c, static_cast<uint8_t>(1u << b));
      if (fold && c >= 'A' && c <= 'Z') add_byte(t, j, c + 0x20, static_cast<uint8_t>(1u << b));
    }
  }
  t->usable = 1;
}

size_t teddy_find(const TeddyTables& t, const PatternSet& set, const unsigned char* buf,
                  size_t from, size_t to) {
  if (from >= to) return to;
#if defined(__x86_64__)
  return avx2_find(t, set, buf, from, to);
#else
  return scalar_find(t, set, buf, from, to);
#endif
}
