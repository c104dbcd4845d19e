// Evenly spaced sums against the sums stepped one by one: wherever the test accepts a run of
// values, every value it gives has the bits of the stepped one, on a table of the awkward
// cases (half-way steps, the ends of a binade, zero, infinities) and on seeded runs.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "raster/float_walk.h"

namespace veltrana {
namespace {

std::vector<float> stepped_one_by_one(float first, float step, int32_t count) {
    std::vector<float> values{first};
    for (int32_t k = 1; k < count; ++k) values.push_back(values.back() + step);
    return values;
}

// The index of the first value the evenly spaced form gets wrong, or -1.
int32_t first_wrong_value(float first, float step, int32_t count, const EvenSums& sums) {
    std::vector<float> stepped = stepped_one_by_one(first, step, count);
    for (int32_t k = 1; k < count; ++k) {
        float spaced = sums.second + static_cast<float>(k - 1) * sums.increment;
        if (std::bit_cast<uint32_t>(spaced) != std::bit_cast<uint32_t>(stepped[k])) return k;
    }
    return -1;
}

struct SumsCase {
    const char* name;
    float first, step;
    int32_t count;
    bool accepted;
};

constexpr float half_spacing_at_256 = 0x1p-16f;  // 256 .. 512 are 2^-15 apart

const SumsCase sums_cases[] = {
    {"ordinary_depths", 301.37f, -0.8123f, 40, true},
    {"rising_depths", -411.5f, 0.0371f, 200, true},
    {"step_below_half_the_spacing", 300.0f, 0x1p-17f, 50, true},
    {"half_way_step_from_an_odd_value", 300.0f + 0x1p-15f, half_spacing_at_256, 50, true},
    {"half_way_step_from_an_even_value", 300.0f, 3 * half_spacing_at_256, 50, true},
    {"one_value", 17.25f, 0.5f, 1, true},
    {"two_values", 17.25f, 0.5f, 2, true},
    {"crossing_a_power_of_two", 250.0f, 0.5f, 20, false},
    {"falling_onto_the_lowest_value_of_the_binade", 256.0f + 10 * half_spacing_at_256, -2.6f * half_spacing_at_256, 6, false},
    {"falling_to_just_above_it", 256.0f + 10 * half_spacing_at_256, -2.6f * half_spacing_at_256, 5, true},
    {"crossing_zero", 3.0f, -0.5f, 10, false},
    {"from_zero", 0.0f, 0.25f, 10, false},
    {"subnormal", 0x1p-140f, 0x1p-149f, 10, false},
    {"infinite_step", 1.0f, std::numeric_limits<float>::infinity(), 4, false},
    {"not_a_number", std::numeric_limits<float>::quiet_NaN(), 1.0f, 4, false},
    {"constant", -123.0f, 0.0f, 30, true},
};

class EvenlySpacedSums : public ::testing::TestWithParam<SumsCase> {};

TEST_P(EvenlySpacedSums, AcceptOnlyRunsWhoseEverySumTheyGive) {
    const SumsCase& c = GetParam();
    EvenSums sums;
    bool accepted = evenly_spaced_sums(c.first, c.step, c.count, sums);
    EXPECT_EQ(accepted, c.accepted);
    if (accepted) {
        EXPECT_EQ(first_wrong_value(c.first, c.step, c.count, sums), -1);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, EvenlySpacedSums, ::testing::ValuesIn(sums_cases),
                         [](const ::testing::TestParamInfo<SumsCase>& info) { return std::string(info.param.name); });

// Seeded runs over many binades, with steps drawn freely and steps that are odd multiples of
// half the spacing (every sum then half-way), spans of up to two view widths.
TEST(EvenlySpacedSumsSeeded, EveryAcceptedRunHasTheSteppedBits) {
    std::mt19937 random(20270103);
    std::uniform_real_distribution<float> mantissa(1.0f, 2.0f), share(-0.01f, 0.01f);
    std::uniform_int_distribution<int> exponent(-20, 20), count(1, 3000), odd(0, 200), coin(0, 1);
    int accepted = 0;
    const int runs = 40000;
    for (int run = 0; run < runs; ++run) {
        int e = exponent(random);
        float first = std::ldexp(mantissa(random), e) * (coin(random) != 0 ? 1.0f : -1.0f);
        float step = first * share(random);
        if (run % 3 == 0) step = std::ldexp(static_cast<float>(2 * odd(random) + 1), e - 24);
        int32_t n = count(random);
        EvenSums sums;
        if (!evenly_spaced_sums(first, step, n, sums)) continue;
        ++accepted;
        ASSERT_EQ(first_wrong_value(first, step, n, sums), -1) << "first " << first << " step " << step << " count " << n;
    }
    EXPECT_GT(accepted, runs / 4);
}

}  // namespace
}  // namespace veltrana
