#pragma once
// A bounding-volume hierarchy over the faces, for finding the faces a segment may pierce
// without testing every face. The boxes are widened beyond the segment test's tolerances and
// rounding, so a face whose box a segment misses never passes the test.
#include <cstdint>
#include <utility>

#include "geometry/records.h"
#include "geometry/segment_triangle.h"
#include "platform/memory.h"

namespace veltrana {

struct BvhBox {
    Float3 low, high;
};

struct BvhNode {
    BvhBox box;
    uint32_t lowest_face;  // the lowest face number below this node
    uint32_t first;        // leaf: first entry of face_order; inner: first child (second follows it)
    uint32_t count;        // leaf: faces in it; 0 for an inner node
};

inline constexpr uint32_t bvh_leaf_faces = 4;  // the most faces one leaf holds

inline float half_surface(const BvhBox& box) {
    const float x = box.high.x - box.low.x, y = box.high.y - box.low.y, z = box.high.z - box.low.z;
    return x * y + y * z + z * x;
}

struct FaceBvh {
    Block<BvhNode> nodes;
    Block<uint32_t> face_order;  // face numbers, leaf by leaf, ascending within a leaf
    uint32_t node_count = 0;
};

inline constexpr uint32_t no_face = 0xFFFFFFFFu;

// Faces naming a point past the last are left out. False when memory is short.
bool build_face_bvh(const FaceSet& set, FaceBvh& bvh);

// The widened box a segment is looked up with.
BvhBox segment_box(const Segment& segment);

// The lowest numbered face of `set` (the one the hierarchy was built over) that `segment`
// pierces, skipping every face for which skip(face) is true; no_face when there is none.
// `hit_t` receives the hit's distance.
template <typename Skip>
uint32_t lowest_pierced_face(const FaceBvh& bvh, const FaceSet& set, const Segment& segment, Skip&& skip,
                             float& hit_t);

// Implementation of the template.
inline bool boxes_overlap(const BvhBox& a, const BvhBox& b) {
    return a.low.x <= b.high.x && b.low.x <= a.high.x && a.low.y <= b.high.y && b.low.y <= a.high.y &&
           a.low.z <= b.high.z && b.low.z <= a.high.z;
}

template <typename Skip>
uint32_t lowest_pierced_face(const FaceBvh& bvh, const FaceSet& set, const Segment& segment, Skip&& skip,
                             float& hit_t) {
    if (bvh.node_count == 0) return no_face;
    const BvhBox box = segment_box(segment);
    uint32_t best = no_face;
    uint32_t stack[64];
    uint32_t depth = 0;
    stack[depth++] = 0;
    while (depth > 0) {
        const BvhNode& node = bvh.nodes[stack[--depth]];
        if (node.lowest_face >= best || !boxes_overlap(node.box, box)) continue;
        if (node.count == 0) {
            // The child holding the lower faces is taken first, so later ones are cut short.
            uint32_t low = node.first, high = node.first + 1;
            if (bvh.nodes[high].lowest_face < bvh.nodes[low].lowest_face) std::swap(low, high);
            stack[depth++] = high;
            stack[depth++] = low;
            continue;
        }
        for (uint32_t i = node.first; i < node.first + node.count; ++i) {
            const uint32_t f = bvh.face_order[i];
            if (f >= best) break;
            if (skip(f)) continue;
            const Face& face = set.faces[f];
            SegmentHit hit = segment_hits_triangle(segment, set.points[face.a], set.points[face.b], set.points[face.c]);
            if (hit.hit) {
                best = f;
                hit_t = hit.t;
                break;
            }
        }
    }
    return best;
}

}  // namespace veltrana
