#pragma once
// What one frame reads and writes: the object, the view buffers, the maps and lights, the
// object's placement, the settings of this frame, and the worker pool that draws it.
#include <cstdint>

#include "pipeline/frame_tiles.h"
#include "geometry/vector_math.h"
#include "pipeline/view_buffers.h"
#include "pipeline/worker_pool.h"
#include "scene/lights.h"
#include "scene/feedback.h"
#include "scene/mesh.h"
#include "scene/random.h"
#include "scene/surface_maps.h"

namespace veltrana {

struct WideFaceBvh;

struct RotationState {
    uint32_t steps[3] = {0, 0, 0};  // x, y, z in 1/256 turns
    Matrix3 rotation{};
    Matrix3 scaled_rotation{};
    uint16_t custom_dx = 0;  // last rotation-drag offset, each / 4
    uint16_t custom_dy = 0;
};

// Placement-pad coordinates of the merged sub-part's four handles.
struct MergePlacement {
    int16_t offset_x = 200, offset_y = 200;
    int16_t depth = 200;
    int16_t scale = 200;
    int16_t angle_first = 400, angle_second = -10;
};

struct EditSelection {
    int32_t selected_vertex = -1;  // vertex index + 1
    int32_t selected_face = -1;
    int32_t selected_edge = -1;    // edge index + 1
    int16_t grab_x = 0, grab_y = 0;
    int16_t pointer_x = 0, pointer_y = 0;
};

// Where a frame put a run of points: view = point x matrix + offset.
struct ViewPlacement {
    Matrix3 matrix;
    Float3 offset;
};

// The object's own vertices and the merged sub-part's last ones are placed separately.
struct ObjectPlacement {
    ViewPlacement own;
    ViewPlacement merged;
    uint32_t first_merged_vertex;
};

// The control points of a Bezier-patch object, turned with the object every frame into
// `screen_points`; with the net shown, its lines and pickable markers are drawn over the
// frame, the selected point moved by the drag offset.
struct ControlNet {
    const Float3* points = nullptr;  // none: no patch object is shown
    uint32_t point_count = 0;
    const uint16_t (*patches)[16] = nullptr;
    uint32_t patch_count = 0;
    Float3* screen_points = nullptr;  // point_count records
    bool shown = false;
    int32_t selected = -1;
    float drag_dx = 0.0f, drag_dy = 0.0f;
};

struct WorkArea {
    float x0, y0, x1, y1;
};

enum class NormalsOverlay : uint8_t { off, faces, vertices };

// The panel's current choices that a frame reads, taken when the frame starts.
struct FrameSettings {
    uint32_t mode = 18;         // "dr. model", or the internal ray-cast mode
    bool ray_shadows = false;   // "Ray shdows" is on: the frame is the ray-cast frame
    bool motion_blur = false;   // "mot. blur" is on: the last picture decays instead of being cleared
    bool culling = false;       // "culling" is on
    NormalsOverlay normals = NormalsOverlay::off;
    bool collided_edges = false;   // "Ma Coll Ed"
    bool chunk_colours = false;    // "Show chunk"
    bool inner_vertices = false;   // "Mark in vr"
    bool work_area = false;        // "set t.area"
};

// Whether "Memory fail." was shown for a frame's storage since a frame last had its storage:
// a lasting shortage shows the box once, not on every frame (each box would swallow the
// input meant to leave the mode).
struct StorageFailureNotice {
    bool shown = false;
};

// Another copy of the view (the window's) into which the frame's last pass also copies each
// tile it finishes, while the tile is in the cache: rows of `stride` pixels.
struct ShownView {
    uint32_t* pixels = nullptr;
    int stride = 0;
    bool filled = false;  // set by the frame: the copy holds the whole finished frame
};

struct FrameState {
    Mesh& mesh;
    ViewBuffers& view;
    const SurfaceMaps& maps;
    const Lights& lights;
    RotationState& rotation;
    float zoom_scale;
    const MergePlacement& merge;
    const EditSelection& edit;
    const WorkArea& work_area;
    const float* shadow_plane;  // four floats
    const int32_t* view_centre;  // x, y, z
    RandomState& random;
    WorkerPool& pool;
    FrameTiles& tiles;
    FrameSettings settings;
    ControlNet control_net{};
    Feedback feedback{};  // the failure box of a frame's allocations
    StorageFailureNotice* storage_failure = nullptr;  // none: every failure is shown
    const Float3* shadow_points = nullptr;  // set by the shadow mode's projection step
    const WideFaceBvh* shadow_faces = nullptr;  // while the ray-cast frame draws
    ShownView* shown = nullptr;  // none: the frame stays in the view's buffers alone
};

// "Memory fail.", unless it was shown for the frames before this one that failed too.
inline void report_storage_failure(FrameState& frame) {
    StorageFailureNotice* notice = frame.storage_failure;
    if (notice == nullptr || !notice->shown) report_failure(frame.feedback, memory_fail_text);
    if (notice != nullptr) notice->shown = true;
}

}  // namespace veltrana
