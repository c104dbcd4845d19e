#pragma once
// What every command says it did: one line built from the object's counts before and after it,
// shown in the progress strip for report_milliseconds or until the next command, and printed
// by the headless replay as "report: TEXT".
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/control_panel.h"
#include "app/program_state.h"

namespace veltrana {

inline constexpr uint64_t report_milliseconds = 2000;

enum class ReportKind : uint8_t {
    setting, zoom, draw_mode, lights, shadow, save, object_built, long_pipe, displacement, faces_changed,
    faces_removed, inner_faces_changed, inner_faces_removed, unused_vertices, redundant_vertices, cracks,
    smoothing, chunks, chunk_clean_up, collided_edges, inner_vertices, load, merge, raw_texture, undo, mesh_edit,
    point_moved, chunk_pick, redo, view_reset,
};

// The counts a report compares, and the marks that tell a change or a failure.
struct ObjectTally {
    uint32_t vertices = 0, faces = 0;
    uint64_t revision = 0;
    uint32_t boxes_shown = 0;
    bool surveys_on = false;  // "Mark in vr" and "Ma Coll Ed", which a command may turn off
};
ObjectTally tally_object(const ProgramState& state);

// "1,948": the digits in groups of three.
std::string grouped(uint64_t value);

// The line of a command of this kind, from the counts before it and the state after it;
// empty when a pointer action changed nothing and has nothing to say.
std::string report_text(const ProgramState& state, ReportKind kind, const std::string& label,
                        const ObjectTally& before);

// The report of a panel command.
ReportKind report_kind_of(ButtonId id);

// The line shown from now on and printed headless; an empty line changes nothing.
void post_report(ProgramState& state, const std::string& text);

// One pass of the main loop: the report in the progress strip while its time lasts (true),
// else the strip cleared once it has run out (false: the mode name shows again).
bool present_command_report(ProgramState& state);

// Runs `command` with fresh facts and posts what it did.
template <typename Command>
void run_reported(ProgramState& state, ReportKind kind, const std::string& label, Command&& command) {
    state.facts = {};
    ObjectTally before = tally_object(state);
    command();
    post_report(state, report_text(state, kind, label, before));
}

}  // namespace veltrana
