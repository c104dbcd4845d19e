#include "pipeline/shadow_rays.h"

#include <algorithm>
#include <cmath>

namespace veltrana {

namespace {

// Slab test of the segment against a box, with the segment's ends stretched a little so that
// rounding in the slabs can only let more boxes through: the boxes are already widened well
// past the segment test's tolerances.
struct SlabRay {
    float origin[3];
    float inverse[3];  // 1 / direction, infinite along an axis the ray does not move on
    float t_low, t_high;
};

SlabRay slab_ray(const Segment& s) {
    const float stretch = 0.001f * (1.0f + s.length);
    return {{s.origin.x, s.origin.y, s.origin.z},
            {1.0f / s.direction.x, 1.0f / s.direction.y, 1.0f / s.direction.z},
            -stretch,
            s.length + stretch};
}

bool slabs_meet(const SlabRay& ray, const BvhBox& box) {
    const float low[3] = {box.low.x, box.low.y, box.low.z}, high[3] = {box.high.x, box.high.y, box.high.z};
    float t_low = ray.t_low, t_high = ray.t_high;
    for (int axis = 0; axis < 3; ++axis) {
        if (std::isinf(ray.inverse[axis])) {  // parallel to the slab: inside it or never
            if (ray.origin[axis] < low[axis] || ray.origin[axis] > high[axis]) return false;
            continue;
        }
        float a = (low[axis] - ray.origin[axis]) * ray.inverse[axis];
        float b = (high[axis] - ray.origin[axis]) * ray.inverse[axis];
        if (a > b) std::swap(a, b);
        t_low = std::max(t_low, a);
        t_high = std::min(t_high, b);
        if (!(t_low <= t_high)) return false;
    }
    return true;
}

bool face_cuts(const FaceSet& set, const Segment& segment, uint32_t f) {
    const Face& face = set.faces[f];
    if (face.a >= set.point_count || face.b >= set.point_count || face.c >= set.point_count) return false;
    return segment_hits_triangle(segment, set.points[face.a], set.points[face.b], set.points[face.c]).hit;
}

}  // namespace

uint32_t blocking_face(const FaceBvh& bvh, const FaceSet& set, const Segment& segment, uint32_t own_face,
                       uint32_t hint) {
    if (hint < set.face_count && hint != own_face && face_cuts(set, segment, hint)) return hint;
    if (bvh.node_count == 0) return no_face;
    const SlabRay ray = slab_ray(segment);
    uint32_t stack[64];
    uint32_t depth = 0;
    stack[depth++] = 0;
    while (depth > 0) {
        const BvhNode& node = bvh.nodes[stack[--depth]];
        if (!slabs_meet(ray, node.box)) continue;
        if (node.count == 0) {
            stack[depth++] = node.first + 1;
            stack[depth++] = node.first;
            continue;
        }
        for (uint32_t i = node.first; i < node.first + node.count; ++i) {
            const uint32_t f = bvh.face_order[i];
            if (f != own_face && face_cuts(set, segment, f)) return f;
        }
    }
    return no_face;
}

uint32_t first_blocking_face(const FaceSet& set, const Segment& segment, uint32_t own_face) {
    for (uint32_t f = 0; f < set.face_count; ++f)
        if (f != own_face && face_cuts(set, segment, f)) return f;
    return no_face;
}

}  // namespace veltrana
