#include "app/cleanup_commands.h"

#include <cstring>
#include <utility>

#include "app/panel_input.h"
#include "app/program_state.h"
#include "app/read_outs.h"
#include "meshops/collided_edges.h"
#include "meshops/cracks.h"
#include "meshops/prepare_object.h"
#include "meshops/vertex_cleanup.h"
#include "scene/object_model.h"

namespace veltrana {

namespace {

void prepare(ProgramState& state) {
    prepare_object(state.mesh, current_projection(state.panel), false, make_feedback(state));
}

void drop_analyses(ProgramState& state) {
    ControlPanel& panel = state.panel;
    drop_analysis_results(state.mesh, {button(panel, ButtonId::mark_inner_vertices).current,
                                       button(panel, ButtonId::search_chunks).current,
                                       button(panel, ButtonId::mark_collided_edges).current});
}

void redraw_panels(ProgramState& state) {
    draw_statistics(state);
    draw_control_panel(state);
}

// The object's positions and faces as they were before an operation, to go back to when the
// arrays for its result cannot be had.
struct GeometrySnapshot {
    uint32_t vertex_count = 0, face_count = 0;
    Block<Float3> positions;
    Block<Face> faces;
};

template <typename T>
bool copy_block(const Block<T>& source, Block<T>& copy) {
    if (!allocate_block(copy, source.records, source.bytes - source.records * sizeof(T))) return false;
    std::memcpy(copy.data(), source.data(), source.records * sizeof(T));
    return true;
}

bool take_snapshot(const Mesh& mesh, GeometrySnapshot& snapshot) {
    snapshot.vertex_count = mesh.vertex_count;
    snapshot.face_count = mesh.face_count;
    return copy_block(mesh.positions, snapshot.positions) && copy_block(mesh.faces, snapshot.faces);
}

void restore_snapshot(Mesh& mesh, GeometrySnapshot& snapshot) {
    mesh.vertex_count = snapshot.vertex_count;
    mesh.face_count = snapshot.face_count;
    mesh.positions = std::move(snapshot.positions);
    mesh.faces = std::move(snapshot.faces);
}

// Fresh derived arrays for the current counts, swapped in only when all of them could be had.
bool replace_derived_arrays(Mesh& mesh, const Feedback& feedback) {
    Mesh fresh;
    fresh.vertex_count = mesh.vertex_count;
    fresh.face_count = mesh.face_count;
    fresh.chunk_count = mesh.chunk_count;
    if (!allocate_mesh_arrays(fresh, AllocationScope::derived, feedback)) return false;
    mesh.edges = std::move(fresh.edges);
    mesh.face_normals = std::move(fresh.face_normals);
    mesh.view_face_normals = std::move(fresh.view_face_normals);
    mesh.vertex_normals = std::move(fresh.vertex_normals);
    mesh.view_vertex_normals = std::move(fresh.view_vertex_normals);
    mesh.view_positions = std::move(fresh.view_positions);
    mesh.tex_coords = std::move(fresh.tex_coords);
    if (mesh.chunk_count != 0) mesh.face_chunk = std::move(fresh.face_chunk);
    return true;
}

// Runs an operation that may change the counts; the object is either wholly changed, with
// derived arrays of the new sizes, or left exactly as it was (an operation may fail after
// steps that already changed the faces).
template <typename Operation>
bool change_geometry(ProgramState& state, Operation&& operation) {
    Mesh& mesh = state.mesh;
    const Feedback feedback = make_feedback(state);
    GeometrySnapshot snapshot;
    if (!take_snapshot(mesh, snapshot)) {
        report_failure(feedback, memory_fail_text);
        return false;
    }
    const bool done = operation(mesh, feedback) &&
                      ((mesh.vertex_count == snapshot.vertex_count && mesh.face_count == snapshot.face_count) ||
                       replace_derived_arrays(mesh, feedback));
    if (!done) restore_snapshot(mesh, snapshot);
    return done;
}

}  // namespace

void remove_unused_vertices_command(ProgramState& state) {
    if (remove_unused_vertices(state.mesh, make_feedback(state))) prepare(state);
}

void remove_redundant_vertices_command(ProgramState& state) {
    const float tolerance = redundant_vertex_tolerances[choice(state.panel, ButtonId::approximation_tolerance)];
    const bool careful = choice(state.panel, ButtonId::normal_care) == 1;
    const uint32_t vertices_before = state.mesh.vertex_count;
    bool changed = change_geometry(state, [&](Mesh& mesh, const Feedback& feedback) {
        return remove_redundant_vertices(mesh, tolerance, careful, feedback);
    });
    if (!changed || state.mesh.vertex_count == vertices_before) return;
    // Chunk numbers, inner-vertex marks and edge flags belong to the faces and edges that are gone.
    drop_analyses(state);
    prepare(state);
    redraw_panels(state);
}

void remove_cracks_command(ProgramState& state) {
    bool changed = change_geometry(state, [](Mesh& mesh, const Feedback& feedback) {
        remove_degenerate_faces(mesh);
        if (!remove_cracks(mesh, feedback)) return false;
        remove_degenerate_faces(mesh);
        return true;
    });
    if (!changed) return;
    prepare(state);
    drop_analyses(state);
    redraw_panels(state);
}

void mark_collided_edges_command(ProgramState& state) {
    Mesh& mesh = state.mesh;
    release_block(mesh.collided_edge_bits);
    mesh.collided_edge_count = 0;
    ControlButton& button_record = button(state.panel, ButtonId::mark_collided_edges);
    if (button_record.current == 1 && !detect_collided_edges(mesh, state.pool, make_feedback(state))) {
        // No flags to show: the switch goes back to "off " rather than show a count of nothing.
        button_record.current = 0;
        draw_control_panel(state);
    }
    draw_statistics(state);
}

void smooth_inside_edges_command(ProgramState& state) {
    bool ok = false;
    smooth_inside_edges(state.mesh, state.pool, make_feedback(state), &ok);
    if (ok) prepare(state);
}

}  // namespace veltrana
