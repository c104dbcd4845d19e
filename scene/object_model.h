#pragma once
// Allocation and fitting of the Mesh, and dropping results that belong to the last object.
#include <cstdint>

#include "scene/feedback.h"
#include "scene/mesh.h"
#include "scene/surface_maps.h"

namespace veltrana {

// Allocates for the current counts; reports "Memory fail." and returns false on failure.
bool allocate_mesh_arrays(Mesh& mesh, AllocationScope scope, const Feedback& feedback);
void free_mesh_arrays(Mesh& mesh, AllocationScope scope);

struct FitResult {
    Float3 centre;
    float scale;  // the factor applied, 1 / largest half-extent
};
// In place over `count` points (count >= 2); stores the largest half-extent in `object_half_size`.
FitResult fit_to_unit_cube(Float3* points, uint32_t count, float& object_half_size);
// The frame of positions after `fit` was applied to positions of `frame`.
FileFrame compose_fit(const FileFrame& frame, FitResult fit);
// A position back in the coordinates of its file, rounded once to float.
Float3 to_file_coordinates(const FileFrame& frame, Float3 position);

// The three analysis buttons whose results depend on the current object.
struct AnalysisSwitches {
    uint8_t& mark_inner_vertices;  // "Mark in vr"
    uint8_t& search_chunks;        // "Srch Chunk"
    uint8_t& mark_collided_edges;  // "Ma Coll Ed"
};
void drop_analysis_results(Mesh& mesh, AnalysisSwitches switches);

}  // namespace veltrana
