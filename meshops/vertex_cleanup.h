#pragma once
// Shrinking the vertex list without moving the surface: unused vertices dropped,
// vertices within a tolerance of each other merged.
#include <cstdint>

#include "scene/feedback.h"
#include "scene/mesh.h"

namespace veltrana {

// The per-axis merge tolerances of the seven "set ap tol" choices.
inline constexpr float redundant_vertex_tolerances[7] = {0.00009f, 0.0009f, 0.009f, 0.02f, 0.03f, 0.04f, 0.1f};
// Careful merging also needs the vertex normals to agree this closely on every axis.
inline constexpr float careful_normal_tolerance = 0.00006f;

// Drops every vertex no face names; kept vertices keep their order (and their inner-vertex
// marks), faces their order and winding. Sets `vertex_count`. False, with nothing changed,
// after "Memory fail.".
bool remove_unused_vertices(Mesh& mesh, const Feedback& feedback);

// Merges each vertex into the first later vertex that lies within `tolerance` of it (P - tol <
// Q <= P + tol on every axis), transitively; the survivor keeps its own position. Careful mode
// merges only vertices joined by an edge whose normals agree, and needs current `edges` and
// `vertex_normals`. Collapsed faces are dropped; sets `vertex_count` and `face_count`. When
// nothing merges nothing changes. False, with nothing changed, after "Memory fail.".
bool remove_redundant_vertices(Mesh& mesh, float tolerance, bool careful, const Feedback& feedback);

}  // namespace veltrana
