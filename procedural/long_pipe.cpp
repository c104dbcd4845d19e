/*
 * Builds the pipe in two steps: sample_curve turns control points into a dense path, and
 * generate_pipe sets a square ring at each path position and joins the rings with triangles.
 * Segment and ring counts depend on the curve kind, so one kind must be used for a whole pipe.
 * While the rings are made, a PathWalk carries the last usable direction and binormal, so they
 * have to be made in path order.
 */
#include "procedural/long_pipe.h"

#include <cassert>
#include <cmath>

#include "geometry/vector_math.h"

namespace veltrana {

namespace {

constexpr float parallel_limit = 1e-12f;  // squared length of a binormal too short to trust

struct Weights {
    float w[4];
};

Weights bezier_weights(float t) {
    float s = 1.0f - t;
    return {{s * s * s, 3.0f * t * s * s, 3.0f * t * t * s, t * t * t}};
}

// These weights also sum to 1, but at t = 0 they are {1/6, 4/6, 1/6, 0}, so the curve passes near
// its control points, not generally through them.
Weights b_spline_weights(float t) {
    float s = 1.0f - t, t2 = t * t, t3 = t2 * t;
    return {{s * s * s / 6.0f, (3.0f * t3 - 6.0f * t2 + 4.0f) / 6.0f, (-3.0f * t3 + 3.0f * t2 + 3.0f * t + 1.0f) / 6.0f,
             t3 / 6.0f}};
}

Float3 weighted_sum(const Float3* p, const Weights& weights) {
    Float3 sum{0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 4; ++i) {
        float w = weights.w[i];
        sum = {sum.x + w * p[i].x, sum.y + w * p[i].y, sum.z + w * p[i].z};
    }
    return sum;
}

Float3 add(Float3 a, Float3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Float3 scaled(Float3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }
float squared_length(Float3 a) { return a.x * a.x + a.y * a.y + a.z * a.z; }

// Sample i, or beyond the last one the path continued by its last step.
Float3 path_point(const Float3* samples, uint32_t count, uint32_t i) {
    if (i < count) return samples[i];
    const Float3& last = samples[count - 1];
    if (count < 2) return last;
    Float3 step = vector_subtract(last, samples[count - 2]);
    // With 10 samples, i = 11 gives the last sample plus 2 steps.
    return add(last, scaled(step, static_cast<float>(i - (count - 1))));
}

// Unit direction from sample i to i + 1; where two samples coincide, the direction before.
struct PathWalk {
    const Float3* samples;
    uint32_t count;
    // Stands in when the first samples coincide, so the first ring still has a unit direction.
    Float3 last_direction{1.0f, 0.0f, 0.0f};
    Float3 last_binormal{0.0f, 0.0f, 0.0f};
    bool has_binormal = false;
};

Float3 direction(PathWalk& walk, uint32_t i) {
    Float3 d = vector_subtract(path_point(walk.samples, walk.count, i + 1), path_point(walk.samples, walk.count, i));
    if (squared_length(d) == 0.0f) return walk.last_direction;
    normalize_vector(d);
    walk.last_direction = d;
    return d;
}

// Any unit vector square to the unit vector d.
Float3 square_to(Float3 d) {
    // Takes the axis along which d is smallest, which keeps the cross product well away from zero.
    // For d = (0, 0, 1) that is the x axis, and the result is (0, 1, 0).
    Float3 axis = std::fabs(d.x) <= std::fabs(d.y) && std::fabs(d.x) <= std::fabs(d.z) ? Float3{1.0f, 0.0f, 0.0f}
                  : std::fabs(d.y) <= std::fabs(d.z)                                   ? Float3{0.0f, 1.0f, 0.0f}
                                                                                       : Float3{0.0f, 0.0f, 1.0f};
    Float3 b = cross_product(d, axis);
    normalize_vector(b);
    return b;
}

// The binormal of two directions; along a straight stretch the last one, or one square to d2.
Float3 binormal(PathWalk& walk, Float3 d1, Float3 d2) {
    Float3 b = cross_product(d1, d2);
    if (squared_length(b) < parallel_limit) {
        // Keeping the last binormal stops the rings from twisting on a straight stretch. It is
        // dropped where it runs along d2, because turning it about d2 would then put all four
        // corners in one place.
        Float3 kept = cross_product(walk.last_binormal, d2);
        b = walk.has_binormal && squared_length(kept) >= parallel_limit ? walk.last_binormal : square_to(d2);
    } else {
        normalize_vector(b);
    }
    walk.last_binormal = b;
    walk.has_binormal = true;
    return b;
}

// Sines and cosines of 0, 90, 180 and 270 degrees.
constexpr float quarter_sine[4] = {0.0f, 1.0f, 0.0f, -1.0f};
constexpr float quarter_cosine[4] = {1.0f, 0.0f, -1.0f, 0.0f};

}  // namespace

void init_pipe_points(Float3* points, uint32_t segments) {
    // segments must be at least 1 or h is 0. For 8 segments h = 12, so the steps are 15 degrees
    // and P1 to P25 make a full turn; `points` needs 3 * segments + 2 entries.
    uint32_t h = (3 * segments + 1) / 2;
    long double step = 3.14159265358979323846264338327950288L / h;
    for (uint32_t j = 0; j <= 3 * segments; ++j) {
        long double angle = j * step;
        points[j + 1] = {static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle)), 0.0f};
    }
}

