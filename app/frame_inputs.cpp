/*
 * Gathers what a frame needs from the program state and passes it to the pipeline's drawing
 * functions. frame_settings turns panel choices into settings, control_net describes the patch
 * control points, and frame_state joins both with the scene's records. The drawing functions each
 * build a new frame state first, so a choice or drag changed between frames takes effect in the
 * next one.
 */
#include "app/frame_inputs.h"

#include "app/side_layout.h"
#include "pipeline/frame_driver.h"
#include "pipeline/overlays.h"

namespace veltrana {

namespace {

constexpr uint8_t switch_on = 1;     // "on  " of the off/on buttons
constexpr uint8_t listed_first = 0;  // buttons that list "on  " first

}  // namespace

FrameSettings frame_settings(const ControlPanel& panel) {
    FrameSettings settings;
    settings.mode = render_mode(panel);
    settings.ray_shadows = choice(panel, ButtonId::ray_shadows) == switch_on;
    settings.motion_blur = choice(panel, ButtonId::motion_blur) == listed_first;
    settings.culling = choice(panel, ButtonId::culling) == listed_first;
    // The cast carries the choice number over unchanged, so NormalsOverlay has to follow the
    // button's order: off, tri., vert.
    settings.normals = static_cast<NormalsOverlay>(choice(panel, ButtonId::draw_normals));
    settings.collided_edges = choice(panel, ButtonId::mark_collided_edges) == switch_on;
    settings.chunk_colours = choice(panel, ButtonId::show_chunk) == switch_on;
    settings.inner_vertices = choice(panel, ButtonId::mark_inner_vertices) == switch_on;
    settings.work_area = choice(panel, ButtonId::set_texture_area) == listed_first;
    return settings;
}

namespace {

// The shown patch set's control points, with the selected one moved by the drag so far.
ControlNet control_net(ProgramState& state) {
    auto object = static_cast<PatchObject>(choice(state.panel, ButtonId::bezier_surface));
    // With no patch object chosen, the net stays empty and no patch set is looked up.
    if (object == PatchObject::none) return {};
    const PatchSet& set = patch_set(state.bezier, object);
    const BezierControlDrag& drag = state.bezier.drag;
    // The net points into the patch set and the screen point buffer, so those must stay in place
    // while the frame uses it.
    ControlNet net{set.points.data(), set.table->point_count, set.table->patches, set.table->patch_count,
                   state.bezier.screen_control_points.data()};
    net.shown = choice(state.panel, ButtonId::bezier_edit) == listed_first;
    if (drag.dragging) {
        net.selected = static_cast<int32_t>(drag.selected);
        // The offset is the whole distance since the drag began, not since the last frame; the
        // stored points are not changed here.
        net.drag_dx = static_cast<float>(drag.current_x - drag.start_x);
        net.drag_dy = static_cast<float>(drag.current_y - drag.start_y);
    }
    return net;
}

}  // namespace

FrameState frame_state(ProgramState& state) {
    // The values are matched by position, so their order must follow the fields of FrameState.
    return {state.mesh,       state.view,          state.maps,   state.lights,       state.rotation,
            state.zoom_scale, state.merge,         state.edit,   state.work_area,    state.shadow_plane,
            state.layout.view_centre, state.random, state.pool, state.tiles,     frame_settings(state.panel),
            control_net(state), make_feedback(state), &state.storage_failure};
}

void render_frame(ProgramState& state) {
    FrameState frame = frame_state(state);
    render_frame(frame);
}

bool render_frame_shown(ProgramState& state) {
    const ViewBuffers& view = state.view;
    // The target starts below the top band, and its rows are a full client width apart, not a view
    // width.
    ShownView shown{client_pixels(state.platform, 0, top_band_height, view.width, view.height), state.platform.client_width};
    FrameState frame = frame_state(state);
    frame.shown = &shown;
    render_frame(frame);
    // The area is marked as written only if the frame filled it; otherwise the caller gets false
    // and must present the view itself.
    if (shown.filled) mark_client_written(state.platform, 0, top_band_height, view.width, view.height);
    return shown.filled;
}

void draw_overlays(ProgramState& state) {
    FrameState frame = frame_state(state);
    draw_overlays(frame);
}

}  // namespace veltrana
