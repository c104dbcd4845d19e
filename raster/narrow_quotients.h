#pragma once
// Truncating integer quotients by single-precision division. For |numerator| < 2^24 and a
// divisor of at least 1 the rounded quotient never reaches the next integer away from zero
// (that would need numerator >= 2^24), so truncating it gives the integer quotient exactly.
#include <cstdint>

#include <immintrin.h>

namespace veltrana {

inline constexpr int32_t narrow_numerator_limit = 1 << 24;  // exclusive bound of |numerator|

// trunc(numerator / divisor) in each lane, for lanes with |numerator| < 2^24 and 1 <= divisor < 2^24.
inline __m128i narrow_quotients(__m128i numerators, int32_t divisor) {
    return _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(numerators), _mm_set1_ps(static_cast<float>(divisor))));
}

}  // namespace veltrana
