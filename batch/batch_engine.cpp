#include "batch/batch_engine.h"

#include <chrono>
#include <cmath>
#include <new>

#include "app/frame_inputs.h"
#include "app/main_loop.h"
#include "app/mesh_commands.h"
#include "app/object_upkeep.h"
#include "app/program_state.h"
#include "meshops/vertex_cleanup.h"
#include "platform/files.h"
#include "scene/object_writers.h"

namespace veltrana::batch {

struct Workspace {
    ProgramState state;
    RandomState fresh_random;  // as the start-up maps left it
};

void WorkspaceRelease::operator()(Workspace* workspace) const { delete workspace; }

namespace {

constexpr int workspace_screen_width = 1024, workspace_screen_height = 768;

bool open_workspace(Workspace& workspace, int frame_threads) {
    ProgramState& state = workspace.state;
    if (!initialise_program_state(state, workspace_screen_width, workspace_screen_height)) return false;
    stop_worker_pool(state.pool);
    start_worker_pool(state.pool, frame_threads - 1);
    workspace.fresh_random = state.random;
    std::string error;
    return open_platform(state.platform, BackendKind::headless, state.layout.client_width(),
                         state.layout.client_height(), "Veltrana SSE3", error);
}

bool select_tolerance(ProgramState& state, const std::string& parameter) {
    if (parameter.empty()) return true;
    const float wanted = std::strtof(parameter.c_str(), nullptr);
    for (uint8_t i = 0; i < std::size(redundant_vertex_tolerances); ++i) {
        if (redundant_vertex_tolerances[i] != wanted) continue;
        set_choice(state.panel, ButtonId::approximation_tolerance, i);
        return true;
    }
    return false;
}

using OperationRoutine = bool (*)(ProgramState& state, const std::string& parameter);

struct Operation {
    const char* name;
    const char* description;
    OperationRoutine routine;
};

const Operation operations[] = {
    {"rm-unused", "remove the vertices no face uses",
     [](ProgramState& state, const std::string&) { return remove_unused_vertices_command(state), true; }},
    {"rm-redundant[=TOL]", "merge vertices closer than TOL (0.00009, 0.0009, 0.009, 0.02, 0.03, 0.04 or 0.1)",
     [](ProgramState& state, const std::string& parameter) {
         if (!select_tolerance(state, parameter)) return false;
         remove_redundant_vertices_command(state);
         return true;
     }},
    {"rm-cracks", "close the cracks between faces",
     [](ProgramState& state, const std::string&) { return remove_cracks_command(state), true; }},
    {"triangulate", "split the faces inside the work area",
     [](ProgramState& state, const std::string&) {
         render_frame(state);
         triangulate_in_work_area(state);
         return true;
     }},
};

const Operation* find_operation(const std::string& name) {
    for (const Operation& operation : operations)
        if (const std::string_view listed = operation.name; listed.substr(0, name.size()) == name &&
            (listed.size() == name.size() || listed[name.size()] == '[' || listed[name.size()] == '='))
            return &operation;
    return nullptr;
}

void set_view_size(ProgramState& state, int width, int height) {
    if (state.view.width == width && state.view.height == height) return;
    if (!allocate_view_buffers(state.view, width, height)) throw std::bad_alloc();
    state.layout.view_width = width;
    state.layout.view_height = height;
    state.layout.view_centre[0] = width / 2;
    state.layout.view_centre[1] = height / 2;
    state.zoom_scale = static_cast<float>(height / 2);
}

}  // namespace

WorkspaceHandle make_workspace(int frame_threads) {
    try {
        WorkspaceHandle workspace(new Workspace);
        if (!open_workspace(*workspace, frame_threads)) return nullptr;
        return workspace;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Each file starts from the settings, generator state and history of a fresh program, so
// that its results do not depend on the files its worker did before.
std::string load_mesh(Workspace& workspace, const std::string& path) {
    ProgramState& state = workspace.state;
    state.panel = make_control_panel();
    state.random = workspace.fresh_random;
    state.undo.snapshots.clear();
    state.undo.held_bytes = 0;
    std::string reason;
    switch (load_first_object(state, path, reason)) {
        case LoadStatus::loaded: return "";
        case LoadStatus::rejected: return reason;
        case LoadStatus::no_memory: return "not enough memory for the object";
    }
    return reason;
}

MeshCounts mesh_counts(const Workspace& workspace) {
    return {workspace.state.mesh.vertex_count, workspace.state.mesh.face_count};
}

std::string render_picture(Workspace& workspace, const PictureRequest& request, std::vector<uint8_t>& rgb) {
    ProgramState& state = workspace.state;
    try {
        set_view_size(state, request.width, request.height);
    } catch (const std::bad_alloc&) {
        return "not enough memory for a picture of this size";
    }
    if (request.mode == ray_cast_shadow_mode) return "the ray-cast frame is not drawn here yet";
    set_choice(state.panel, ButtonId::draw_model, static_cast<uint8_t>(request.mode));
    for (int axis = 0; axis < 3; ++axis) state.rotation.steps[axis] = request.turn[axis];
    render_frame(state);
    const std::size_t pixels = static_cast<std::size_t>(request.width) * request.height;
    rgb.resize(pixels * 3);
    const uint32_t* frame = state.view.frame.data();
    for (std::size_t i = 0; i < pixels; ++i) {
        rgb[3 * i] = static_cast<uint8_t>(frame[i] >> 16);
        rgb[3 * i + 1] = static_cast<uint8_t>(frame[i] >> 8);
        rgb[3 * i + 2] = static_cast<uint8_t>(frame[i]);
    }
    return "";
}

OperationOutcome run_operation(Workspace& workspace, const OperationStep& step) {
    OperationOutcome outcome;
    outcome.before = mesh_counts(workspace);
    const auto start = std::chrono::steady_clock::now();
    const Operation* operation = find_operation(step.name);
    if (operation == nullptr) {
        outcome.error = "no operation is named " + step.name;
    } else if (!operation->routine(workspace.state, step.parameter)) {
        outcome.error = step.name + " does not take " + step.parameter;
    }
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    outcome.after = mesh_counts(workspace);
    return outcome;
}

const std::vector<OperationInfo>& operation_catalogue() {
    static const auto infos = [] {
        std::vector<OperationInfo> list;
        for (const Operation& operation : operations) list.push_back({operation.name, operation.description});
        return list;
    }();
    return infos;
}

std::string export_mesh(Workspace& workspace, const std::string& path, const std::string& format) {
    const Mesh& mesh = workspace.state.mesh;
    std::vector<uint8_t> image = format == "asc" ? assemble_asc(mesh) : assemble_3ds(mesh);
    if (image.empty()) return "the mesh cannot be written as " + format;
    WriteFault fault = write_whole_file(path, image.data(), image.size());
    return fault == WriteFault::none ? "" : write_fault_text(fault);
}

std::span<const char* const> export_formats() {
    static const char* const formats[] = {"3ds", "asc"};
    return formats;
}

}  // namespace veltrana::batch
