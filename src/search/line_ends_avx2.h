// The AVX2 pieces the line count shares with the block search that counts
// lines as it goes: the bytes that end a pass over clean lines (a NUL, a
// Ctrl-Z, a CR that is not part of a CR LF line end), found 32 at a time.
#pragma once

#if defined(__x86_64__)
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace line_ends {

// The bytes that end the pass are 0x00, 0x0D and 0x1A: each is the only
// byte with its low nibble that this table holds, so one lookup and one
// compare find them (bytes from 0x80 up look up 0, which they never equal).
__attribute__((target("avx2"), always_inline)) inline __m256i odd_bytes(__m256i v) {
  const __m256i table = _mm256_setr_epi8(
      0x00, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0x1A, -1, -1, 0x0D, -1, -1,
      0x00, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0x1A, -1, -1, 0x0D, -1, -1);
  return _mm256_cmpeq_epi8(_mm256_shuffle_epi8(table, v), v);
}

// The first byte of `bits` (positions q + k) that ends the pass: anything
// but the CR of a CR LF line end. `to` when there is none.
inline size_t first_odd(const unsigned char* buf, size_t q, uint64_t bits, size_t to) {
  while (bits) {
    size_t p = q + static_cast<size_t>(__builtin_ctzll(bits));
    if (buf[p] != '\r' || p + 1 >= to || buf[p + 1] != '\n') return p;
    bits &= bits - 1;
  }
  return to;
}

__attribute__((target("avx2"), always_inline)) inline uint64_t mask64(__m256i a, __m256i b) {
  return static_cast<uint32_t>(_mm256_movemask_epi8(a)) |
         static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(b))) << 32;
}

// The byte-wise LF counts of `acc` summed.
__attribute__((target("avx2"), always_inline)) inline size_t sum_counts(__m256i acc) {
  const __m256i sums = _mm256_sad_epu8(acc, _mm256_setzero_si256());
  return static_cast<size_t>(_mm256_extract_epi64(sums, 0) + _mm256_extract_epi64(sums, 1) +
                             _mm256_extract_epi64(sums, 2) + _mm256_extract_epi64(sums, 3));
}

}  // namespace line_ends

#endif
