#pragma once
// Edges that pierce a face they do not belong to: flagged, or pulled flush with the face.
#include <cstdint>

#include "pipeline/worker_pool.h"
#include "scene/feedback.h"
#include "scene/mesh.h"

namespace veltrana {

inline constexpr float inside_edge_offset = 0.008889f;

// Each edge (a, b) runs from B towards A and is tested against every face naming neither
// a nor b. Replaces `collided_edge_bits` by a bit string with the bit of every edge with a
// hit set, and counts them into `collided_edge_count`. False, with nothing changed, after
// "Memory fail.".
bool detect_collided_edges(Mesh& mesh, WorkerPool& pool, const Feedback& feedback);

// For each edge's first pierced face (the lowest numbered), moves the endpoint behind that
// face to just behind the piercing point. Where several edges move one vertex the last edge
// in table order decides. Needs current `edges` and `face_normals`; returns how many edges
// moved an end. False in `ok`, with nothing changed, after "Memory fail.".
uint32_t smooth_inside_edges(Mesh& mesh, WorkerPool& pool, const Feedback& feedback, bool* ok = nullptr);

}  // namespace veltrana
