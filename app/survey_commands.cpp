#include "app/survey_commands.h"

#include "app/object_upkeep.h"
#include "app/panel_input.h"
#include "app/program_state.h"
#include "app/undo.h"
#include "meshops/cracks.h"
#include "meshops/inner_vertex_faces.h"
#include "meshops/inside_surfaces.h"
#include "meshops/prepare_object.h"
#include "meshops/vertex_cleanup.h"
#include "scene/object_model.h"

namespace veltrana {

namespace {

constexpr uint8_t switch_on = 1;  // "on  " of "Mark in vr"

// After faces went: the vertices no face names go too, the sub-part keeps its own, and
// everything derived is rebuilt.
bool clean_up_after_face_removal(ProgramState& state, Mesh& work) {
    Feedback feedback = make_feedback(state);
    if (work.merged_vertex_count != 0)
        work.merged_vertex_count = named_vertices_from(work, work.vertex_count - work.merged_vertex_count);
    return remove_unused_vertices(work, feedback) &&
           allocate_mesh_arrays(work, AllocationScope::derived, feedback) &&
           prepare_object(work, current_projection(state.panel), false, feedback);
}

using FaceRemoval = bool (*)(Mesh& mesh, WorkerPool& pool, const Feedback& feedback);

// The removal and its clean-up run on a copy, which becomes the object only when all of it
// succeeded: after "Memory fail." the object is as it was. The chunk numbers and the
// inner-vertex marks follow the faces and vertices that stay.
void remove_unseen_faces_command(ProgramState& state, FaceRemoval removal) {
    Mesh& mesh = state.mesh;
    const bool marks = mesh.inner_vertex_marks.bytes * 8 >= mesh.vertex_count;
    Feedback feedback = make_feedback(state);
    Mesh work;
    bool removed = reporting_memory_failure(feedback, [&] {
        if (!copy_object(mesh, work) ||
            (marks && !copy_block(mesh.inner_vertex_marks.data(), mesh.inner_vertex_marks.records,
                                  work.inner_vertex_marks))) {
            report_failure(feedback, memory_fail_text);
            return false;
        }
        return removal(work, state.pool, feedback) && clean_up_after_face_removal(state, work);
    });
    if (!removed) return;
    take_over(state, work);
    if (mesh.chunk_count != 0) mesh.face_chunk = std::move(work.face_chunk);
    if (marks) {
        mesh.inner_vertex_marks = std::move(work.inner_vertex_marks);
        mesh.inner_vertex_count = inner_vertices_of(mesh);
    }
}

// Both "Mark in vr" and "Ma Coll Ed" are on and their results are there for this object.
bool inner_vertices_and_collided_edges(const ProgramState& state) {
    const Mesh& mesh = state.mesh;
    return choice(state.panel, ButtonId::mark_inner_vertices) == switch_on &&
           choice(state.panel, ButtonId::mark_collided_edges) == switch_on &&
           mesh.inner_vertex_marks.records * 8 >= mesh.vertex_count &&
           mesh.collided_edge_bits.records * 8 >= mesh.edge_count && mesh.inner_vertex_marks &&
           mesh.collided_edge_bits;
}

bool prepare(ProgramState& state, Mesh& work) {
    Feedback feedback = make_feedback(state);
    return allocate_mesh_arrays(work, AllocationScope::derived, feedback) &&
           prepare_object(work, current_projection(state.panel), false, feedback);
}

// The copy a command on the surveys' results works on: the object with its inner-vertex marks
// and collided-edge bits.
bool copy_object_with_analyses(const Mesh& mesh, Mesh& work) {
    return copy_object(mesh, work) &&
           copy_block(mesh.inner_vertex_marks.data(), mesh.inner_vertex_marks.records, work.inner_vertex_marks) &&
           copy_block(mesh.collided_edge_bits.data(), mesh.collided_edge_bits.records, work.collided_edge_bits);
}

using AnalysisWork = bool (*)(ProgramState& state, Mesh& work, const Feedback& feedback);

// The work runs on a copy, which becomes the object, without the analyses it used, only when
// all of it succeeded.
void change_with_analyses(ProgramState& state, AnalysisWork change) {
    Feedback feedback = make_feedback(state);
    Mesh work;
    bool changed = reporting_memory_failure(feedback, [&] {
        if (!copy_object_with_analyses(state.mesh, work)) {
            report_failure(feedback, memory_fail_text);
            return false;
        }
        return change(state, work, feedback);
    });
    if (!changed) return;
    take_over(state, work);
    drop_analyses(state);
    redraw_panels(state);
}

bool tessellate_and_close_cracks(ProgramState& state, Mesh& work, const Feedback& feedback) {
    if (!tessellate_inner(work, feedback) || !prepare(state, work)) return false;
    remove_degenerate_faces(work);
    if (!remove_cracks(work, feedback)) return false;
    remove_degenerate_faces(work);
    return prepare(state, work);
}

bool remove_inner_faces_and_their_vertices(ProgramState& state, Mesh& work, const Feedback& feedback) {
    remove_inner_faces(work);
    return remove_unused_vertices(work, feedback) && prepare(state, work);
}

}  // namespace

void remove_inside_faces_command(ProgramState& state) { remove_unseen_faces_command(state, remove_inside_faces); }

void crop_front_command(ProgramState& state) { remove_unseen_faces_command(state, crop_front); }

// Without the marks the switch goes back to "off ", as it was before the click.
void mark_inner_vertices_command(ProgramState& state) {
    Mesh& mesh = state.mesh;
    release_block(mesh.inner_vertex_marks);
    mesh.inner_vertex_count = 0;
    if (choice(state.panel, ButtonId::mark_inner_vertices) != switch_on) return;
    if (!mark_inside_vertices(mesh, state.pool, make_feedback(state))) {
        set_choice(state.panel, ButtonId::mark_inner_vertices, 0);
        draw_control_panel(state);
    }
}

}  // namespace veltrana

namespace veltrana {

void tessellate_inner_command(ProgramState& state) {
    if (inner_vertices_and_collided_edges(state)) change_with_analyses(state, tessellate_and_close_cracks);
}

void remove_inner_faces_command(ProgramState& state) {
    if (inner_vertices_and_collided_edges(state)) change_with_analyses(state, remove_inner_faces_and_their_vertices);
}

}  // namespace veltrana
