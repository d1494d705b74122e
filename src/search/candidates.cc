// The block search behind the text scan's fast path.
#include "search/candidates.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// How common each byte is in source text, roughly: the lower, the rarer.
// Used to pick the byte of a single alternative that memchr looks for.
int byte_rank(unsigned char c) {
  if (c == ' ') return 255;
  if (c == 'e' || c == 't' || c == '\n') return 240;
  if (c == 'a' || c == 'o' || c == 'i' || c == 'n' || c == 's' || c == 'r') return 220;
  if (c == '\t' || c == '*' || c == '_') return 210;
  if (c >= 'a' && c <= 'z') return 180;
  if (c == '(' || c == ')' || c == ';' || c == ',' || c == '/' || c == '.') return 170;
  if (c >= 'A' && c <= 'Z') return 120;
  if (c >= '0' && c <= '9') return 110;
  if (c < 0x20 || c >= 0x7F) return 20;
  return 90;  // other punctuation
}

bool matches_at(const PatternSet& set, const unsigned char* buf, size_t q, size_t to) {
  for (int i = 0; i < set.pattern_count; ++i) {
    size_t n = static_cast<size_t>(set.pattern_len[i]);
    if (set.pattern_text[i][0] == buf[q] && q + n <= to &&
        std::memcmp(buf + q + 1, set.pattern_text[i] + 1, n - 1) == 0)
      return true;
  }
  return false;
}

}  // namespace

void build_finder(const PatternSet& set, CandidateFinder* f) {
  *f = CandidateFinder();
  f->count = set.pattern_count;
  for (int i = 0; i < set.pattern_count; ++i) {
    unsigned char b = set.pattern_text[i][0];
    if (!f->first_byte[b]) {
      if (f->distinct_first < 3) f->firsts[f->distinct_first] = b;
      f->first_byte[b] = true;
      f->distinct_first++;
    }
    if (std::memchr(set.pattern_text[i], 0, static_cast<size_t>(set.pattern_len[i])))
      f->has_nul = true;
  }
  if (set.pattern_count == 1) {
    f->needle = set.pattern_text[0];
    f->needle_len = static_cast<size_t>(set.pattern_len[0]);
    int best = 1000;
    for (size_t k = 0; k < f->needle_len; ++k) {
      int r = byte_rank(f->needle[k]);
      if (r < best) {
        best = r;
        f->rare_at = k;
      }
    }
  }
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
  if (f.distinct_first <= 3) {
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

size_t find_occurrence(const CandidateFinder& f, const PatternSet& set,
                       const unsigned char* buf, size_t from, size_t to) {
  if (f.count == 1) {
    // memchr for the needle's rarest byte, then compare the whole needle.
    size_t n = f.needle_len, k = f.rare_at;
    if (to - from < n || from >= to) return to;
    unsigned char rare = f.needle[k];
    size_t q = from + k;  // position of the rare byte in a candidate
    size_t last = to - n + k;
    while (q <= last) {
      const void* hit = std::memchr(buf + q, rare, last + 1 - q);
      if (!hit) return to;
      q = static_cast<size_t>(static_cast<const unsigned char*>(hit) - buf);
      if (std::memcmp(buf + q - k, f.needle, n) == 0) return q - k;
      ++q;
    }
    return to;
  }
  size_t q = from;
  for (;;) {
    q = find_first_byte(f, buf, q, to);
    if (q >= to) return to;
    if (matches_at(set, buf, q, to)) return q;
    ++q;
  }
}

size_t count_byte(const unsigned char* buf, size_t from, size_t to, unsigned char c) {
  size_t total = 0, q = from;
#if defined(__SSE2__)
  __m128i needle = _mm_set1_epi8(static_cast<char>(c));
  while (q + 16 <= to) {
    // Up to 255 rounds of byte-wise counts before they are summed.
    __m128i acc = _mm_setzero_si128();
    size_t rounds = (to - q) / 16;
    if (rounds > 255) rounds = 255;
    for (size_t r = 0; r < rounds; ++r, q += 16) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + q));
      acc = _mm_sub_epi8(acc, _mm_cmpeq_epi8(v, needle));
    }
    __m128i sums = _mm_sad_epu8(acc, _mm_setzero_si128());
    total += static_cast<size_t>(_mm_cvtsi128_si32(sums)) +
             static_cast<size_t>(_mm_extract_epi16(sums, 4));
  }
#endif
  for (; q < to; ++q) total += buf[q] == c;
  return total;
}
