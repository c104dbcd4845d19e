// A file for the import library: the first byte picks the format by the name's extension, the
// rest is the file, read in this process so that the fuzzer sees what our side does with it.
// The library's own crashes and hangs on some files (a PLY header cut short, PLY headers it
// loops on), which the program contains in a child process, are told apart by tools/fuzz.sh.
#include <array>
#include <cmath>
#include <cstdlib>
#include <span>
#include <string>

#include "scene/mesh_import.h"

namespace {

constexpr std::array<const char*, 6> names = {"fuzz.obj", "fuzz.ply", "fuzz.stl", "fuzz.off", "fuzz.gltf", "fuzz.glb"};

void check(const veltrana::ImportedObject& object) {
    for (const veltrana::Face& f : object.faces)
        if (f.a >= object.vertex_count || f.b >= object.vertex_count || f.c >= object.vertex_count) std::abort();
    for (const veltrana::Float3& p : object.positions)
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    veltrana::ImportedObject object;
    std::span<const uint8_t> image(data + 1, size - 1);
    veltrana::ImportReport report = veltrana::import_object_image_here(image, names[data[0] % names.size()], veltrana::ImportFiles::image_only, object);
    if (report.fault == veltrana::ImportFault::none) check(object);
    return 0;
}
