// The library's calls on a small mesh made from the input: its arrays, an operation list and a
// picture. Every failure must come back as a status that leaves the mesh as it was.
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "veltrana/veltrana.h"

namespace {

namespace vt = veltrana::api;

struct Arrays {
    std::vector<float> positions;
    std::vector<uint32_t> faces;
};

// Byte 0: vertex count 1 to 16, byte 1: face count 1 to 16, then 12 bytes per vertex and one
// index byte per corner (17 names no vertex); the rest is the operation list.
bool take_arrays(const uint8_t*& data, std::size_t& size, Arrays& arrays) {
    if (size < 2) return false;
    const std::size_t vertices = 1 + data[0] % 16, faces = 1 + data[1] % 16;
    const std::size_t needed = 2 + 12 * vertices + 3 * faces;
    if (size < needed) return false;
    arrays.positions.resize(3 * vertices);
    std::memcpy(arrays.positions.data(), data + 2, 12 * vertices);
    for (std::size_t i = 0; i < 3 * faces; ++i) arrays.faces.push_back(data[2 + 12 * vertices + i] % 18);
    data += needed;
    size -= needed;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    Arrays arrays;
    if (!take_arrays(data, size, arrays)) return 0;
    vt::Mesh mesh;
    if (!vt::make_mesh(arrays.positions, arrays.faces, mesh).ok()) {
        if (mesh.data) std::abort();  // a refused mesh stays empty
        return 0;
    }
    // The operation list, then a line whose first byte picks the mode. The visibility surveys
    // take seconds here, for any mesh; their own tests cover them.
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::size_t line_end = text.find('\n');
    for (std::string_view survey : {"inner", "inside-faces", "crop"})
        if (text.substr(0, line_end).find(survey) != std::string_view::npos) return 0;
    const vt::MeshCounts first = vt::counts(mesh);
    std::vector<vt::OperationReport> reports;
    vt::Status status = vt::run_operations(mesh, text.substr(0, line_end), reports);
    // The mesh is as the last operation that finished left it, also after a failure.
    const vt::MeshCounts now = vt::counts(mesh), expected = reports.empty() ? first : reports.back().after;
    if (now.vertices != expected.vertices || now.faces != expected.faces) std::abort();
    if (!status.ok() && status.reason.empty()) std::abort();
    vt::RenderOptions options;
    options.width = options.height = 16;
    const bool mode_given = line_end != std::string_view::npos && line_end + 1 < text.size();
    options.mode = mode_given ? static_cast<unsigned char>(text[line_end + 1]) % 23 : 18;
    if (options.mode == 22) options.mode = vt::ray_cast_shadow_mode;
    options.threads = 2;
    std::vector<uint32_t> pixels(16 * 16);
    if (!vt::render(mesh, options, pixels).ok()) std::abort();
    return 0;
}
