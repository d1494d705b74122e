// Counting the lines that the text scan passes over.
#include "search/line_counts.h"

#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "search/line_ends_avx2.h"
#include "search/simd_level.h"

namespace {

size_t count_byte_scalar(const unsigned char* buf, size_t q, size_t to, unsigned char c) {
  size_t total = 0;
  for (; q < to; ++q) total += buf[q] == c;
  return total;
}

// A CR in the last byte before `to` counts as special even if an LF follows in the buffer, since
// nothing at or past `to` is read.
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
// Needs a CPU with AVX2 and POPCNT. Whole 64-byte blocks are counted first; the remainder goes
// through one masked block that overlaps bytes already counted, or through the scalar code when
// the buffer is too short for that.
__attribute__((target("avx2,popcnt"))) size_t count_lines_to_special_avx2(const unsigned char* buf,
                                                                   size_t q, size_t to,
                                                                   size_t* special) {
  using line_ends::first_odd;
  using line_ends::mask64;
  using line_ends::odd_bytes;
  const __m256i lf = _mm256_set1_epi8('\n');
  size_t total = 0;
  auto add_sums = [&total](__m256i acc) __attribute__((target("avx2"))) {
    total += line_ends::sum_counts(acc);
  };
  while (q + 64 <= to) {
    // Byte-wise counts for up to 127 rounds of two vectors before they are summed.
    __m256i acc = _mm256_setzero_si256();
    size_t rounds = (to - q) / 64;
    // A round adds at most 2 to each byte of `acc`, so 127 rounds reach 254; a 128th could make
    // 256 and wrap to 0.
    if (rounds > 127) rounds = 127;
    for (size_t r = 0; r < rounds; ++r, q += 64) {
      __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(buf + q));
      __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(buf + q + 32));
      __m256i odd = _mm256_or_si256(odd_bytes(a), odd_bytes(b));
      if (__builtin_expect(!_mm256_testz_si256(odd, odd), 0)) {
        // A CR of a CR LF line end is harmless; anything else ends the pass.
        size_t at = first_odd(buf, q, mask64(odd_bytes(a), odd_bytes(b)), to);
        if (at < to) {
          // `acc` holds the rounds before this block only, so the LFs from q up to `at` are
          // counted separately.
          add_sums(acc);
          *special = at;
          return total + count_byte_scalar(buf, q, at, '\n');
        }
      }
      // A matching byte compares as 0xFF, that is -1, so subtracting it adds one.
      acc = _mm256_sub_epi8(acc, _mm256_cmpeq_epi8(a, lf));
      acc = _mm256_sub_epi8(acc, _mm256_cmpeq_epi8(b, lf));
    }
    add_sums(acc);
  }
  if (q < to && to >= 64) {
    // The last bytes: the 64 that end at `to`, those before q masked off
    // (they lie in the block, so they may be read).
    const size_t base = to - 64;
    __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(buf + base));
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(buf + base + 32));
    // With q = 64 and to = 100, base is 36 and the shift 28: bits 28 to 63 stay, for positions 64
    // to 99. Since 0 < to - q < 64 here, the shift is between 1 and 63.
    const uint64_t keep = ~uint64_t{0} << (q - base);
    const uint64_t lfs = mask64(_mm256_cmpeq_epi8(a, lf), _mm256_cmpeq_epi8(b, lf)) & keep;
    const uint64_t odd = mask64(odd_bytes(a), odd_bytes(b)) & keep;
    size_t at = odd ? first_odd(buf, base, odd, to) : to;
    *special = at;
    if (at == to) return total + static_cast<size_t>(__builtin_popcountll(lfs));
    // Continuing that example, at = 70 keeps bits 0 to 33, and with `keep` only the LFs at 64 to
    // 69 count.
    const uint64_t before = (uint64_t{1} << (at - base)) - 1;  // at < to: below 64
    return total + static_cast<size_t>(__builtin_popcountll(lfs & before));
  }
  // Reached with q == to, which adds 0 and sets *special to `to`, or with `to` below 64, where no
  // full block fits.
  return total + count_lines_to_special_scalar(buf, q, to, special);
}
#endif

}  // namespace

size_t count_lines_to_special(const unsigned char* buf, size_t from, size_t to,
                              size_t* special) {
  if (from >= to) {
    *special = to;
    return 0;
  }
#if defined(__x86_64__)
  if (simd_level() == SimdLevel::kAvx2)
    return count_lines_to_special_avx2(buf, from, to, special);
#endif
  return count_lines_to_special_scalar(buf, from, to, special);
}
