#pragma once
// Objects of bicubic Bezier patches: each patch evaluated on a fixed 8 x 8 grid, the
// patches stitched by merging coincident vertices, the control points editable in place.
#include <array>
#include <cstdint>
#include <vector>

#include "procedural/teaset_tables.h"
#include "scene/feedback.h"
#include "scene/mesh.h"
#include "scene/surface_maps.h"

namespace veltrana {

inline constexpr uint32_t patch_grid_cells = 8;
inline constexpr uint32_t vertices_per_patch = (patch_grid_cells + 1) * (patch_grid_cells + 1);  // 81
inline constexpr uint32_t faces_per_patch = 2 * patch_grid_cells * patch_grid_cells;             // 128
inline constexpr float stitch_tolerance = 0.0009f;

struct PatchCounts {
    uint32_t vertices, faces;
};

// (nu + 1) x (nv + 1) vertices and 2 nu nv faces with indices local to the patch. P(r, c) is
// control[4r + c]; u runs along the rows and v across them, both by repeated addition of
// the reciprocal of the grid size.
PatchCounts evaluate_patch(const Float3 control[16], uint32_t nu, uint32_t nv, Float3* vertices, Face* faces);

// One patch set as the program holds it: the published numbering over a control point
// table that fitting and dragging overwrite in place.
struct PatchSet {
    const TeasetTable* table = nullptr;
    std::vector<Float3> points;
};

// The selected control point in its dragged position, used in place of its table entry.
struct DraggedPoint {
    uint32_t number;
    Float3 position;
};

// The whole surface before stitching into `positions` and `faces`, which hold room for it;
// sets both counts.
void evaluate_patch_set(const PatchSet& set, const DraggedPoint* dragged, Mesh& mesh);

// Stitching with stitch_tolerance, then face and vertex normals, texture coordinates and the
// edge table of the stitched surface. Careful stitching compares the unstitched surface's
// normals and edges, which are computed first. False after "Memory fail." in any step; the
// surface is then unfinished and is to be given up.
bool finish_patch_surface(Mesh& mesh, TexProjection projection, bool careful, const Feedback& feedback);

enum class PatchObject : uint8_t { none, pot, cup, spoon };  // "bezier sr." choices in order

struct BezierControlDrag {
    bool dragging = false;
    uint32_t selected = 0;
    int16_t start_x = 0, start_y = 0;      // pointer where the drag began
    int16_t current_x = 0, current_y = 0;  // pointer now
};

struct BezierObjects {
    std::array<PatchSet, 3> sets;  // pot, cup, spoon
    std::vector<Float3> screen_control_points;  // the shown set's points in view coordinates, per frame
    BezierControlDrag drag;
};

BezierObjects make_bezier_objects();
PatchSet& patch_set(BezierObjects& objects, PatchObject object);

}  // namespace veltrana
