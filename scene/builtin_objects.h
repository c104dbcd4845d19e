#pragma once
// The two objects built into the program: a tetrahedron and a heart with a cross and a band.
#include "scene/feedback.h"
#include "scene/mesh.h"

namespace veltrana {

inline constexpr uint32_t tetrahedron_vertex_count = 4;
inline constexpr uint32_t tetrahedron_face_count = 4;
inline constexpr uint32_t heart_vertex_count = 76;
inline constexpr uint32_t heart_face_count = 112;

// Each replaces the object with its table (counts, whole-scope arrays, positions, faces);
// the caller has dropped the analysis results and runs prepare_object afterwards.
// On a failed allocation ("Memory fail.") the old object stays and false is returned.
bool build_tetrahedron(Mesh& mesh, const Feedback& feedback);
bool build_heart(Mesh& mesh, const Feedback& feedback);

}  // namespace veltrana
