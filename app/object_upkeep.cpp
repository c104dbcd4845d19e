#include "app/object_upkeep.h"

#include "app/panel_input.h"
#include "app/program_state.h"
#include "app/read_outs.h"
#include "meshops/prepare_object.h"
#include "scene/object_model.h"
#include "scene/object_readers.h"

namespace veltrana {

namespace {

// A new object whose preparation falls short is given up as a whole: one box says so,
// however many of its steps found no memory.
struct OneFailureBox {
    Feedback window;
    bool shown = false;
};

void progress_of_box(void* context, const char* text) {
    report_progress(static_cast<OneFailureBox*>(context)->window, text);
}

void failure_of_box(void* context, const char* text) {
    OneFailureBox& box = *static_cast<OneFailureBox*>(context);
    if (!box.shown) report_failure(box.window, text);
    box.shown = true;
}

}  // namespace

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

bool prepare_new_object(ProgramState& state, Mesh& fresh) {
    OneFailureBox box{make_feedback(state)};
    return prepare_object(fresh, current_projection(state.panel), false, {&box, progress_of_box, failure_of_box});
}

bool rebuild_from_source_image(ProgramState& state) {
    Mesh& mesh = state.mesh;
    Mesh fresh;
    Feedback feedback = make_feedback(state);
    if (build_object_from_image(mesh.source_image, mesh.source_is_text, false, fresh, feedback) != LoadStatus::loaded ||
        !prepare_new_object(state, fresh))
        return false;
    install_mesh(fresh, mesh);
    return true;
}

}  // namespace veltrana
