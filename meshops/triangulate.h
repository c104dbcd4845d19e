#pragma once
// Splitting faces into four inside the work area, and clipping the object to it.
#include "pipeline/frame_state.h"
#include "geometry/vector_math.h"
#include "scene/feedback.h"
#include "scene/mesh.h"

namespace veltrana {

// Where the last frame put the object: what decides which faces lie in the work area.
struct TriangulationView {
    Matrix3 view_matrix;  // rotation times zoom scale
    float centre_x, centre_y;
    WorkArea area;
    bool facing_side_only;  // "t&d wh|pos" "posi": a midpoint must also face the viewer
};

// Appends every edge midpoint as a vertex and splits each face whose three midpoints lie in
// the area into four with the same winding. Needs a current edge table; a face with an edge
// missing from it stays whole. Returns false after "Memory fail." with the object unchanged.
bool triangulate(Mesh& mesh, const TriangulationView& view, const Feedback& feedback);

// Keeps, in order, the faces whose three vertices have view positions inside the area.
// Returns false (object unchanged) when nothing was dropped or, after "Memory fail.", when
// the new face block could not be had.
bool clip_faces(Mesh& mesh, const WorkArea& area, const Feedback& feedback);

}  // namespace veltrana
