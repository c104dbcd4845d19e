#pragma once
// Raw 512 x 512 texture files: three bytes per pixel (blue, green, red), row 0 first.
#include <cstddef>
#include <string>

#include "platform/files.h"
#include "scene/surface_maps.h"

namespace veltrana {

inline constexpr std::size_t raw_texture_bytes = std::size_t{map_texels} * 3;

enum class RawLoad {
    loaded,
    rejected,   // cannot be opened, not a regular file, too short or unreadable
    no_memory,  // no room for the file block
};

// Why a file was rejected: what opening or reading it met, or (fault none) its size, too small.
struct RawRejection {
    ReadFault fault = ReadFault::none;
    std::size_t size = 0;
};

// Reads the first raw_texture_bytes of the file into `maps.raw_file` (kept for the next
// load) and converts them into `maps.surface_texture`. Longer files are accepted and the
// rest is never read. Unless it is loaded, the texture is unchanged.
RawLoad load_raw_texture_file(const std::string& path, SurfaceMaps& maps, RawRejection* why = nullptr);

}  // namespace veltrana
