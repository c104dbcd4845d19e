#pragma once
// Whole-file reads and writes.
#include <cstdint>
#include <string>
#include <vector>

namespace veltrana {

enum class ReadFault : uint8_t { none, missing, not_regular_file, unreadable, no_memory };

// Reads the whole of a regular file into `content`, which is left as it was on any fault. It is
// opened without blocking, so that a FIFO or a device is refused by the type check instead of
// waiting for a writer.
ReadFault read_whole_file(const std::string& path, std::vector<uint8_t>& content);

// "missing", "not a regular file", "cannot be read", "not enough memory".
const char* read_fault_text(ReadFault fault);

enum class WriteFault : uint8_t { none, not_regular_file, failed };

// to_disk waits for the file's data to reach the disk before it takes the name; a batch of
// pictures leaves that to the system (an interrupted run still leaves no partial file).
enum class WriteSync : uint8_t { to_disk, left_to_system };

// Writes through a temporary file in the same folder and renames it over `path`, so a
// failed or interrupted write never destroys an existing file. Only a regular file or a
// new name is written: a device, FIFO, socket or folder at the path is refused and left
// alone. A symbolic link is followed and what it points to is replaced; the link stays.
WriteFault write_whole_file(const std::string& path, const uint8_t* data, std::size_t size,
                            WriteSync sync = WriteSync::to_disk);

// "not a regular file", "cannot be written".
const char* write_fault_text(WriteFault fault);

// The client area or the view as an RGB PNG, from a top-down BGRX image.
WriteFault write_png_rgb(const std::string& path, const uint32_t* pixels, int width, int height, int stride);

}  // namespace veltrana
