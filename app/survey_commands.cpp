#include "app/survey_commands.h"

#include "app/program_state.h"
#include "meshops/inside_surfaces.h"
#include "meshops/prepare_object.h"
#include "meshops/vertex_cleanup.h"

namespace veltrana {

namespace {

constexpr uint8_t switch_on = 1;  // "on  " of "Mark in vr"

// After faces went: the vertices no face names go too, the sub-part keeps its own, and
// everything derived is rebuilt.
void clean_up_after_face_removal(ProgramState& state) {
    Mesh& mesh = state.mesh;
    Feedback feedback = make_feedback(state);
    if (mesh.merged_vertex_count != 0)
        mesh.merged_vertex_count = named_vertices_from(mesh, mesh.vertex_count - mesh.merged_vertex_count);
    remove_unused_vertices(mesh, feedback);
    prepare_object(mesh, current_projection(state.panel), false, feedback);
}

}  // namespace

void remove_inside_faces_command(ProgramState& state) {
    if (remove_inside_faces(state.mesh, state.pool, make_feedback(state))) clean_up_after_face_removal(state);
}

void crop_front_command(ProgramState& state) {
    if (crop_front(state.mesh, state.pool, make_feedback(state))) clean_up_after_face_removal(state);
}

void mark_inner_vertices_command(ProgramState& state) {
    Mesh& mesh = state.mesh;
    release_block(mesh.inner_vertex_marks);
    mesh.inner_vertex_count = 0;
    if (choice(state.panel, ButtonId::mark_inner_vertices) != switch_on) return;
    if (!mark_inside_vertices(mesh, state.pool, make_feedback(state)))
        set_choice(state.panel, ButtonId::mark_inner_vertices, 0);
}

}  // namespace veltrana
