/*
 * Puts the veltrana library behind a few plain functions, so that the batch commands handle
 * neither its mesh nor its status type. A Workspace carries the state from call to call: load_mesh
 * fills its mesh, run_operation changes it, and render_picture and export_mesh work from it, so a
 * load comes first. Failures are handed on as the library's reason text.
 */
#include "batch/batch_engine.h"

#include <veltrana/veltrana.h>

namespace veltrana::batch {

struct Workspace {
    api::Mesh mesh;
    int frame_threads = 1;
    PngEncoder encoder = make_png_encoder();
    std::vector<uint32_t> pixels;
};

// The delete stands here because Workspace is only declared in the header, and deleting needs the
// complete type.
void WorkspaceRelease::operator()(Workspace* workspace) const { delete workspace; }

WorkspaceHandle make_workspace(int frame_threads) {
    WorkspaceHandle workspace(new (std::nothrow) Workspace);
    if (workspace) workspace->frame_threads = frame_threads;
    return workspace;
}

std::string load_mesh(Workspace& workspace, const std::string& path) {
    return api::load(path, workspace.mesh).reason;
}

PngEncoder& png_encoder(Workspace& workspace) { return workspace.encoder; }

std::vector<uint32_t>& picture_buffer(Workspace& workspace) { return workspace.pixels; }

// From the arrays, which a picture of faces leaves as they are: the full counts would build the
// edge table first.
MeshCounts mesh_counts(const Workspace& workspace) {
    // Three values make one vertex or one face: 24 coordinates are 8 vertices.
    return {static_cast<uint32_t>(api::positions(workspace.mesh).size() / 3),
            static_cast<uint32_t>(api::faces(workspace.mesh).size() / 3)};
}

std::string render_picture(Workspace& workspace, const PictureRequest& request, std::vector<uint32_t>& pixels) {
    api::RenderOptions options;
    options.mode = static_cast<int>(request.mode);
    options.width = request.width;
    options.height = request.height;
    // The cast keeps the low eight bits, so a counter of 256, a full turn, becomes 0.
    for (int axis = 0; axis < 3; ++axis) options.turn[axis] = static_cast<uint8_t>(request.turn[axis]);
    options.threads = workspace.frame_threads;
    pixels.resize(static_cast<std::size_t>(request.width) * request.height);
    return api::render(workspace.mesh, options, pixels).reason;
}

OperationOutcome run_operation(Workspace& workspace, const OperationStep& step) {
    // The library takes the step as one word, as on the command line: "rm-redundant=0.0009", or
    // the bare name without a parameter.
    const std::string text = step.parameter.empty() ? step.name : step.name + "=" + step.parameter;
    api::OperationReport report;
    const api::Status status = api::run_operation(workspace.mesh, text, report);
    OperationOutcome outcome;
    outcome.error = status.reason;
    outcome.before = {report.before.vertices, report.before.faces};
    outcome.after = {report.after.vertices, report.after.faces};
    outcome.changed = report.changed;
    outcome.seconds = report.seconds;
    return outcome;
}

const std::vector<OperationInfo>& operation_catalogue() {
    // Built once, at the first call, even when several threads make it; the reference stays valid
    // from call to call.
    static const std::vector<OperationInfo> infos = [] {
        std::vector<OperationInfo> list;
        for (const api::OperationHelp& help : api::operation_names()) list.push_back({help.name, help.description});
        return list;
    }();
    return infos;
}

std::string export_mesh(Workspace& workspace, const std::string& path) {
    return api::export_mesh(workspace.mesh, path).reason;
}

std::span<const char* const> export_formats() {
    // Static, so that the span outlives the call. The first entry is the default format of both
    // the parser and the help.
    static const char* const formats[] = {"ply", "obj", "stl", "off", "glb", "3ds", "asc"};
    return formats;
}

}  // namespace veltrana::batch