uint32_t curve_segment_count(uint32_t segments, CurveKind kind) {
    // A B-spline segment starts at each control point that has three more after it: of 25 points,
    // for segments = 8, that is 22.
    return kind == CurveKind::bezier ? segments : 3 * segments - 2;
}

uint32_t pipe_ring_count(uint32_t segments, uint32_t quality, CurveKind kind) {
    // A Bezier pipe gets one segment fewer than is sampled: 8 segments at quality 12 give 84 rings
    // from 96 samples. It therefore needs at least two segments to have any ring.
    return (kind == CurveKind::bezier ? segments - 1 : 3 * segments - 2) * quality;
}

uint32_t sample_curve(const Float3* control, uint32_t segment_count, uint32_t quality, CurveKind kind,
                      Float3* samples) {
    // The loop works in whole groups of four, so a remainder would go unsampled.
    assert(quality % 4 == 0);
    const float dt = approximate_reciprocal(static_cast<float>(quality));
    const float group_step = 4.0f * dt;
    uint32_t written = 0;
    for (uint32_t s = 0; s < segment_count; ++s) {
        // Bezier segments share only their end point and start at P0, P3, P6; B-spline segments
        // start at P0, P1, P2.
        const Float3* p = control + (kind == CurveKind::bezier ? 3 * s : s);
        // t starts at dt, not 0, so the joint of two Bezier segments is written once, as the end
        // of the earlier one.
        float t[4] = {dt, 2.0f * dt, 3.0f * dt, 4.0f * dt};
        for (uint32_t group = 0; group < quality / 4; ++group) {
            for (int lane = 0; lane < 4; ++lane) {
                Weights w = kind == CurveKind::bezier ? bezier_weights(t[lane]) : b_spline_weights(t[lane]);
                samples[written++] = weighted_sum(p, w);
                t[lane] += group_step;
            }
        }
    }
    return written;
}

PipeCounts generate_pipe(const Float3* samples, uint32_t sample_count, uint32_t rings, float radius,
                         Float3* positions, Face* faces) {
    assert(sample_count >= 1 && rings >= 2);
    PathWalk walk{samples, sample_count};
    for (uint32_t i = 0; i < rings; ++i) {
        // d1 comes first: where the samples for d2 coincide, direction() falls back to the d1 just
        // stored.
        Float3 d1 = direction(walk, i);
        Float3 d2 = direction(walk, i + 1);
        Float3 spoke = scaled(binormal(walk, d1, d2), radius);
        Float3 centre = path_point(samples, sample_count, i);
        for (uint32_t k = 0; k < pipe_sides; ++k) {
            // Quarter turns of the spoke about the travel direction give the four corners, in the
            // order the faces count on.
            Matrix3 turn = rotation_about_axis(d2, quarter_cosine[k], quarter_sine[k]);
            positions[pipe_sides * i + k] = add(centre, transform_point3(turn, spoke));
        }
    }
    uint32_t face = 0;
    auto v = [](uint32_t ring, uint32_t k) { return pipe_sides * ring + k; };
    // The last ring gets vertices but no faces: with 84 rings, i ends at 81 and joins rings 81 and
    // 82, giving 82 * 8 = 656 faces.
    for (uint32_t i = 0; i + 2 < rings; ++i) {
        for (uint32_t k = 0; k < 3; ++k) {
            faces[face++] = {v(i, k), v(i, k + 1), v(i + 1, k)};
            faces[face++] = {v(i + 1, k + 1), v(i + 1, k), v(i, k + 1)};
        }
        // The fourth side wraps from corner 3 to corner 0. It is cut along the other diagonal but
        // wound like the other three.
        faces[face++] = {v(i, 3), v(i + 1, 0), v(i + 1, 3)};
        faces[face++] = {v(i, 0), v(i + 1, 0), v(i, 3)};
    }
    return {face, pipe_sides * rings};
}

}  // namespace veltrana
