#pragma once
// The one program state: plain records passed explicitly to every routine, so a test
// can build a state, load an object, draw a frame and read the buffers.
#include <cstdint>
#include <vector>

#include "app/control_panel.h"
#include "app/undo.h"
#include "pipeline/frame_state.h"
#include "pipeline/screen_layout.h"
#include "geometry/vector_math.h"
#include "pipeline/view_buffers.h"
#include "platform/platform.h"
#include "procedural/bezier_patches.h"
#include "procedural/long_pipe.h"
#include "scene/feedback.h"
#include "scene/lights.h"
#include "scene/mesh.h"
#include "scene/random.h"
#include "scene/surface_maps.h"

namespace veltrana {

struct PointerState {
    int rotation_origin_x = 0, rotation_origin_y = 0;  // origin x of 0: no rotation drag
    int active_pad_handle = 0;
    int corner_drag = 0;
    bool right_drag = false;
    int right_previous_x = 0, right_previous_y = 0;
};

inline constexpr int statistics_width = 400, statistics_height = 140;
inline constexpr int pad_size = 400;
inline constexpr int progress_width = 500, progress_height = 30;
inline constexpr int mode_name_length = 36;

struct SidePanels {
    std::vector<uint32_t> statistics = std::vector<uint32_t>(statistics_width * statistics_height);
    std::vector<uint32_t> placement_pad = std::vector<uint32_t>(pad_size * pad_size);
    std::vector<uint32_t> progress_strip = std::vector<uint32_t>(progress_width * progress_height);
};

struct ProgramState {
    ScreenLayout layout;
    ControlPanel panel = make_control_panel();
    Mesh mesh;
    ViewBuffers view;
    SurfaceMaps maps;
    Lights lights = make_initial_lights();
    RandomState random;
    RotationState rotation;
    float zoom_scale = 0.0f;
    MergePlacement merge;
    EditSelection edit;
    WorkArea work_area{};
    PointerState pointer;
    SidePanels panels;
    float shadow_plane[4] = {0.5f, 0.5f, 1.0f, 0.0f};
    uint32_t displacement_mask_colour = 0xFFFFFF;  // "set t. col"
    uint32_t displacement_divisor = 5800;          // "dsp factor", until first stepped
    BezierObjects bezier = make_bezier_objects();
    LongPipe pipe;
    WorkerPool pool;
    FrameTiles tiles;
    StorageFailureNotice storage_failure;
    Platform platform;
    UndoHistory undo;
};

// Layout, view buffers, lights, maps and textures of a fresh state on a screen of this size.
// Needs no object and no window: the platform is opened separately.
bool initialise_program_state(ProgramState& state, int screen_width, int screen_height);

// The same without starting the worker threads (`start_frame_workers` starts them).
bool build_program_state(ProgramState& state, int screen_width, int screen_height);
// The same for a state beside `fresh`, one built on its own and unchanged since: its screen, and
// its lights, maps and random state copied instead of built again. No worker is started.
bool initialise_program_state_like(ProgramState& state, const ProgramState& fresh);
void start_frame_workers(WorkerPool& pool);

// Progress strip and modal failure box of this state's window, for scene and mesh routines.
Feedback make_feedback(ProgramState& state);

inline TexProjection current_projection(const ControlPanel& panel) {
    return static_cast<TexProjection>(choice(panel, ButtonId::tex_mapping));
}
inline uint32_t render_mode(const ControlPanel& panel) { return choice(panel, ButtonId::draw_model); }

}  // namespace veltrana
