/*
 * Checks the rotation, inverse, vector and point-transform helpers on inputs whose results can be
 * worked out by hand, such as a quarter turn that carries one axis onto another. Matrices are
 * built from whole angle steps or from an axis, applied to points and compared within a tolerance,
 * while two constants are compared bit for bit.
 */
#include "geometry/vector_math.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "pipeline/view_buffers.h"

namespace veltrana {
namespace {

void expect_near(Float3 actual, Float3 expected, float tolerance = 1e-6f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(VectorMath, AngleStepHasItsStoredBits) {
    EXPECT_EQ(std::bit_cast<uint32_t>(angle_step), 0x3CC90FDAu);
    EXPECT_EQ(std::bit_cast<uint32_t>(depth_far_float), depth_far_float_bits);
}

TEST(VectorMath, RotationFromStepsTurnsAboutXThenYThenZ) {
    Matrix3 identity = rotation_from_steps(0, 0, 0);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(identity.m[i], i % 4 == 0 ? 1.0f : 0.0f);
    // 64 steps make a quarter turn, so about x the y axis lands on z, and about z the x axis lands
    // on y.
    expect_near(transform_point3(rotation_from_steps(64, 0, 0), {0, 1, 0}), {0, 0, 1});
    expect_near(transform_point3(rotation_from_steps(0, 0, 64), {1, 0, 0}), {0, 1, 0});
}

TEST(VectorMath, RotationAboutAxisIsCounterClockwiseSeenFromTheTip) {
    expect_near(transform_point3(rotation_about_axis({0, 0, 1}, 1.0f, 0.0f), {1, 0, 0}), {0, 1, 0});
}

TEST(VectorMath, InverseOfScaledRotationIsTransposeOverScale) {
    Matrix3 r = rotation_from_steps(17, 90, 201);
    Matrix3 scaled = r;
    scale_matrix3(scaled, 384.0f);
    Matrix3 inverse = invert_matrix3(scaled);
    // The swapped indices read the unscaled matrix transposed: element 1 of the inverse is
    // compared with element 3 over 384.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            EXPECT_NEAR(inverse.m[row * 3 + column], r.m[column * 3 + row] / 384.0f, 1e-8f);
}

TEST(VectorMath, NormalizeAndDot) {
    Float3 v{3, 4, 0};
    normalize_vector(v);
    expect_near(v, {0.6f, 0.8f, 0.0f}, 0.6f / 4096);
    EXPECT_FLOAT_EQ(dot_product({1, 2, 3}, {4, 5, 6}), 32.0f);
    expect_near(cross_product({1, 0, 0}, {0, 1, 0}), {0, 0, 1});
}

TEST(VectorMath, TransformsMayRunInPlace) {
    Float3 points[2] = {{1, 2, 3}, {-1, 0, 2}};
    Matrix3 r = rotation_from_steps(10, 20, 30);
    // Taken before the call below, which overwrites the points it reads.
    Float3 expected[2] = {transform_point3(r, points[0]), transform_point3(r, points[1])};
    transform_points3(r, 2, points, points);
    for (int i = 0; i < 2; ++i) expect_near(points[i], expected[i], 0.0f);
    Matrix4Rows m{};
    m.r[0][0] = m.r[1][1] = m.r[2][2] = 2.0f;
    // Row 3 holds the translation, so x becomes 2 * 1 + 10 = 12.
    m.r[3][0] = 10.0f;
    Float3 moved;
    Float3 source{1, 1, 1};
    transform_points4(m, 1, &source, &moved);
    expect_near(moved, {12, 2, 2}, 0.0f);
}

}  // namespace
}  // namespace veltrana
