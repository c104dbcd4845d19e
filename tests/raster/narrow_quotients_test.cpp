#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "raster/narrow_quotients.h"

namespace veltrana::testing {
namespace {

// Each lane of the single-precision quotient against the integer division it stands for.
void expect_integer_quotients(const int32_t (&numerators)[4], int32_t divisor) {
    alignas(16) int32_t quotient[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(quotient),
                    narrow_quotients(_mm_loadu_si128(reinterpret_cast<const __m128i*>(numerators)), divisor));
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_EQ(quotient[lane], numerators[lane] / divisor) << numerators[lane] << " / " << divisor;
}

// Numerators at and beside multiples of the divisor near the limit, where a rounded quotient
// is closest to the next integer, and the small cases.
TEST(NarrowQuotients, MatchIntegerDivisionBesideMultiplesAndAtTheLimit) {
    const int32_t limit = narrow_numerator_limit - 1;
    const int32_t divisors[] = {1, 2, 3, 7, 255, 256, 257, 1487, 4095, 4097, 32767, 65535, 131071, 1 << 23, limit};
    for (int32_t d : divisors) {
        std::vector<int32_t> numerators = {0, 1, -1, d - 1, d, d + 1, limit, -limit, 1 << 23, -(1 << 23)};
        for (int32_t k : {limit / d, limit / d - 1, 1, 2, 3})
            for (int32_t offset : {-1, 0, 1}) {
                int64_t n = static_cast<int64_t>(k) * d + offset;
                if (n < narrow_numerator_limit && n > -narrow_numerator_limit) {
                    numerators.push_back(static_cast<int32_t>(n));
                    numerators.push_back(static_cast<int32_t>(-n));
                }
            }
        while (numerators.size() % 4 != 0) numerators.push_back(0);
        for (std::size_t i = 0; i < numerators.size(); i += 4)
            expect_integer_quotients({numerators[i], numerators[i + 1], numerators[i + 2], numerators[i + 3]}, d);
    }
}

TEST(NarrowQuotients, MatchIntegerDivisionOnSeededOperands) {
    std::mt19937 random(2027);
    std::uniform_int_distribution<int32_t> numerator(-(narrow_numerator_limit - 1), narrow_numerator_limit - 1);
    std::uniform_int_distribution<int32_t> short_divisor(1, 4096), long_divisor(1, 1 << 17);
    for (int i = 0; i < 200000; ++i) {
        int32_t d = i % 2 == 0 ? short_divisor(random) : long_divisor(random);
        int32_t k = numerator(random) / d;
        // half of the numerators one below, at or one above a multiple of the divisor
        int32_t near_multiple = std::clamp(k * d + static_cast<int32_t>(random() % 3) - 1,
                                           -(narrow_numerator_limit - 1), narrow_numerator_limit - 1);
        expect_integer_quotients({numerator(random), near_multiple, numerator(random), -near_multiple}, d);
        if (::testing::Test::HasFailure()) return;
    }
}

}  // namespace
}  // namespace veltrana::testing
