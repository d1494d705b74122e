// Counting the lines that the text scan passes over.
#include "search/line_counts.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

size_t count_byte_scalar(const unsigned char* buf, size_t q, size_t to, unsigned char c) {
  size_t total = 0;
  for (; q < to; ++q) total += buf[q] == c;
  return total;
}

size_t find_line_special_scalar(const unsigned char* buf, size_t q, size_t to) {
  for (; q < to; ++q) {
    if (buf[q] == 26 || buf[q] == 0) return q;
    if (buf[q] == '\r' && (q + 1 >= to || buf[q + 1] != '\n')) return q;
  }
  return to;
}

size_t count_lines_to_special_scalar(const unsigned char* buf, size_t q, size_t to,
                                     size_t* special) {
  size_t end = find_line_special_scalar(buf, q, to);
  *special = end;
  return count_byte_scalar(buf, q, end, '\n');
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) size_t count_lines_to_special_avx2(const unsigned char* buf,
                                                                   size_t q, size_t to,
                                                                   size_t* special) {
  const __m256i ctrl_z = _mm256_set1_epi8(26);
  const __m256i nul = _mm256_setzero_si256();
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i lf = _mm256_set1_epi8('\n');
  size_t total = 0;
  while (q + 32 <= to) {
    __m256i acc = _mm256_setzero_si256();
    size_t rounds = (to - q) / 32;
    if (rounds > 255) rounds = 255;
    for (size_t r = 0; r < rounds; ++r, q += 32) {
      __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(buf + q));
      __m256i odd = _mm256_or_si256(
          _mm256_or_si256(_mm256_cmpeq_epi8(v, cr), _mm256_cmpeq_epi8(v, ctrl_z)),
          _mm256_cmpeq_epi8(v, nul));
      if (__builtin_expect(!_mm256_testz_si256(odd, odd), 0)) {
        // A CR of a CR LF line end is harmless; anything else ends the pass.
        unsigned bits = static_cast<unsigned>(_mm256_movemask_epi8(odd));
        size_t at = to;
        while (bits) {
          size_t p = q + static_cast<size_t>(__builtin_ctz(bits));
          if (buf[p] != '\r' || p + 1 >= to || buf[p + 1] != '\n') {
            at = p;
            break;
          }
          bits &= bits - 1;
        }
        if (at < to) {
          __m256i sums = _mm256_sad_epu8(acc, _mm256_setzero_si256());
          total += static_cast<size_t>(
              _mm256_extract_epi64(sums, 0) + _mm256_extract_epi64(sums, 1) +
              _mm256_extract_epi64(sums, 2) + _mm256_extract_epi64(sums, 3));
          *special = at;
          return total + count_byte_scalar(buf, q, at, '\n');
        }
      }
      acc = _mm256_sub_epi8(acc, _mm256_cmpeq_epi8(v, lf));
    }
    __m256i sums = _mm256_sad_epu8(acc, _mm256_setzero_si256());
    total += static_cast<size_t>(_mm256_extract_epi64(sums, 0) + _mm256_extract_epi64(sums, 1) +
                                 _mm256_extract_epi64(sums, 2) + _mm256_extract_epi64(sums, 3));
  }
  return total + count_lines_to_special_scalar(buf, q, to, special);
}

#endif

}  // namespace

size_t count_lines_to_special(const unsigned char* buf, size_t from, size_t to,
                              size_t* special) {
#if defined(__x86_64__)
  static const bool have_avx2 = __builtin_cpu_supports("avx2");
#endif
  if (from >= to) {
    *special = to;
    return 0;
  }
#if defined(__x86_64__)
  if (have_avx2) return count_lines_to_special_avx2(buf, from, to, special);
#endif
  return count_lines_to_special_scalar(buf, from, to, special);
}
