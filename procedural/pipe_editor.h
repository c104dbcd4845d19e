#pragma once
// The long-pipe editor's picture, drawn instead of a frame: the path as white points, the
// control polygon in green and a pickable marker at every control point.
#include <cstdint>

#include "pipeline/frame_state.h"
#include "pipeline/view_buffers.h"
#include "procedural/long_pipe.h"

namespace veltrana {

struct PipeEditorView {
    ViewBuffers& view;
    RotationState& rotation;  // its steps turn the points; the matrices of this picture are stored back
    float zoom_scale;
    const int32_t* view_centre;  // x, y, z
    const EditSelection& edit;   // a selected control point follows the pointer
    CurveKind kind;
};

// Turns the control points into view points, samples the path into `pipe.samples` and draws.
void draw_pipe_editor(LongPipe& pipe, PipeEditorView& editor);

// The selected control point (edit selection number - 1) moved in the screen plane to where
// its marker was last drawn: (view point - centre) by the inverse of the last scaled rotation.
// False when the number names no control point.
bool commit_pipe_point(LongPipe& pipe, const RotationState& rotation, const int32_t* view_centre, int32_t selected);

}  // namespace veltrana
