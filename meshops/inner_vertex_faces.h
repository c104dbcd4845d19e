#pragma once
// Where parts of an object interpenetrate: finer faces around the collided edges at inner
// vertices, and the faces around inner vertices away from the intersection removed. Both
// read the inner-vertex marks (a clear bit: inner vertex) and the collided-edge bits.
#include "scene/feedback.h"
#include "scene/mesh.h"

namespace veltrana {

inline constexpr float shared_midpoint_tolerance = 0.000002f;

// For every inner vertex, every collided edge at it (table order) and every face, in order,
// holding either end of that edge: the face is split 1 to 4 at its edge midpoints, midpoints
// made for earlier faces at the same corners found again. The face becomes the middle one,
// the three corner faces and the new vertices are appended. Sets `vertex_count` and
// `face_count`; false, with nothing changed, after "Memory fail.".
bool tessellate_inner(Mesh& mesh, const Feedback& feedback);

// For every inner vertex, its faces in face order collapse to (v, v, v) until one with a
// collided edge is met; the collapsed faces are then dropped. Needs current `edges`.
void remove_inner_faces(Mesh& mesh);

}  // namespace veltrana
