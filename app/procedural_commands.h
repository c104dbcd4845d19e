#pragma once
// The Bezier-patch objects and the long pipe: their commands, the dragging of their control
// points and the long-pipe editor's pass of the main loop.
#include "platform/platform.h"

namespace veltrana {

struct ProgramState;

// "bezier sr.": the teapot, cup or spoon from its patches, or back to the "cur object" object.
void choose_bezier_object(ProgramState& state);
// Left button down: true when it started a drag of the control point under the pointer.
bool start_control_point_drag(ProgramState& state, const Message& message);
// Mouse move during a drag: the surface rebuilt with the dragged point; false when no drag runs.
bool drag_control_point(ProgramState& state, const Message& message);
// Left button up: the dragged point stored in its table.
void end_control_point_drag(ProgramState& state);

// "Long pipe", "Lp segs cn" and "Lp quality".
void long_pipe_command(ProgramState& state);
void pipe_segments_command(ProgramState& state);
void pipe_quality_command(ProgramState& state);
// The editor's picture, drawn by the main loop instead of a frame while "Long pipe" is "edit".
void draw_pipe_editor_pass(ProgramState& state);
// Left button down in the view (shifted view point) and release (view point) in the editor.
void pick_pipe_point(ProgramState& state, int view_x, int view_y);
void commit_pipe_drag(ProgramState& state, int view_x, int view_y);

bool long_pipe_editing(const ProgramState& state);
// The counts the read-outs show: the editor's samples and 3 while it is open, else the object's.
struct ShownCounts {
    uint32_t vertices, faces;
};
ShownCounts shown_counts(const ProgramState& state);

uint32_t pipe_segments_of_choice(uint8_t choice);

}  // namespace veltrana
