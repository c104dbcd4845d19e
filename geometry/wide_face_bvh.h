#pragma once
// The face hierarchy regrouped for four-lane tests: every node holds the boxes of up to four
// children side by side, and every leaf is a packet of up to four faces whose corner
// differences are worked out ahead, with exactly the arithmetic of the segment test.
#include <cstdint>

#include "geometry/face_bvh.h"

namespace veltrana {

// Four children's boxes, lane k for child k; lanes past `child_count` are empty.
struct alignas(16) WideBvhNode {
    float low[3][4];
    float high[3][4];
    uint32_t child[4];  // a node number, or a packet number with wide_leaf_flag set
    uint32_t child_count;
};

inline constexpr uint32_t wide_leaf_flag = 0x80000000u;

// Up to four faces, lane k for face k: the first corner, the edges from it to the other two,
// and the in-plane threshold on det * det. Empty lanes are zero and name no_face, so that no
// segment passes their test.
struct alignas(16) FacePacket {
    float corner[3][4];
    float edge1[3][4];
    float edge2[3][4];
    float in_plane_limit[4];
    uint32_t face[4];
};

struct WideFaceBvh {
    Block<WideBvhNode> nodes;  // the root first
    Block<FacePacket> packets;
    uint32_t node_count = 0;
    uint32_t packet_count = 0;
};

// The face hierarchy of `set`, regrouped. Faces the hierarchy leaves out are left out here
// too. False when memory is short.
bool build_wide_face_bvh(const FaceSet& set, WideFaceBvh& wide);

}  // namespace veltrana
