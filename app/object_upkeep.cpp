/*
 * Holds the steps that the object and mesh commands share: reading a file with its failure shown,
 * preparing a new object, and passing an object through a working copy. copy_object and take_over
 * are the two ends of an edit: the first copies what an edit starts from, the second moves the
 * result back and records an undo step if vertices or faces differ. Between them the caller must
 * have prepared the copy, because take_over also moves the normals, which copy_object does not
 * fill. New objects are built apart and installed whole, so a failure leaves the current one in
 * place.
 */
#include "app/object_upkeep.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "app/panel_input.h"
#include "app/program_state.h"
#include "app/read_outs.h"
#include "app/undo.h"
#include "meshops/prepare_object.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "scene/object_model.h"
#include "scene/object_readers.h"

namespace veltrana {

namespace {

// A new object whose preparation falls short is given up as a whole: one box says so,
// however many of its steps found no memory.
struct OneFailureBox {
    // The real feedback, to which progress is passed on unchanged and failures only once.
    Feedback window;
    bool shown = false;
};

void progress_of_box(void* context, const char* text) {
    // `context` must be the OneFailureBox that prepare_new_object hands over together with this
    // function.
    report_progress(static_cast<OneFailureBox*>(context)->window, text);
}

void failure_of_box(void* context, const char* text) {
    OneFailureBox& box = *static_cast<OneFailureBox*>(context);
    // Three failing steps call this three times, but only the first text is shown.
    if (!box.shown) report_failure(box.window, text);
    box.shown = true;
}

// A command that found nothing to do gives back the object it was given.
bool same_vertices_and_faces(const Mesh& mesh, const Mesh& work) {
    // The counts are compared first, so memcmp reads no further than both arrays reach. The
    // comparison is by bytes: a coordinate going from 0.0 to -0.0 counts as a change.
    return mesh.vertex_count == work.vertex_count && mesh.face_count == work.face_count &&
           std::memcmp(mesh.positions.data(), work.positions.data(), mesh.vertex_count * sizeof(Float3)) == 0 &&
           std::memcmp(mesh.faces.data(), work.faces.data(), mesh.face_count * sizeof(Face)) == 0;
}

}  // namespace

void show_file_failure(ProgramState& state, const char* text, const std::string& path, const std::string& reason) {
    std::string box = std::string(text) + "\n" + path + ": " + reason;
    show_message_box(state.platform, box.c_str(), BoxIcon::none);
}

bool read_object_file(ProgramState& state, const std::string& path, std::vector<uint8_t>& image,
                      std::string& reason) {
    // `reason` is filled for faults other than lack of memory. The start-up load depends on that
    // to tell the two apart.
    ReadFault fault = read_whole_file(path, image);
    if (fault == ReadFault::no_memory) {
        report_failure(make_feedback(state), memory_fail_text);
        return false;
    }
    if (fault == ReadFault::none) return true;
    reason = read_fault_text(fault);
    show_file_failure(state, object_file_error_text, path, reason);
    return false;
}

void drop_analyses(ProgramState& state) {
    ControlPanel& panel = state.panel;
    // The three choices go in a fixed order: inner vertices, chunks, collided edges.
    drop_analysis_results(state.mesh, {button(panel, ButtonId::mark_inner_vertices).current,
                                       button(panel, ButtonId::search_chunks).current,
                                       button(panel, ButtonId::mark_collided_edges).current});
}

void redraw_panels(ProgramState& state) {
    draw_statistics(state);
    draw_control_panel(state);
}

bool prepare_new_object(ProgramState& state, Mesh& fresh) {
    // Lives on this call's stack and is passed by address, so the callbacks are valid only until
    // prepare_object returns.
    OneFailureBox box{make_feedback(state)};
    // A fresh object has no edges yet: leaving them is building none.
    return prepare_object(fresh, current_projection(state.panel), state.edges_on_first_read,
                          {&box, progress_of_box, failure_of_box});
}

bool prepare_generated_object(ProgramState& state, Mesh& fresh) {
    if (!prepare_new_object(state, fresh)) return false;
    // Reset after preparation, so a generated object ends with the default frame and none from an
    // earlier file.
    fresh.file_frame = FileFrame{};
    return true;
}

bool rebuild_from_source_image(ProgramState& state) {
    Mesh& mesh = state.mesh;
    Mesh fresh;
    Feedback feedback = make_feedback(state);
    std::string reason;
    // The source is described from the current mesh, which therefore must stay untouched until the
    // new object is built and prepared.
    ObjectFile source = source_file_of(mesh);
    LoadStatus built = build_object_from_file(source, false, fresh, feedback, reason);
    // A file read beside the object (a glTF buffer) may have gone since.
    if (built == LoadStatus::rejected) show_file_failure(state, object_file_error_text, source.import_path, reason);
    if (built != LoadStatus::loaded || !prepare_new_object(state, fresh)) return false;
    install_mesh(fresh, mesh);
    return true;
}

// Normals and texture coordinates are not copied; a command that reads normals adds them itself.
// Chunk numbers are copied only if there are any, and their count stays with the original. On
// false the copy is incomplete and must be dropped.
bool copy_object(const Mesh& mesh, Mesh& work) {
    work.vertex_count = mesh.vertex_count;
    work.face_count = mesh.face_count;
    work.edge_count = mesh.edge_count;
    work.merged_vertex_count = mesh.merged_vertex_count;
    work.merged_face_count = mesh.merged_face_count;
    work.object_half_size = mesh.object_half_size;
    work.file_frame = mesh.file_frame;
    return copy_block(mesh.positions.data(), mesh.vertex_count, work.positions, position_spare_bytes) &&
           copy_block(mesh.faces.data(), mesh.face_count, work.faces, wide_spare_bytes) &&
           copy_block(mesh.edges.data(), mesh.edge_count, work.edges, wide_spare_bytes) &&
           copy_block(mesh.view_positions.data(), mesh.vertex_count, work.view_positions, wide_spare_bytes) &&
           (mesh.chunk_count == 0 ||
            copy_block(mesh.face_chunk.data(), mesh.face_count, work.face_chunk, narrow_spare_bytes));
}

void take_over(ProgramState& state, Mesh& work) {
    // Both the comparison and the undo step need the old object whole, so they come before the
    // first array is moved.
    if (!same_vertices_and_faces(state.mesh, work)) remember_object_for_undo(state);
    Mesh& mesh = state.mesh;
    mesh.vertex_count = work.vertex_count;
    mesh.face_count = work.face_count;
    mesh.edge_count = work.edge_count;
    mesh.object_half_size = work.object_half_size;
    mesh.file_frame = work.file_frame;
    // From here on `work` is being emptied. Arrays not listed, such as chunk numbers and
    // inner-vertex marks, stay as they are in the object, so the caller must drop or replace them
    // if they no longer fit.
    mesh.positions = std::move(work.positions);
    mesh.faces = std::move(work.faces);
    mesh.edges = std::move(work.edges);
    mesh.face_normals = std::move(work.face_normals);
    mesh.vertex_normals = std::move(work.vertex_normals);
    mesh.view_positions = std::move(work.view_positions);
    mesh.view_face_normals = std::move(work.view_face_normals);
    mesh.view_vertex_normals = std::move(work.view_vertex_normals);
    mesh.tex_coords = std::move(work.tex_coords);
    // The file's texture coordinates belong to its vertices; new or removed ones leave none.
    if (mesh.file_tex_coords.records != mesh.vertex_count) release_block(mesh.file_tex_coords);
    // The merged sub-part is the tail of the records; it cannot be longer than the object.
    mesh.merged_vertex_count = std::min(work.merged_vertex_count, mesh.vertex_count);
    // With 50 merged faces and only 30 faces left, the count becomes 30.
    mesh.merged_face_count = std::min(work.merged_face_count, mesh.face_count);
}

}  // namespace veltrana
