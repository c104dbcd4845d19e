#pragma once
// The fixed preparation sequence every new or changed object goes through.
#include "scene/feedback.h"
#include "scene/mesh.h"
#include "scene/surface_maps.h"

namespace veltrana {

// Fit, face normals, vertex normals, texture coordinates and (unless keep_edges) the edge table.
// Returns false when the vertex normals or the edge table could not be had; every step still runs.
bool prepare_object(Mesh& mesh, TexProjection projection, bool keep_edges, const Feedback& feedback);

// Drops every face that names one vertex twice, keeping the others in order.
void remove_degenerate_faces(Mesh& mesh);

}  // namespace veltrana
