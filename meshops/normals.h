#pragma once
// Face and vertex normals from positions and faces.
#include <cstdint>

#include "scene/feedback.h"
#include "scene/mesh.h"

namespace veltrana {

inline constexpr int all_slices = -1;
// Below this many records, or on one processor, starting the workers costs more than they save.
inline constexpr uint32_t threaded_normals_threshold = 16384;

// The unit normal of (b - a) x (c - b); zero for a face of no area or with an index past the last vertex.
Float3 face_normal(const Mesh& mesh, const Face& face);

void compute_face_normals(Mesh& mesh, int slice, const Feedback& feedback);
void compute_face_normals_threaded(Mesh& mesh, const Feedback& feedback);
// False after "Memory fail." for the table of faces around each vertex; the normals are then
// not written.
bool compute_vertex_normals(Mesh& mesh, int slice, const Feedback& feedback);
bool compute_vertex_normals_threaded(Mesh& mesh, const Feedback& feedback);

}  // namespace veltrana
