/*
 * Small vector and matrix arithmetic on row vectors, so a matrix row is the image of one axis. The
 * matrix builders and the inverse work in long double and round each element to float once at the
 * end, while point transforms and products stay in float. Rotation counters pass through
 * step_sine_cosine into rotation_from_angles. No state is kept between calls.
 */
#include "geometry/vector_math.h"

#include <cmath>
#include <cstring>

namespace veltrana {

Float3 vector_subtract(Float3 a, Float3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

Float3 cross_product(Float3 a, Float3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The squared length goes through an approximate reciprocal root, so the result is only as close
// to unit length as that estimate.
void normalize_vector(Float3& v) {
    float r = approximate_reciprocal_sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    v = {v.x * r, v.y * r, v.z * r};
}

float dot_product(Float3 a, Float3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Adjugate over determinant. The matrix must be invertible, because the elements are divided by
// det without a test; det is rounded to float first, the adjugate is not.
Matrix3 invert_matrix3(const Matrix3& matrix) {
    long double m[9];
    for (int i = 0; i < 9; ++i) m[i] = matrix.m[i];
    float det = static_cast<float>(m[0] * m[4] * m[8] + m[3] * m[7] * m[2] + m[6] * m[1] * m[5] -
                                   m[0] * m[7] * m[5] - m[6] * m[4] * m[2] - m[3] * m[1] * m[8]);
    long double adjugate[9] = {m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
                               m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
                               m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3]};
    Matrix3 inverse;
    for (int i = 0; i < 9; ++i) inverse.m[i] = static_cast<float>(adjugate[i] / det);
    return inverse;
}

// Turns about x first, then y, then z. With sz = 1, cz = 0 and no other turn, row 0 is (0, 1, 0):
// the x axis goes to y.
Matrix3 rotation_from_angles(float sx, float cx, float sy, float cy, float sz, float cz) {
    long double Sx = sx, Cx = cx, Sy = sy, Cy = cy, Sz = sz, Cz = cz;
    long double m[9] = {Cy * Cz,           Cy * Sz,           -Sy,
                        Sx * Sy * Cz - Cx * Sz, Sx * Sy * Sz + Cx * Cz, Sx * Cy,
                        Cx * Sy * Cz + Sx * Sz, Cx * Sy * Sz - Sx * Cz, Cx * Cy};
    Matrix3 result;
    for (int i = 0; i < 9; ++i) result.m[i] = static_cast<float>(m[i]);
    return result;
}

// The axis must have unit length, since the diagonal terms use 1 - ux * ux as the remaining part.
Matrix3 rotation_about_axis(Float3 axis, float sine, float cosine) {
    long double ux = axis.x, uy = axis.y, uz = axis.z, s = sine, c = cosine, t = 1.0L - c;
    long double m[9] = {ux * ux + (1 - ux * ux) * c, ux * uy * t + uz * s,        ux * uz * t - uy * s,
                        ux * uy * t - uz * s,        uy * uy + (1 - uy * uy) * c, uy * uz * t + ux * s,
                        ux * uz * t + uy * s,        uy * uz * t - ux * s,        uz * uz + (1 - uz * uz) * c};
    Matrix3 result;
    for (int i = 0; i < 9; ++i) result.m[i] = static_cast<float>(m[i]);
    return result;
}

void scale_matrix3(Matrix3& m, float k) {
    for (float& element : m.m) element *= k;
}

Float3 transform_point3(const Matrix3& m, Float3 p) {
    return {p.x * m.m[0] + p.y * m.m[3] + p.z * m.m[6], p.x * m.m[1] + p.y * m.m[4] + p.z * m.m[7],
            p.x * m.m[2] + p.y * m.m[5] + p.z * m.m[8]};
}

void transform_points3(const Matrix3& m, std::size_t n, const Float3* source, Float3* destination) {
    for (std::size_t i = 0; i < n; ++i) destination[i] = transform_point3(m, source[i]);
}

// Row 3 is the translation; column 3 is not read and nothing is divided by w. Each point is copied
// before its slot is written, so destination may equal source.
void transform_points4(const Matrix4Rows& m, std::size_t n, const Float3* source, Float3* destination) {
    for (std::size_t i = 0; i < n; ++i) {
        Float3 p = source[i];
        destination[i] = {p.x * m.r[0][0] + p.y * m.r[1][0] + p.z * m.r[2][0] + m.r[3][0],
                          p.x * m.r[0][1] + p.y * m.r[1][1] + p.z * m.r[2][1] + m.r[3][1],
                          p.x * m.r[0][2] + p.y * m.r[1][2] + p.z * m.r[2][2] + m.r[3][2]};
    }
}

// 64 steps fall about 7.5e-8 short of a quarter turn, so the cosine comes out near 7.5e-8, not 0.
SineCosine step_sine_cosine(long double steps) {
    long double angle = static_cast<long double>(angle_step) * steps;
    return {static_cast<float>(sinl(angle)), static_cast<float>(cosl(angle))};
}

Matrix3 rotation_from_steps(uint32_t x_steps, uint32_t y_steps, uint32_t z_steps) {
    SineCosine x = step_sine_cosine(x_steps), y = step_sine_cosine(y_steps), z = step_sine_cosine(z_steps);
    return rotation_from_angles(x.sine, x.cosine, y.sine, y.cosine, z.sine, z.cosine);
}

}  // namespace veltrana
