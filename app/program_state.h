#pragma once
// The one program state: plain records passed explicitly to every routine, so a test
// can build a state, load an object, draw a frame and read the buffers.
#include <cstdint>
#include <string>
#include <optional>
#include <vector>

#include "app/control_panel.h"
#include "app/help_overlays.h"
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

// Zoom keeps the object's view positions on the 16-bit screen coordinates the rasterizers take
// (a turned vertex of the unit cube lies within sqrt(3) of the centre, which is below 8192) and
// apart: below 8192 a view coordinate is a float with steps of at most 2^-11, so at 16 vertices
// 2^-14 apart in the unit cube still land two steps apart.
inline constexpr float least_zoom_scale = 16.0f, most_zoom_scale = 8192.0f;

// The figures the statistics panel shows, and which of its optional lines: the panel's image is
// drawn again only when they change.
struct StatisticsFigures {
    uint32_t edges = 0, faces = 0, vertices = 0, collided_edges = 0, chunks = 0, inner_vertices = 0;
    bool collided_line = false, chunks_line = false, inner_line = false;
    bool operator==(const StatisticsFigures&) const = default;
};

struct SidePanels {
    ZeroedPixels statistics = ZeroedPixels(statistics_width * statistics_height);
    std::optional<StatisticsFigures> statistics_drawn;  // what the image shows; none before the first
    ZeroedPixels placement_pad = ZeroedPixels(pad_size * pad_size);
    ZeroedPixels progress_strip = ZeroedPixels(progress_width * progress_height);
};

// What the last command did, shown in the progress strip until `shown_until_ms` of the
// platform's clock; `strip_in_use` while the strip covers the mode name.
struct CommandReport {
    std::string text;
    uint64_t shown_until_ms = 0;
    bool strip_in_use = false;
};

// What a command found that the counts of the object do not tell: the file it loaded, how many
// cracks or edges it treated, the files it saved. Cleared before each command.
struct CommandFacts {
    std::string subject;               // a file name, or the folder a save wrote into
    std::vector<std::string> files;    // a save: the files written
    uint32_t count = 0;
    bool cancelled = false;            // a file dialog was cancelled
};

// The file the object came from and whether it changed since it was loaded or saved: every
// change takes a new revision.
struct ObjectIdentity {
    std::string file_name;
    uint64_t revision = 0;
    uint64_t saved_revision = 0;
    uint64_t newest_revision = 0;
};

struct ProgramState {
    ScreenLayout layout;
    ControlPanel panel = make_control_panel();
    Mesh mesh;
    ViewBuffers view;
    SurfaceMaps maps{{}, {}, {}, {}, {}, {}};  // empty until built: an empty map stands for its start-up one
    Lights lights = make_initial_lights();
    RandomState random;
    RotationState rotation;
    float zoom_scale = 0.0f;  // within least_zoom_scale .. most_zoom_scale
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
    HelpOverlays overlays;
    ObjectIdentity identity;
    CommandFacts facts;
    CommandReport report;
    bool write_failed = false;  // a file the user asked for could not be written
    // A load leaves the edge table to be built by its first reader (the library's loads).
    bool edges_on_first_read = false;
};

// Layout, view buffers, lights, maps and textures of a fresh state on a screen of this size.
// Needs no object and no window: the platform is opened separately.
bool initialise_program_state(ProgramState& state, int screen_width, int screen_height);

// The same without starting the worker threads (`start_frame_workers` starts them).
bool build_program_state(ProgramState& state, int screen_width, int screen_height);

// What states made alike start from: the screen, the normalised start-up lights and the random
// state where building the start-up maps leaves it. Their maps are taken at first use
// (`take_start_up_maps`).
struct StartUpSettings {
    int screen_width = 0, screen_height = 0;
    Lights lights;
    RandomState random;
};
StartUpSettings make_start_up_settings(int screen_width, int screen_height);
// A state from `settings`, its maps not built yet. No worker is started.
bool initialise_program_state_like(ProgramState& state, const StartUpSettings& settings);
void start_frame_workers(WorkerPool& pool);
// Rotation and zoom as at start-up: the object fills the view.
void restore_start_up_view(ProgramState& state);

// Progress strip and modal failure box of this state's window, for scene and mesh routines.
Feedback make_feedback(ProgramState& state);

inline TexProjection current_projection(const ControlPanel& panel) {
    return static_cast<TexProjection>(choice(panel, ButtonId::tex_mapping));
}
inline uint32_t render_mode(const ControlPanel& panel) { return choice(panel, ButtonId::draw_model); }

}  // namespace veltrana
