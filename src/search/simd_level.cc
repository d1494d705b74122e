// The processor is asked once; the limit is read at every search set-up.
#include "search/simd_level.h"

#include <atomic>

namespace {

SimdLevel detect() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  // The AVX2 paths count bits with POPCNT too, which every such processor has.
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt")) return SimdLevel::kAvx2;
  return SimdLevel::kSse2;  // part of every x86-64 processor
#elif defined(__SSE2__)
  return SimdLevel::kSse2;  // the build requires it already
#else
  return SimdLevel::kScalar;
#endif
}

// Set only by tests, before the searches they compare.
std::atomic<int> limit{static_cast<int>(SimdLevel::kAvx2)};

}  // namespace

SimdLevel detected_simd_level() {
  static const SimdLevel level = detect();
  return level;
}

SimdLevel simd_level() {
  int detected = static_cast<int>(detected_simd_level());
  int highest = limit.load(std::memory_order_relaxed);
  return static_cast<SimdLevel>(detected < highest ? detected : highest);
}

SimdLevel limit_simd_level(SimdLevel highest) {
  return static_cast<SimdLevel>(
      limit.exchange(static_cast<int>(highest), std::memory_order_relaxed));
}
