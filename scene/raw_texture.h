#pragma once
// Raw 512 x 512 texture files: three bytes per pixel (blue, green, red), row 0 first.
#include <cstddef>
#include <string>

#include "scene/surface_maps.h"

namespace veltrana {

inline constexpr std::size_t raw_texture_bytes = std::size_t{map_texels} * 3;

// Reads the first raw_texture_bytes of the file into `maps.raw_file` (kept for the next
// load) and converts them into `maps.surface_texture`. Longer files are accepted and the
// rest is never read. False when the file cannot be opened, is not a regular file, is
// too short or cannot be read; the texture is then unchanged.
bool load_raw_texture_file(const std::string& path, SurfaceMaps& maps);

}  // namespace veltrana
