/*
 * Runs the mesh commands of the panel and the pointer. Commands that rebuild the object copy it
 * into a working Mesh, edit the copy, prepare it again and only then move it into the state, so an
 * early return just drops the copy. Displacement and chunk inversion edit the state's mesh
 * directly and must record the undo step themselves; for the others take_over does it. Chunk
 * search and edge marking only replace analysis results. Commands that keep the faces in order end
 * with take_over alone, while the rest use adopt, which also drops the analyses.
 */
#include "app/mesh_commands.h"

#include <algorithm>
#include <utility>

#include "app/object_upkeep.h"
#include "app/panel_input.h"
#include "app/program_state.h"
#include "app/read_outs.h"
#include "app/undo.h"
#include "meshops/chunks.h"
#include "meshops/collided_edges.h"
#include "meshops/cracks.h"
#include "meshops/displacement.h"
#include "meshops/prepare_object.h"
#include "meshops/triangulate.h"
#include "meshops/vertex_cleanup.h"
#include "scene/object_model.h"

namespace veltrana {

namespace {

constexpr uint8_t switch_on = 1;
constexpr uint8_t delete_on_click = 1;
constexpr uint8_t clean_up_choice = 2;

// With `keep_edges` the present edge table is reused, so pass true only when the edit has left
// every face's edges as they were.
bool prepare(ProgramState& state, Mesh& mesh, bool keep_edges) {
    return prepare_object(mesh, current_projection(state.panel), keep_edges, make_feedback(state));
}

// The derived arrays are allocated for the new counts before they are filled, and the edges are
// built anew because the faces may have changed.
bool reallocate_and_prepare(ProgramState& state, Mesh& work) {
    return allocate_mesh_arrays(work, AllocationScope::derived, make_feedback(state)) && prepare(state, work, false);
}

// take_over moves the arrays out of `work`, so the copy must not be used afterwards. The analyses
// go because their results were made for the old faces and vertices.
void adopt(ProgramState& state, Mesh& work) {
    take_over(state, work);
    drop_analyses(state);
    redraw_panels(state);
}

// Degenerate faces out, the T-junctions that partial splitting leaves closed, and what that
// leaves degenerate out again.
// Each crack closed splits one face in two.
bool close_cracks(ProgramState& state, Mesh& work) {
    remove_degenerate_faces(work);
    // Counted after the first removal, so that only the splits are measured. With 1000 faces, 10
    // of them degenerate, the base is 990; 1005 faces after closing give a count of 15. The second
    // removal is not subtracted.
    uint32_t faces = work.face_count;
    if (!remove_cracks(work, make_feedback(state))) return false;
    state.facts.count = work.face_count - faces;
    remove_degenerate_faces(work);
    return true;
}

TriangulationView triangulation_view(const ProgramState& state) {
    const int32_t* centre = state.layout.view_centre;
    return {state.rotation.scaled_rotation, static_cast<float>(centre[0]), static_cast<float>(centre[1]),
            state.work_area, choice(state.panel, ButtonId::area_whole_or_position) == 1};
}

// Half-open ranges: x equal to view_width is already outside. pick_chunk relies on this before it
// indexes the face ids.
bool in_view(const ProgramState& state, int x, int y) {
    return x >= 0 && x < state.layout.view_width && y >= 0 && y < state.layout.view_height;
}

// A working copy that also holds one array beyond what copy_object takes.
template <typename T>
bool copy_object_with(const Mesh& mesh, const Block<T>& extra, std::size_t records, Block<T> Mesh::*into, Mesh& work) {
    // `records` is the length of the extra array, in vertices or faces as the array demands. On
    // false, `work` may be partly filled and is to be discarded.
    return copy_object(mesh, work) && copy_block(extra.data(), records, work.*into, wide_spare_bytes);
}

}  // namespace

void triangulate_in_work_area(ProgramState& state) {
    Mesh work;
    Feedback feedback = make_feedback(state);
    if (!copy_object(state.mesh, work)) return report_failure(feedback, memory_fail_text);
    // Preparation runs twice: once on the triangulated copy, and again because each crack closed
    // adds a face. The first step to fail ends the chain with the object untouched.
    if (!triangulate(work, triangulation_view(state), feedback) || !remove_unused_vertices(work, feedback) ||
        !reallocate_and_prepare(state, work) || !close_cracks(state, work) || !reallocate_and_prepare(state, work)) {
        return;
    }
    adopt(state, work);
}

void clip_to_work_area(ProgramState& state) {
    Mesh work;
    Feedback feedback = make_feedback(state);
    if (!copy_object(state.mesh, work)) return report_failure(feedback, memory_fail_text);
    // Clipping can leave vertices that no face uses; they go before the derived arrays are sized,
    // so those arrays match the final counts.
    if (!clip_faces(work, state.work_area, feedback) || !remove_unused_vertices(work, feedback) ||
        !reallocate_and_prepare(state, work)) {
        return;
    }
    adopt(state, work);
}

void displace_by_texture(ProgramState& state) {
    DisplacementSettings settings{state.displacement_divisor, state.displacement_mask_colour,
                                  choice(state.panel, ButtonId::area_whole_or_position) == 1};
    // Read before the undo step is recorded, so that a displacement that moved nothing can put the
    // old revision back and not count as a change.
    uint64_t unchanged = state.identity.revision;
    remember_object_for_undo(state);
    state.facts.count = displace(state.mesh, state.maps.surface_texture, settings, make_feedback(state));
    if (state.facts.count == 0) state.identity.revision = unchanged;  // every texel masked: nothing moved
    prepare(state, state.mesh, true);
}

// The old result is released first, so switching off and a failed search both end with chunk_count
// 0, the value other code tests for "no chunks".
void search_chunks(ProgramState& state) {
    Mesh& mesh = state.mesh;
    release_block(mesh.face_chunk);
    mesh.chunk_count = 0;
    if (choice(state.panel, ButtonId::search_chunks) != switch_on) return;
    ChunkNumbers numbers;
    if (!detect_chunks(mesh, numbers, make_feedback(state))) {
        set_choice(state.panel, ButtonId::search_chunks, 0);
        draw_control_panel(state);
        return;
    }
    // The numbers and their count are set together: a count other than 0 means that face_chunk
    // holds one record per face, which copy_object relies on.
    mesh.face_chunk = std::move(numbers.face_chunk);
    mesh.chunk_count = numbers.chunk_count;
}

// Choice 1 of the same button deletes by clicking and is handled in pick_chunk, so this command
// acts on choice 2 alone.
void clean_up_deleted_chunks(ProgramState& state) {
    if (choice(state.panel, ButtonId::delete_chunk) != clean_up_choice) return;
    Mesh work;
    Feedback feedback = make_feedback(state);
    if (!copy_object(state.mesh, work)) return report_failure(feedback, memory_fail_text);
    remove_degenerate_faces(work);
    if (!remove_unused_vertices(work, feedback) || !reallocate_and_prepare(state, work)) return;
    adopt(state, work);
}

// `n` is looked up in the copy's chunk numbers, which copy_object brings along only while
// chunk_count is not 0. The search must therefore have run first.
void delete_chunk_command(ProgramState& state, uint16_t n) {
    Mesh work;
    if (!copy_object(state.mesh, work)) return report_failure(make_feedback(state), memory_fail_text);
    delete_chunk(work, n);
    remove_degenerate_faces(work);
    if (!remove_unused_vertices(work, make_feedback(state)) || !reallocate_and_prepare(state, work)) return;
    adopt(state, work);
}

// Swapping two indices of a face keeps its edges, so the edge table stays as it is.
void invert_chunk_command(ProgramState& state, uint16_t n) {
    // This edits the object itself, so the undo step has to be recorded before the faces are
    // turned.
    remember_object_for_undo(state);
    invert_chunk(state.mesh, n);
    prepare(state, state.mesh, true);
}

// The markers of the chunk display are what a click picks; with the display off the face ids
// belong to other markers and the click is not taken as a chunk pick.
void pick_chunk(ProgramState& state, int x, int y) {
    // From client to view rows: a press at client (100, 50) is view point (100, 20). A press above
    // row 30 gives a negative y, which in_view turns away.
    const int view_x = x, view_y = y - 30;
    const Mesh& mesh = state.mesh;
    if (mesh.chunk_count == 0 || choice(state.panel, ButtonId::show_chunk) != switch_on) return;
    if (!in_view(state, view_x, view_y)) return;
    bool deleting = choice(state.panel, ButtonId::delete_chunk) == delete_on_click;
    bool inverting = choice(state.panel, ButtonId::invert_chunk) == switch_on;
    if (!deleting && !inverting) return;
    // Row by row: in a view 800 wide, point (100, 20) is entry 16100. An entry of -1 means no
    // marker there.
    int32_t id = state.view.face_ids[static_cast<std::size_t>(view_y) * state.view.width + view_x];
    if (id == -1) return;
    // The chunk number is the low 16 bits of the id: 0x00020005 picks chunk 5.
    auto n = static_cast<uint16_t>(id & 0xFFFF);
    state.facts.count = n;
    if (deleting) delete_chunk_command(state, n);
    // With both switches on the deletion runs first. If it has left no chunk numbers, `n` names
    // nothing any more and the inversion is skipped.
    if (inverting && state.mesh.chunk_count != 0) invert_chunk_command(state, n);
}

// Renumbering keeps the order of the faces and of the edges, so chunk numbers and edge flags
// stay true; the inner-vertex marks follow their vertices.
void remove_unused_vertices_command(ProgramState& state) {
    Mesh& mesh = state.mesh;
    // The marks hold one bit per vertex, so 1000 vertices need 125 bytes. A shorter array does not
    // cover the object and is left out.
    const bool marks = mesh.inner_vertex_marks.bytes * 8 >= mesh.vertex_count;
    Mesh work;
    Feedback feedback = make_feedback(state);
    if (!copy_object(mesh, work) ||
        (marks && !copy_block(mesh.inner_vertex_marks.data(), mesh.inner_vertex_marks.records, work.inner_vertex_marks))) {
        return report_failure(feedback, memory_fail_text);
    }
    if (!remove_unused_vertices(work, feedback) || !reallocate_and_prepare(state, work)) return;
    // take_over instead of adopt, so that the analyses survive. It does not carry the inner-vertex
    // marks, which is why they are moved separately afterwards.
    take_over(state, work);
    if (marks) mesh.inner_vertex_marks = std::move(work.inner_vertex_marks);
}

// Careful merging reads the vertex normals; when nothing merges the object stays untouched.
void remove_redundant_vertices_command(ProgramState& state, float tolerance, bool careful) {
    const Mesh& mesh = state.mesh;
    Mesh work;
    Feedback feedback = make_feedback(state);
    if (!copy_object_with(mesh, mesh.vertex_normals, mesh.vertex_count, &Mesh::vertex_normals, work)) {
        return report_failure(feedback, memory_fail_text);
    }
    if (!remove_redundant_vertices(work, tolerance, careful, feedback)) return;
    // An unchanged vertex count means nothing merged; returning here records no undo step and
    // keeps the analyses.
    if (work.vertex_count == mesh.vertex_count || !reallocate_and_prepare(state, work)) return;
    adopt(state, work);
}

void remove_cracks_command(ProgramState& state) {
    Mesh work;
    Feedback feedback = make_feedback(state);
    if (!copy_object(state.mesh, work)) return report_failure(feedback, memory_fail_text);
    // If no crack was found and the records come back identical, take_over notices it and records
    // no undo step.
    if (!close_cracks(state, work) || !reallocate_and_prepare(state, work)) return;
    adopt(state, work);
}

void mark_collided_edges(ProgramState& state) {
    Mesh& mesh = state.mesh;
    release_block(mesh.collided_edge_bits);
    mesh.collided_edge_count = 0;
    if (choice(state.panel, ButtonId::mark_collided_edges) == switch_on &&
        !detect_collided_edges(mesh, state.pool, make_feedback(state))) {
        // No flags to show: the switch goes back to "off " rather than show a count of nothing.
        set_choice(state.panel, ButtonId::mark_collided_edges, 0);
        draw_control_panel(state);
    }
    // Reached with the switch on, off or set back, so the statistics also show a count that has
    // just been cleared.
    draw_statistics(state);
}

// Only positions move: the faces, their chunks and the edge table's order stay.
void smooth_inside_edges_command(ProgramState& state) {
    const Mesh& mesh = state.mesh;
    Mesh work;
    Feedback feedback = make_feedback(state);
    if (!copy_object_with(mesh, mesh.face_normals, mesh.face_count, &Mesh::face_normals, work)) {
        return report_failure(feedback, memory_fail_text);
    }
    bool smoothed = false;
    state.facts.count = smooth_inside_edges(work, state.pool, feedback, &smoothed);
    // The flag, not the count, decides whether the copy is used. take_over is enough here because
    // chunk numbers go by face, and the faces have not changed.
    if (!smoothed || !reallocate_and_prepare(state, work)) return;
    take_over(state, work);
}

}  // namespace veltrana
