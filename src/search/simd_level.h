// Which vector instructions the block searches use: the best the processor
// has, found once, unless a test asks for less so that every path runs on
// any machine.
#pragma once

enum class SimdLevel { kScalar = 0, kSse2 = 1, kAvx2 = 2 };

// The level the searches use now.
SimdLevel simd_level();
// The best level this processor runs.
SimdLevel detected_simd_level();
// Only for tests: the searches started after the call use at most
// `highest` (never more than the processor has). Returns the limit before.
SimdLevel limit_simd_level(SimdLevel highest);
