#include "geometry/face_bvh.h"

#include <algorithm>
#include <cmath>

namespace veltrana {

namespace {

// Widening: a share of the box's own extent (well past the barycentric tolerance and the
// rounding of grazing segments) plus a little for the coordinates' own rounding.
constexpr float relative_margin = 0.05f;
constexpr float absolute_margin = 0.000001f;

float largest_extent(const BvhBox& box) {
    return std::max({box.high.x - box.low.x, box.high.y - box.low.y, box.high.z - box.low.z});
}

BvhBox widened(BvhBox box) {
    const float largest_coordinate = std::max({std::fabs(box.low.x), std::fabs(box.low.y), std::fabs(box.low.z),
                                               std::fabs(box.high.x), std::fabs(box.high.y), std::fabs(box.high.z)});
    const float margin = relative_margin * largest_extent(box) + absolute_margin * (1.0f + largest_coordinate);
    return {{box.low.x - margin, box.low.y - margin, box.low.z - margin},
            {box.high.x + margin, box.high.y + margin, box.high.z + margin}};
}

BvhBox box_of_points(Float3 a, Float3 b, Float3 c) {
    return {{std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y}), std::min({a.z, b.z, c.z})},
            {std::max({a.x, b.x, c.x}), std::max({a.y, b.y, c.y}), std::max({a.z, b.z, c.z})}};
}

BvhBox merged(const BvhBox& a, const BvhBox& b) {
    return {{std::min(a.low.x, b.low.x), std::min(a.low.y, b.low.y), std::min(a.low.z, b.low.z)},
            {std::max(a.high.x, b.high.x), std::max(a.high.y, b.high.y), std::max(a.high.z, b.high.z)}};
}

float axis_value(const Float3& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

// A face beside its box's centre, so that splits compare centres without looking them up.
struct PlacedFace {
    Float3 centre;
    uint32_t face;
};

struct BuildInput {
    Block<BvhBox> face_boxes;
    Block<PlacedFace> placed;  // ordered leaf by leaf as the splits go
};

struct PendingNode {
    uint32_t node, first, count;
};

bool finite_box(const BvhBox& box) {
    return std::isfinite(box.low.x) && std::isfinite(box.low.y) && std::isfinite(box.low.z) &&
           std::isfinite(box.high.x) && std::isfinite(box.high.y) && std::isfinite(box.high.z);
}

// Faces with a vertex past the last, or with a coordinate that is no finite number, can pass
// no segment test and stay out.
uint32_t collect_faces(const FaceSet& set, BuildInput& input) {
    uint32_t count = 0;
    for (uint32_t f = 0; f < set.face_count; ++f) {
        const Face& face = set.faces[f];
        if (face.a >= set.point_count || face.b >= set.point_count || face.c >= set.point_count) continue;
        const BvhBox box = box_of_points(set.points[face.a], set.points[face.b], set.points[face.c]);
        if (!finite_box(box)) continue;
        input.face_boxes[f] = widened(box);
        input.placed[count++] = {
            {(box.low.x + box.high.x) * 0.5f, (box.low.y + box.high.y) * 0.5f, (box.low.z + box.high.z) * 0.5f}, f};
    }
    return count;
}

void make_leaf(FaceBvh& bvh, const BuildInput& input, const PendingNode& pending) {
    uint32_t* faces = bvh.face_order.data() + pending.first;
    for (uint32_t i = 0; i < pending.count; ++i) faces[i] = input.placed[pending.first + i].face;
    std::sort(faces, faces + pending.count);
    BvhBox box = input.face_boxes[faces[0]];
    for (uint32_t i = 1; i < pending.count; ++i) box = merged(box, input.face_boxes[faces[i]]);
    bvh.nodes[pending.node] = {box, faces[0], pending.first, pending.count};
}

// Splits at the median centre of the longest axis of the centres' box.
uint32_t split_faces(const BuildInput& input, const PendingNode& pending) {
    PlacedFace* faces = input.placed.data() + pending.first;
    BvhBox spread{faces[0].centre, faces[0].centre};
    for (uint32_t i = 1; i < pending.count; ++i) spread = merged(spread, {faces[i].centre, faces[i].centre});
    const Float3 size = {spread.high.x - spread.low.x, spread.high.y - spread.low.y, spread.high.z - spread.low.z};
    const int axis = size.x >= size.y && size.x >= size.z ? 0 : size.y >= size.z ? 1 : 2;
    const uint32_t half = pending.count / 2;
    std::nth_element(faces, faces + half, faces + pending.count, [axis](const PlacedFace& f, const PlacedFace& g) {
        float cf = axis_value(f.centre, axis), cg = axis_value(g.centre, axis);
        return cf != cg ? cf < cg : f.face < g.face;
    });
    return half;
}

// Children are laid out after their parent's subtree is started; boxes and lowest faces are
// filled bottom-up once both children exist (nodes are created parent before children).
void close_inner_nodes(FaceBvh& bvh) {
    for (uint32_t n = bvh.node_count; n-- > 0;) {
        BvhNode& node = bvh.nodes[n];
        if (node.count != 0) continue;
        const BvhNode &left = bvh.nodes[node.first], &right = bvh.nodes[node.first + 1];
        node.box = merged(left.box, right.box);
        node.lowest_face = std::min(left.lowest_face, right.lowest_face);
    }
}

}  // namespace

BvhBox segment_box(const Segment& s) {
    const Float3 end = {s.origin.x + s.direction.x * s.length, s.origin.y + s.direction.y * s.length,
                        s.origin.z + s.direction.z * s.length};
    return widened({{std::min(s.origin.x, end.x), std::min(s.origin.y, end.y), std::min(s.origin.z, end.z)},
                    {std::max(s.origin.x, end.x), std::max(s.origin.y, end.y), std::max(s.origin.z, end.z)}});
}

bool build_face_bvh(const FaceSet& set, FaceBvh& bvh) {
    BuildInput input;
    bvh.node_count = 0;
    if (!allocate_block(input.face_boxes, set.face_count) || !allocate_block(input.placed, set.face_count) ||
        !allocate_block(bvh.face_order, set.face_count) ||
        !allocate_block(bvh.nodes, 2 * std::size_t{set.face_count} + 1)) {
        return false;
    }
    const uint32_t count = collect_faces(set, input);
    if (count == 0) return true;
    Block<PendingNode> pending;
    if (!allocate_block(pending, 64)) return false;
    uint32_t depth = 0;
    pending[depth++] = {0, 0, count};
    bvh.node_count = 1;
    while (depth > 0) {
        const PendingNode work = pending[--depth];
        if (work.count <= bvh_leaf_faces) {
            make_leaf(bvh, input, work);
            continue;
        }
        const uint32_t half = split_faces(input, work);
        const uint32_t left = bvh.node_count;
        bvh.node_count += 2;
        bvh.nodes[work.node] = {{}, no_face, left, 0};
        pending[depth++] = {left + 1, work.first + half, work.count - half};
        pending[depth++] = {left, work.first, half};
    }
    close_inner_nodes(bvh);
    return true;
}

}  // namespace veltrana
