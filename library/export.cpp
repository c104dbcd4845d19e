#include "veltrana/export.h"

#include <filesystem>

#include "library/mesh_data.h"
#include "platform/files.h"
#include "scene/object_writers.h"

namespace veltrana::api {

namespace {

std::string lower_extension(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return extension;
}

}  // namespace

Status export_mesh(Mesh& mesh, const std::string& path) {
    if (!mesh.data) return {path, "the mesh is empty"};
    const std::string extension = lower_extension(path);
    if (extension != ".3ds" && extension != ".asc") return {path, "the name must end in .3ds or .asc"};
    std::lock_guard hold(mesh.data->lock);
    ProgramState& state = *mesh.data->state;
    return unless_out_of_memory(path, [&]() -> Status {
        draw_workbench_frame(state);
        std::vector<uint8_t> image = extension == ".asc" ? assemble_asc(state.mesh) : assemble_3ds(state.mesh);
        if (image.empty()) return {path, "the object cannot be split into 3DS objects of 65535 vertices and faces"};
        if (WriteFault fault = write_whole_file(path, image.data(), image.size()); fault != WriteFault::none)
            return {path, write_fault_text(fault)};
        return {};
    });
}

}  // namespace veltrana::api
