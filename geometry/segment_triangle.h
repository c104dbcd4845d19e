#pragma once
// Whether a segment pierces a triangle: the test of collided edges and of ray-cast shadows.
#include <cmath>

#include "geometry/records.h"

namespace veltrana {

// The segment starts at `origin` and runs `length` along the unit `direction`.
struct Segment {
    Float3 origin;
    Float3 direction;
    float length;
};

struct SegmentHit {
    bool hit;
    float t;  // distance from the origin to the piercing point, on a hit
};

// Barycentric bounds are widened by this much so that borders and corners count.
inline constexpr float barycentric_tolerance = 0.0001f;
inline constexpr float segment_start_tolerance = 0.000001f;
// A segment closer than this to the triangle's plane (det relative to |E1| |E2|) is taken
// as lying in it: the barycentric quotients there are rounding noise, not positions.
inline constexpr float in_plane_ratio = 0.00001f;

namespace segment_math {
inline Float3 subtract(Float3 a, Float3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Float3 cross(Float3 a, Float3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float dot(Float3 a, Float3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
}  // namespace segment_math

// Two-sided: a hit counts from either side. Accepts -tol < u <= 1 + tol, v > -tol,
// u + v <= 1 + tol and start tolerance < t <= length. A degenerate triangle, a segment in the
// triangle's plane and any quotient that is no number give no hit.
inline SegmentHit segment_hits_triangle(const Segment& s, Float3 v0, Float3 v1, Float3 v2) {
    using namespace segment_math;
    const Float3 e1 = subtract(v1, v0), e2 = subtract(v2, v0);
    const Float3 p = cross(s.direction, e2);
    const float det = dot(e1, p);
    const float scale = dot(e1, e1) * dot(e2, e2);
    if (!(det * det > in_plane_ratio * in_plane_ratio * scale)) return {false, 0.0f};
    const float inv = 1.0f / det;
    const Float3 t_vector = subtract(s.origin, v0);
    const float u = dot(t_vector, p) * inv;
    if (!(-barycentric_tolerance < u && u <= 1.0f + barycentric_tolerance)) return {false, 0.0f};
    const Float3 q = cross(t_vector, e1);
    const float v = dot(s.direction, q) * inv;
    if (!(v > -barycentric_tolerance && u + v <= 1.0f + barycentric_tolerance)) return {false, 0.0f};
    const float t = dot(e2, q) * inv;
    if (!(segment_start_tolerance < t && t <= s.length)) return {false, 0.0f};
    return {true, t};
}

}  // namespace veltrana
