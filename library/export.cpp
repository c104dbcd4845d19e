/*
 * Exports a handle's mesh while holding its lock, and reports failures as a Status naming the
 * path.
 */
#include "veltrana/export.h"

#include "library/mesh_data.h"
#include "scene/mesh_export.h"

namespace veltrana::api {

Status export_mesh(Mesh& mesh, const std::string& path) {
    if (!mesh.data) return {path, "the mesh is empty"};
    if (path.empty()) return {path, "no file is named"};
    std::lock_guard hold(mesh.data->lock);
    // A load may leave the edge table unbuilt, so it is completed before export_object receives
    // the mesh.
    if (!build_pending_edges(*mesh.data)) return {path, memory_fail_text};
    return unless_out_of_memory(path, [&]() -> Status {
        ExportOutcome outcome = export_object(mesh.data->state->mesh, path);
        return outcome.written ? Status{} : Status{path, outcome.reason};
    });
}

}  // namespace veltrana::api
