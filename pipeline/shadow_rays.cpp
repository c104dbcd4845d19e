#include "pipeline/shadow_rays.h"

#include <emmintrin.h>

#include <bit>
#include <cmath>

namespace veltrana {

namespace {

// The segment in every lane. The slab test stretches its ends a little so that rounding in
// the slabs can only let more boxes through: the boxes are already widened well past the
// segment test's tolerances. An axis the segment does not move along is given a movement
// far below those widenings, so that every slab quotient is a finite number.
struct WideRay {
    __m128 origin[3];
    __m128 direction[3];
    __m128 inverse[3];
    __m128 length;
    __m128 t_low, t_high;
};

constexpr float least_movement = 1e-30f;

float finite_inverse(float d) { return 1.0f / (std::fabs(d) < least_movement ? std::copysign(least_movement, d) : d); }

WideRay wide_ray(const Segment& s) {
    const float origin[3] = {s.origin.x, s.origin.y, s.origin.z};
    const float direction[3] = {s.direction.x, s.direction.y, s.direction.z};
    const float stretch = 0.001f * (1.0f + s.length);
    WideRay ray;
    for (int axis = 0; axis < 3; ++axis) {
        ray.origin[axis] = _mm_set1_ps(origin[axis]);
        ray.direction[axis] = _mm_set1_ps(direction[axis]);
        ray.inverse[axis] = _mm_set1_ps(finite_inverse(direction[axis]));
    }
    ray.length = _mm_set1_ps(s.length);
    ray.t_low = _mm_set1_ps(-stretch);
    ray.t_high = _mm_set1_ps(s.length + stretch);
    return ray;
}

// Bit k set where the segment meets child k's box.
uint32_t boxes_met(const WideRay& ray, const WideBvhNode& node) {
    __m128 low = ray.t_low, high = ray.t_high;
    for (int axis = 0; axis < 3; ++axis) {
        const __m128 a = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(node.low[axis]), ray.origin[axis]), ray.inverse[axis]);
        const __m128 b = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(node.high[axis]), ray.origin[axis]), ray.inverse[axis]);
        low = _mm_max_ps(low, _mm_min_ps(a, b));
        high = _mm_min_ps(high, _mm_max_ps(a, b));
    }
    return static_cast<uint32_t>(_mm_movemask_ps(_mm_cmple_ps(low, high))) & ((1u << node.child_count) - 1u);
}

__m128 lanes_dot(const __m128 (&a)[3], const __m128 (&b)[3]) {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(a[0], b[0]), _mm_mul_ps(a[1], b[1])), _mm_mul_ps(a[2], b[2]));
}

void lanes_cross(const __m128 (&a)[3], const __m128 (&b)[3], __m128 (&out)[3]) {
    out[0] = _mm_sub_ps(_mm_mul_ps(a[1], b[2]), _mm_mul_ps(a[2], b[1]));
    out[1] = _mm_sub_ps(_mm_mul_ps(a[2], b[0]), _mm_mul_ps(a[0], b[2]));
    out[2] = _mm_sub_ps(_mm_mul_ps(a[0], b[1]), _mm_mul_ps(a[1], b[0]));
}

void load_lanes(const float (&lanes)[3][4], __m128 (&out)[3]) {
    for (int axis = 0; axis < 3; ++axis) out[axis] = _mm_load_ps(lanes[axis]);
}

// The segment test on four faces at once, each lane with the very operations, in the same
// order, of segment_hits_triangle, so each lane decides as it does: bit k set where face k,
// other than `own_face`, cuts the segment.
uint32_t packet_blocks(const WideRay& ray, const FacePacket& packet, uint32_t own_face) {
    __m128 corner[3], e1[3], e2[3], p[3], to_origin[3], q[3];
    load_lanes(packet.edge1, e1);
    load_lanes(packet.edge2, e2);
    lanes_cross(ray.direction, e2, p);
    const __m128 det = lanes_dot(e1, p);
    __m128 hit = _mm_cmpgt_ps(_mm_mul_ps(det, det), _mm_load_ps(packet.in_plane_limit));
    const __m128 inverse = _mm_div_ps(_mm_set1_ps(1.0f), det);
    load_lanes(packet.corner, corner);
    for (int axis = 0; axis < 3; ++axis) to_origin[axis] = _mm_sub_ps(ray.origin[axis], corner[axis]);
    const __m128 u = _mm_mul_ps(lanes_dot(to_origin, p), inverse);
    const __m128 upper = _mm_set1_ps(1.0f + barycentric_tolerance), lower = _mm_set1_ps(-barycentric_tolerance);
    hit = _mm_and_ps(hit, _mm_and_ps(_mm_cmplt_ps(lower, u), _mm_cmple_ps(u, upper)));
    lanes_cross(to_origin, e1, q);
    const __m128 v = _mm_mul_ps(lanes_dot(ray.direction, q), inverse);
    hit = _mm_and_ps(hit, _mm_and_ps(_mm_cmpgt_ps(v, lower), _mm_cmple_ps(_mm_add_ps(u, v), upper)));
    const __m128 t = _mm_mul_ps(lanes_dot(e2, q), inverse);
    hit = _mm_and_ps(hit, _mm_and_ps(_mm_cmplt_ps(_mm_set1_ps(segment_start_tolerance), t), _mm_cmple_ps(t, ray.length)));
    const __m128i own = _mm_cmpeq_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(packet.face)),
                                        _mm_set1_epi32(static_cast<int>(own_face)));
    return static_cast<uint32_t>(_mm_movemask_ps(_mm_andnot_ps(_mm_castsi128_ps(own), hit)));
}

bool face_cuts(const FaceSet& set, const Segment& segment, uint32_t f) {
    const Face& face = set.faces[f];
    if (face.a >= set.point_count || face.b >= set.point_count || face.c >= set.point_count) return false;
    return segment_hits_triangle(segment, set.points[face.a], set.points[face.b], set.points[face.c]).hit;
}

}  // namespace

uint32_t blocking_face(const WideFaceBvh& bvh, const FaceSet& set, const Segment& segment, uint32_t own_face,
                       uint32_t hint) {
    if (hint < set.face_count && hint != own_face && face_cuts(set, segment, hint)) return hint;
    if (bvh.node_count == 0) return no_face;
    const WideRay ray = wide_ray(segment);
    uint32_t stack[256];  // three more per level at most, and the levels are well under 64
    uint32_t depth = 0;
    stack[depth++] = 0;
    while (depth > 0) {
        const uint32_t entry = stack[--depth];
        if ((entry & wide_leaf_flag) != 0) {
            const FacePacket& packet = bvh.packets[entry & ~wide_leaf_flag];
            const uint32_t blocking = packet_blocks(ray, packet, own_face);
            if (blocking != 0) return packet.face[std::countr_zero(blocking)];
            continue;
        }
        const WideBvhNode& node = bvh.nodes[entry];
        // In no particular order: sorting the met children nearest first costs more than it saves.
        for (uint32_t met = boxes_met(ray, node); met != 0; met &= met - 1)
            stack[depth++] = node.child[std::countr_zero(met)];
    }
    return no_face;
}

uint32_t first_blocking_face(const FaceSet& set, const Segment& segment, uint32_t own_face) {
    for (uint32_t f = 0; f < set.face_count; ++f)
        if (f != own_face && face_cuts(set, segment, f)) return f;
    return no_face;
}

}  // namespace veltrana
