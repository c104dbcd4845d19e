// The mean normal of a flat face against the plain extended-precision rule it must match bit
// for bit: the double quotient is taken only where it gives the same float.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "pipeline/vertex_inputs.h"

namespace veltrana {
namespace {

float plain_mean(float a, float b, float c) { return static_cast<float>((static_cast<long double>(a) + b + c) / 3); }

// The same bits, or both not a number: which NaN an extended sum of NaNs gives depends on
// whether the compiler loads a signalling one before adding it, and every NaN makes the same
// map coordinate.
bool same_float(float got, float want) {
    return std::bit_cast<uint32_t>(got) == std::bit_cast<uint32_t>(want) || (std::isnan(got) && std::isnan(want));
}

::testing::AssertionResult same_mean_bits(float a, float b, float c) {
    Float3 mean = mean_plane_normal({a, b, 0.0f}, {b, c, 0.0f}, {c, a, 0.0f});
    if (same_float(mean.x, plain_mean(a, b, c)) && same_float(mean.y, plain_mean(b, c, a)))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "inputs " << std::hexfloat << a << ", " << b << ", " << c << ": got " << mean.x
                                         << ", " << mean.y;
}

struct MeanCase {
    const char* name;
    float a, b, c;
};

constexpr float below(float v) { return std::nextafter(v, 0.0f); }

class FlatMean : public ::testing::TestWithParam<MeanCase> {};

TEST_P(FlatMean, GivesTheExtendedBits) {
    const MeanCase& c = GetParam();
    EXPECT_TRUE(same_mean_bits(c.a, c.b, c.c));
}

const float nan = std::numeric_limits<float>::quiet_NaN();
const float infinity = std::numeric_limits<float>::infinity();
const float denormal = std::numeric_limits<float>::denorm_min();

INSTANTIATE_TEST_SUITE_P(
    Table, FlatMean,
    ::testing::Values(MeanCase{"zeros", 0.0f, 0.0f, 0.0f}, MeanCase{"negative_zeros", -0.0f, -0.0f, -0.0f},
                      MeanCase{"mixed_zeros", -0.0f, 0.0f, -0.0f}, MeanCase{"ones_exact", 1.0f, 1.0f, 1.0f},
                      // ((1 + 2^-22) + 1 + (1 - 2^-24)) / 3 = 1 + 2^-24, a tie between two floats
                      MeanCase{"quotient_on_a_tie", 1.0f + 0x1p-22f, 1.0f, 1.0f - 0x1p-24f},
                      MeanCase{"thirds_of_unit", 1.0f, 0.0f, 0.0f}, MeanCase{"cancelling", 0.7f, -0.7f, 0x1p-20f},
                      MeanCase{"least_in_range", 0x1p-20f, 0x1p-20f, -0x1p-20f},
                      MeanCase{"just_below_least", below(0x1p-20f), 0.5f, 0.25f},
                      MeanCase{"just_below_sixteen", below(16.0f), below(16.0f), below(16.0f)},
                      MeanCase{"sixteen", 16.0f, 1.0f, 1.0f}, MeanCase{"huge", 3e38f, 3e38f, -1.0f},
                      MeanCase{"huge_cancelling", 1e30f, -1e30f, 1e-30f}, MeanCase{"denormal", denormal, 1.0f, 0.0f},
                      MeanCase{"not_a_number", nan, 0.5f, 0.5f}, MeanCase{"infinite", infinity, -infinity, 1.0f}),
    [](const ::testing::TestParamInfo<MeanCase>& info) { return std::string(info.param.name); });

float random_bits(std::mt19937& random) { return std::bit_cast<float>(static_cast<uint32_t>(random())); }

TEST(FlatMeanSeeded, UnitNormalsGiveTheExtendedBits) {
    std::mt19937 random(20270103);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int i = 0; i < 2'000'000; ++i) ASSERT_TRUE(same_mean_bits(unit(random), unit(random), unit(random)));
}

TEST(FlatMeanSeeded, NearlyCancellingAndTinyInputsGiveTheExtendedBits) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f), exponent(-30.0f, 5.0f);
    for (int i = 0; i < 1'000'000; ++i) {
        float a = unit(random), small = std::exp2(exponent(random)) * unit(random);
        ASSERT_TRUE(same_mean_bits(a, -a + small, small * unit(random)));
    }
}

TEST(FlatMeanSeeded, AnyBitsGiveTheExtendedBits) {
    std::mt19937 random(11);
    for (int i = 0; i < 1'000'000; ++i) ASSERT_TRUE(same_mean_bits(random_bits(random), random_bits(random), random_bits(random)));
}

}  // namespace
}  // namespace veltrana
