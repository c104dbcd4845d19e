// A raw texture file as key X loads it: whole textures are taken, anything shorter leaves the old one.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "scene/raw_texture.h"
#include "scene/surface_maps.h"

namespace {

// One file of this process for the whole run, rewritten for every input and removed at the end.
const std::string& input_file() {
    static const std::string path = [] {
        std::atexit([] { std::remove(input_file().c_str()); });
        return (std::filesystem::temp_directory_path() / ("veltrana-fuzz-raw-" + std::to_string(::getpid()))).string();
    }();
    return path;
}

bool put_input(const uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(input_file().c_str(), "wb");
    if (file == nullptr) return false;
    bool written = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace veltrana;
    if (!put_input(data, size)) std::abort();
    static SurfaceMaps maps;
    std::vector<uint32_t> before = maps.surface_texture;
    bool loaded = load_raw_texture_file(input_file(), maps) == RawLoad::loaded;
    if (loaded != (size >= raw_texture_bytes)) std::abort();
    if (!loaded && maps.surface_texture != before) std::abort();  // a refused file leaves the texture
    if (loaded && maps.surface_texture[map_texels - 1] !=
                      (uint32_t{data[raw_texture_bytes - 3]} | uint32_t{data[raw_texture_bytes - 2]} << 8 |
                       uint32_t{data[raw_texture_bytes - 1]} << 16))
        std::abort();
    return 0;
}
