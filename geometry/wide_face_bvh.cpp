/*
 * Turns the binary face hierarchy into one with up to four children per node. The binary tree is
 * built first and serves as a temporary; add_node then walks it from the root, gathers up to four
 * descendants for each wide node, and writes each leaf as a packet of faces. Nodes and packets are
 * numbered by the counters in the output, which grow as the walk goes.
 */
#include "geometry/wide_face_bvh.h"

namespace veltrana {

namespace {

struct WideBuild {
    const FaceBvh& bvh;
    const FaceSet& set;
    WideFaceBvh& wide;
};

void put_lane(float (&lanes)[3][4], uint32_t k, Float3 value) {
    lanes[0][k] = value.x;
    lanes[1][k] = value.y;
    lanes[2][k] = value.z;
}

// The segment test's own corner differences and threshold, formed as it forms them.
void put_face(FacePacket& packet, uint32_t k, const FaceSet& set, uint32_t f) {
    using namespace segment_math;
    const Face& face = set.faces[f];
    const Float3 v0 = set.points[face.a], v1 = set.points[face.b], v2 = set.points[face.c];
    const Float3 e1 = subtract(v1, v0), e2 = subtract(v2, v0);
    const float scale = dot(e1, e1) * dot(e2, e2);
    put_lane(packet.corner, k, v0);
    put_lane(packet.edge1, k, e1);
    put_lane(packet.edge2, k, e2);
    // Multiplied in the same order as in the segment test, so the float matches its threshold. Two
    // edges of length 1 give about 1e-10.
    packet.in_plane_limit[k] = in_plane_ratio * in_plane_ratio * scale;
    packet.face[k] = f;
}

uint32_t add_packet(WideBuild& build, const BvhNode& leaf) {
    FacePacket& packet = build.wide.packets[build.wide.packet_count];
    for (uint32_t k = 0; k < 4; ++k) {
        // A leaf must hold at most four faces (bvh_leaf_faces), or the rest would be dropped. For
        // an empty lane only the face number is written here.
        if (k < leaf.count) put_face(packet, k, build.set, build.bvh.face_order[leaf.first + k]);
        else packet.face[k] = no_face;
    }
    // The flag tells packets from nodes in a child slot: packet 5 is stored as 0x80000005.
    return build.wide.packet_count++ | wide_leaf_flag;
}

// The binary nodes whose boxes one wide node holds: the inner node's two children, then
// inner ones among them opened, the largest surface first, until there are four.
uint32_t gather_children(const FaceBvh& bvh, uint32_t node, uint32_t (&children)[4]) {
    uint32_t count = 0;
    children[count++] = bvh.nodes[node].first;
    children[count++] = bvh.nodes[node].first + 1;
    while (count < 4) {
        uint32_t widest = count;
        // Below any real surface, so a flat box of surface 0 can still be chosen.
        float widest_surface = -1.0f;
        for (uint32_t i = 0; i < count; ++i) {
            const BvhNode& child = bvh.nodes[children[i]];
            if (child.count == 0 && half_surface(child.box) > widest_surface) {
                widest = i;
                widest_surface = half_surface(child.box);
            }
        }
        if (widest == count) break;
        const uint32_t opened = bvh.nodes[children[widest]].first;
        // The first child takes over the opened node's slot and the second is appended, so each
        // pass adds one. With inner children of surface 5 and 9, the 9 is opened first, leaving
        // three.
        children[widest] = opened;
        children[count++] = opened + 1;
    }
    return count;
}

void put_box(WideBvhNode& node, uint32_t k, const BvhBox& box) {
    put_lane(node.low, k, box.low);
    put_lane(node.high, k, box.high);
}

// The wide node of a binary inner node; the binary tree's depth bounds the recursion.
uint32_t add_node(WideBuild& build, uint32_t binary_node) {
    // The number is taken before the children are added, which puts the root at 0 and parents
    // ahead of their children.
    const uint32_t index = build.wide.node_count++;
    uint32_t children[4];
    const uint32_t count = gather_children(build.bvh, binary_node, children);
    build.wide.nodes[index].child_count = count;
    for (uint32_t k = 0; k < count; ++k) {
        const BvhNode& child = build.bvh.nodes[children[k]];
        put_box(build.wide.nodes[index], k, child.box);
        build.wide.nodes[index].child[k] = child.count != 0 ? add_packet(build, child) : add_node(build, children[k]);
    }
    return index;
}

}  // namespace

bool build_wide_face_bvh(const FaceSet& set, WideFaceBvh& wide) {
    FaceBvh bvh;
    wide.node_count = wide.packet_count = 0;
    // Each wide node stands for a different binary inner node and each packet for a different
    // leaf, so node_count bounds both. The extra one keeps the request above zero for an empty
    // tree.
    if (!build_face_bvh(set, bvh) || !allocate_block(wide.nodes, bvh.node_count + 1) ||
        !allocate_block(wide.packets, bvh.node_count + 1))
        return false;
    if (bvh.node_count == 0) return true;
    WideBuild build{bvh, set, wide};
    const BvhNode& root = bvh.nodes[0];
    // gather_children reads `first` as a child number, which holds only for an inner node; a leaf
    // root is handled below.
    if (root.count == 0) {
        add_node(build, 0);
        return true;
    }
    wide.node_count = 1;  // a lone leaf: one node with one child
    wide.nodes[0].child_count = 1;
    put_box(wide.nodes[0], 0, root.box);
    wide.nodes[0].child[0] = add_packet(build, root);
    return true;
}

}  // namespace veltrana
