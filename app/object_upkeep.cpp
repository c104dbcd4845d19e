#include "app/object_upkeep.h"

#include "app/panel_input.h"
#include "app/program_state.h"
#include "app/read_outs.h"
#include "meshops/prepare_object.h"
#include "scene/object_model.h"
#include "scene/object_readers.h"

namespace veltrana {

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
    return prepare_object(fresh, current_projection(state.panel), false, make_feedback(state));
}

bool rebuild_from_source_image(ProgramState& state) {
    Mesh& mesh = state.mesh;
    Mesh fresh;
    LoadStatus built = build_object_from_image(mesh.source_image, mesh.source_is_text, false, fresh, make_feedback(state));
    if (built != LoadStatus::loaded || !prepare_new_object(state, fresh)) return false;
    install_mesh(fresh, mesh);
    return true;
}

}  // namespace veltrana
