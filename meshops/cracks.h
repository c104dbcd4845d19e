#pragma once
// Closing T-junctions: a face whose edge has a vertex at its midpoint is split there.
#include "scene/feedback.h"
#include "scene/mesh.h"

namespace veltrana {

inline constexpr float crack_midpoint_tolerance = 0.00005f;

// For every edge of `edges` in table order whose midpoint holds a vertex c (the lowest
// numbered, M - tol <= p < M + tol on every axis), the lowest numbered face holding both ends
// (a, b) and a third vertex w becomes (c, w, a) and the face (c, w, b) is appended; each keeps
// the winding of the split face. Faces made by this run are not split again. Needs `edges`
// built from the current faces. False, with nothing changed, after "Memory fail.".
bool remove_cracks(Mesh& mesh, const Feedback& feedback);

}  // namespace veltrana
