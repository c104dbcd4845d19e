#include "app/survey_commands.h"

#include "app/object_upkeep.h"
#include "app/panel_input.h"
#include "app/program_state.h"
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
void clean_up_after_face_removal(ProgramState& state) {
    Mesh& mesh = state.mesh;
    Feedback feedback = make_feedback(state);
    if (mesh.merged_vertex_count != 0)
        mesh.merged_vertex_count = named_vertices_from(mesh, mesh.vertex_count - mesh.merged_vertex_count);
    remove_unused_vertices(mesh, feedback);
    prepare_object(mesh, current_projection(state.panel), false, feedback);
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

void prepare(ProgramState& state) {
    Feedback feedback = make_feedback(state);
    allocate_mesh_arrays(state.mesh, AllocationScope::derived, feedback);
    prepare_object(state.mesh, current_projection(state.panel), false, feedback);
}

void finish_with_analyses_dropped(ProgramState& state) {
    drop_analyses(state);
    redraw_panels(state);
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

namespace veltrana {

void tessellate_inner_command(ProgramState& state) {
    if (!inner_vertices_and_collided_edges(state)) return;
    Mesh& mesh = state.mesh;
    Feedback feedback = make_feedback(state);
    if (!tessellate_inner(mesh, feedback)) return;
    prepare(state);
    remove_degenerate_faces(mesh);
    remove_cracks(mesh, feedback);
    remove_degenerate_faces(mesh);
    prepare(state);
    finish_with_analyses_dropped(state);
}

void remove_inner_faces_command(ProgramState& state) {
    if (!inner_vertices_and_collided_edges(state)) return;
    Mesh& mesh = state.mesh;
    remove_inner_faces(mesh);
    remove_unused_vertices(mesh, make_feedback(state));
    prepare_object(mesh, current_projection(state.panel), false, make_feedback(state));
    finish_with_analyses_dropped(state);
}

}  // namespace veltrana
