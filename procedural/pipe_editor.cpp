/*
 * Draws the editor's picture and writes a moved control point back into the pipe. draw_pipe_editor
 * turns the control points into view pixels, samples the path from those, clears the buffers, then
 * paints path, control polygon and markers in that order. commit_pipe_point reads the view points
 * and scaled rotation the last drawing left behind, so it has to follow a drawing made with the
 * same centre.
 */
#include "procedural/pipe_editor.h"

#include "pipeline/primitives.h"
#include "geometry/vector_math.h"

namespace veltrana {

namespace {

constexpr uint32_t path_colour = 0xFFFFFF;
constexpr uint32_t polygon_colour = 0x00FF00;

bool inside_view(const ViewBuffers& view, int32_t x, int32_t y) {
    return x >= 0 && x < view.width && y >= 0 && y < view.height;
}

void turn_control_points(LongPipe& pipe, PipeEditorView& editor) {
    RotationState& rotation = editor.rotation;
    rotation.rotation = rotation_from_steps(rotation.steps[0], rotation.steps[1], rotation.steps[2]);
    rotation.scaled_rotation = rotation.rotation;
    // Zoom goes into a separate copy, kept in the rotation state because commit_pipe_point inverts
    // it.
    scale_matrix3(rotation.scaled_rotation, editor.zoom_scale);
    uint32_t count = pipe_point_count(pipe);
    transform_points3(rotation.scaled_rotation, count, pipe.points.data(), pipe.view_points.data());
    const float cx = static_cast<float>(editor.view_centre[0]), cy = static_cast<float>(editor.view_centre[1]);
    for (uint32_t i = 0; i < count; ++i) {
        pipe.view_points[i].x += cx;
        pipe.view_points[i].y += cy;
    }
    const EditSelection& edit = editor.edit;
    // The selection counts from 1, so 4 moves view_points[3]. Only the view point follows the
    // pointer; pipe.points changes on commit.
    if (edit.selected_vertex >= 1 && static_cast<uint32_t>(edit.selected_vertex) <= count) {
        Float3& moved = pipe.view_points[edit.selected_vertex - 1];
        moved.x += static_cast<float>(edit.pointer_x - edit.grab_x);
        moved.y += static_cast<float>(edit.pointer_y - edit.grab_y);
    }
}

void plot_samples(const LongPipe& pipe, ViewBuffers& view) {
    for (uint32_t i = 0; i < pipe.sample_count; ++i) {
        int32_t x = round_to_int(pipe.samples[i].x), y = round_to_int(pipe.samples[i].y);
        if (inside_view(view, x, y)) view.frame[static_cast<std::size_t>(y) * view.width + x] = path_colour;
    }
}

void draw_control_polygon(const LongPipe& pipe, ViewBuffers& view) {
    Canvas canvas{view.frame.data(), view.width, view.height};
    for (uint32_t i = 0; i + 1 < pipe_point_count(pipe); ++i) {
        const Float3& a = pipe.view_points[i];
        const Float3& b = pipe.view_points[i + 1];
        int32_t ax = round_to_int(a.x), ay = round_to_int(a.y), bx = round_to_int(b.x), by = round_to_int(b.y);
        // A side with either end outside the view is left out whole, not clipped.
        if (!inside_view(view, ax, ay) || !inside_view(view, bx, by)) continue;
        draw_line(ax, ay, bx, by, polygon_colour, canvas, 0, 0, view.width, view.height);
    }
}

}  // namespace

void draw_pipe_editor(LongPipe& pipe, PipeEditorView& editor) {
    ViewBuffers& view = editor.view;
    turn_control_points(pipe, editor);
    // Sampling the turned points puts the samples in view pixels, with the drag already in them.
    pipe.sample_count = sample_curve(pipe.view_points.data(), curve_segment_count(pipe.segments, editor.kind),
                                     pipe.quality, editor.kind, pipe.samples.data());
    fill_words(view.frame.data(), static_cast<std::size_t>(view.width) * view.height, 0u);
    plot_samples(pipe, view);
    draw_control_polygon(pipe, view);
    // Cleared before the markers are drawn, since they receive this buffer too.
    clear_face_ids(view.face_ids.data(), view.width, view.height);
    Canvas canvas{view.frame.data(), view.width, view.height};
    draw_point_markers(pipe.view_points.data(), pipe_point_count(pipe), canvas, view.face_ids.data());
}

bool commit_pipe_point(LongPipe& pipe, const RotationState& rotation, const int32_t* view_centre, int32_t selected) {
    // The sign is tested before the cast, which would turn a negative number into a huge one.
    if (selected < 1 || static_cast<uint32_t>(selected) > pipe_point_count(pipe)) return false;
    const Float3& shown = pipe.view_points[selected - 1];
    // Takes off the centre added while drawing; z had none added, so the depth stays as it was.
    Float3 centred{shown.x - static_cast<float>(view_centre[0]), shown.y - static_cast<float>(view_centre[1]), shown.z};
    pipe.points[selected - 1] = transform_point3(invert_matrix3(rotation.scaled_rotation), centred);
    return true;
}

}  // namespace veltrana
