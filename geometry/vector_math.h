#pragma once
// Vector and 3 x 3 matrix helpers. Points are row vectors: p' = x r0 + y r1 + z r2 (+ r3).
#include <bit>
#include <cstddef>
#include <cstdint>

#include "raster/exact_reciprocals.h"
#include "geometry/records.h"

namespace veltrana {

struct Matrix3 {
    float m[9];  // rows r0 = m0..m2, r1 = m3..m5, r2 = m6..m8
};

struct Matrix4Rows {
    alignas(16) float r[4][4];
};


Float3 vector_subtract(Float3 a, Float3 b);
Float3 cross_product(Float3 a, Float3 b);
void normalize_vector(Float3& v);
float dot_product(Float3 a, Float3 b);
Matrix3 invert_matrix3(const Matrix3& m);
Matrix3 rotation_from_angles(float sx, float cx, float sy, float cy, float sz, float cz);
Matrix3 rotation_about_axis(Float3 u, float s, float c);
void scale_matrix3(Matrix3& m, float k);
Float3 transform_point3(const Matrix3& m, Float3 p);
void transform_points3(const Matrix3& m, std::size_t n, const Float3* source, Float3* destination);
void transform_points4(const Matrix4Rows& m, std::size_t n, const Float3* source, Float3* destination);

// Sine and cosine of steps x angle_step, evaluated in extended precision, rounded to floats.
struct SineCosine {
    float sine, cosine;
};
// 2 pi / 256 with exactly these bits, one unit in the last place below the nearest float.
inline constexpr float angle_step = std::bit_cast<float>(0x3CC90FDAu);
SineCosine step_sine_cosine(long double steps);
Matrix3 rotation_from_steps(uint32_t x_steps, uint32_t y_steps, uint32_t z_steps);

}  // namespace veltrana
