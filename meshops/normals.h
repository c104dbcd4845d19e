#pragma once
// Face and vertex normals from positions and faces.
#include <cstdint>

#include "scene/feedback.h"
#include "scene/mesh.h"

namespace veltrana {

inline constexpr int all_slices = -1;
inline constexpr uint32_t threaded_normals_threshold = 200;

void compute_face_normals(Mesh& mesh, int slice, const Feedback& feedback);
void compute_vertex_normals(Mesh& mesh, int slice, const Feedback& feedback);
void compute_face_normals_threaded(Mesh& mesh, const Feedback& feedback);
void compute_vertex_normals_threaded(Mesh& mesh, const Feedback& feedback);

}  // namespace veltrana
