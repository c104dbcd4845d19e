#pragma once
// Whole-file reads and writes.
#include <cstdint>
#include <string>
#include <vector>

namespace veltrana {

enum class ReadFault { none, unreadable, no_memory };

// Reads the whole file into `content`, which is left as it was on any fault.
ReadFault read_whole_file(const std::string& path, std::vector<uint8_t>& content);

// Writes through a temporary file in the same folder and renames it over `path`,
// so a failed or interrupted write never destroys an existing file.
bool write_whole_file(const std::string& path, const uint8_t* data, std::size_t size);

// The client area or the view as an RGB PNG, from a top-down BGRX image.
bool write_png_rgb(const std::string& path, const uint32_t* pixels, int width, int height, int stride);

}  // namespace veltrana
