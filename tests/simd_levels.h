// Runs a test once at each level of vector instructions the searches know
// (AVX2, SSE2, none), so that every fast path is compared with its plain
// form on any machine; a level the processor lacks is skipped.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "search/simd_level.h"

class AtEachSimdLevel : public testing::TestWithParam<SimdLevel> {
 protected:
  void SetUp() override {
    if (GetParam() > detected_simd_level()) GTEST_SKIP() << "the processor lacks this level";
    before_ = limit_simd_level(GetParam());
  }
  void TearDown() override { limit_simd_level(before_); }

 private:
  SimdLevel before_ = SimdLevel::kAvx2;
};

inline const char* simd_level_text(SimdLevel level) {
  switch (level) {
    case SimdLevel::kAvx2: return "Avx2";
    case SimdLevel::kSse2: return "Sse2";
    case SimdLevel::kScalar: return "Scalar";
  }
  return "Unknown";
}
inline std::string simd_level_name(const testing::TestParamInfo<SimdLevel>& info) {
  return simd_level_text(info.param);
}
// How a failing test names its level.
inline void PrintTo(SimdLevel level, std::ostream* os) { *os << simd_level_text(level); }

// Instantiates the TEST_P tests of `suite` (a fixture derived from
// AtEachSimdLevel) at every level.
#define ZELK_AT_EACH_SIMD_LEVEL(suite)                                            \
  INSTANTIATE_TEST_SUITE_P(Simd, suite,                                           \
                           testing::Values(SimdLevel::kAvx2, SimdLevel::kSse2,    \
                                           SimdLevel::kScalar),                   \
                           simd_level_name)
