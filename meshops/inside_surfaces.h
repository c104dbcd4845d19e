#pragma once
// Surfaces that can never be seen: faces buried inside other parts, vertices enclosed by the
// surface, found by the visibility surveys.
#include "pipeline/worker_pool.h"
#include "scene/feedback.h"
#include "scene/mesh.h"

namespace veltrana {

// Drops every face that no view of the inside-face survey shows; the kept faces keep their
// order, chunk numbers and sub-part. Vertices are left for the caller's clean-up. False, with
// nothing changed, after "Memory fail.".
bool remove_inside_faces(Mesh& mesh, WorkerPool& pool, const Feedback& feedback);

// Keeps only the faces the 27 views about the last frame's view show: the last frame's view
// positions, fitted into the unit cube, are what is surveyed. False, with nothing changed,
// after "Memory fail.".
bool crop_front(Mesh& mesh, WorkerPool& pool, const Feedback& feedback);

// Sets `inner_vertex_marks` (a set bit: seen from outside) and `inner_vertex_count`. False,
// with the marks released and the count 0, after "Memory fail.".
bool mark_inside_vertices(Mesh& mesh, WorkerPool& pool, const Feedback& feedback);

// How many vertices the inner-vertex marks leave clear (0 without marks for every vertex).
uint32_t inner_vertices_of(const Mesh& mesh);

// How many of the vertices first .. vertex_count - 1 some face names.
uint32_t named_vertices_from(const Mesh& mesh, uint32_t first);

}  // namespace veltrana
