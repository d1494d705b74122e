// The C comment state over skipped lines.
#include "search/comments.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "search/simd_level.h"

void follow_comments_simple(bool* in_block, const unsigned char* buf, size_t from, size_t to) {
  size_t p = from;
  while (p < to) {
    unsigned char next = p + 1 < to ? buf[p + 1] : 0;
    if (*in_block) {
      if (buf[p] == '*' && next == '/') {
        *in_block = false;
        p += 2;
      } else {
        ++p;
      }
      continue;
    }
    if (buf[p] == '/' && next == '/') {
      const void* lf = std::memchr(buf + p, '\n', to - p);
      if (!lf) return;
      p = static_cast<size_t>(static_cast<const unsigned char*>(lf) - buf) + 1;
    } else if (buf[p] == '/' && next == '*') {
      *in_block = true;
      p += 2;
    } else {
      ++p;
    }
  }
}

namespace {

#if defined(__x86_64__)
__attribute__((target("avx2"))) inline uint64_t eq64(const unsigned char* at, __m256i c) {
  __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32));
  return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(lo, c))) |
         static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(hi, c))))
             << 32;
}

// 64 bytes a round: the places where a comment opens or closes are bit
// masks, and the state walks from one to the next within the round.
__attribute__((target("avx2"))) void follow_avx2(bool* in_block, const unsigned char* buf,
                                                 size_t p, size_t to) {
  const __m256i slash = _mm256_set1_epi8('/');
  const __m256i star = _mm256_set1_epi8('*');
  const __m256i lf = _mm256_set1_epi8('\n');
  bool state = *in_block;
  while (p + 65 <= to) {
    const unsigned char* at = buf + p;
    uint64_t slashes = eq64(at, slash);
    if (!slashes && at[64] != '/') {  // no comment opens or closes here
      p += 64;
      continue;
    }
    uint64_t stars = eq64(at, star);
    uint64_t next_slash = slashes >> 1 | static_cast<uint64_t>(at[64] == '/') << 63;
    uint64_t next_star = stars >> 1 | static_cast<uint64_t>(at[64] == '*') << 63;
    uint64_t opens = slashes & (next_slash | next_star);
    uint64_t closes = stars & next_slash;
    if (!(state ? closes : opens)) {
      p += 64;
      continue;
    }
    uint64_t lines = eq64(at, lf);
    size_t off = 0;
    while (off < 64) {
      uint64_t from_here = ~0ull << off;
      if (state) {
        uint64_t m = closes & from_here;
        if (!m) {
          off = 64;
          break;
        }
        state = false;
        off = static_cast<size_t>(__builtin_ctzll(m)) + 2;
        continue;
      }
      uint64_t m = opens & from_here;
      if (!m) {
        off = 64;
        break;
      }
      size_t o = static_cast<size_t>(__builtin_ctzll(m));
      if (next_star >> o & 1) {
        state = true;
        off = o + 2;
        continue;
      }
      // A line comment: on to the next line.
      uint64_t rest = o + 2 < 64 ? lines & (~0ull << (o + 2)) : 0;
      if (rest) {
        off = static_cast<size_t>(__builtin_ctzll(rest)) + 1;
        continue;
      }
      const void* nl = std::memchr(at + o, '\n', to - p - o);
      if (!nl) {
        *in_block = state;
        return;
      }
      off = static_cast<size_t>(static_cast<const unsigned char*>(nl) - at) + 1;
      break;
    }
    p += off;
  }
  *in_block = state;
  if (p < to) follow_comments_simple(in_block, buf, p, to);
}
#endif

}  // namespace

void follow_comments(bool* in_block, const unsigned char* buf, size_t from, size_t to) {
#if defined(__x86_64__)
  if (simd_level() == SimdLevel::kAvx2) {
    follow_avx2(in_block, buf, from, to);
    return;
  }
#endif
  follow_comments_simple(in_block, buf, from, to);
}

bool comment_state_at(const unsigned char* buf, size_t known, bool known_in, size_t at) {
  // The state at `at` is a function of the state at any line start before
  // it. Starting from the line of the last comment mark, and then of the
  // marks before it, follow both possible states; once they agree, that is
  // the state, whatever came before.
  size_t from = at;
  for (int tries = 0; tries < 8 && from > known; ++tries) {
    const void* slash = memrchr(buf + known, '/', from - known);
    if (!slash) {
      // Nothing changes the state from `known` to `from`: follow the rest.
      bool state = known_in;
      follow_comments(&state, buf, from, at);
      return state;
    }
    size_t q = static_cast<size_t>(static_cast<const unsigned char*>(slash) - buf);
    const void* lf = q > known ? memrchr(buf + known, '\n', q - known) : nullptr;
    size_t line = lf ? static_cast<size_t>(static_cast<const unsigned char*>(lf) - buf) + 1 : known;
    if (line == known) break;
    bool if_code = false, if_comment = true;
    follow_comments(&if_code, buf, line, at);
    follow_comments(&if_comment, buf, line, at);
    if (if_code == if_comment) return if_code;
    from = line;
  }
  bool state = known_in;
  follow_comments(&state, buf, known, at);
  return state;
}
