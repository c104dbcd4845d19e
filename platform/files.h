#pragma once
// Whole-file reads and writes.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace veltrana {

enum class ReadFault : uint8_t { none, missing, folder, not_regular_file, no_permission, unreadable, no_memory, too_large };

// Reads the whole of a regular file into `content`, which is left as it was on any fault. It is
// opened without blocking, so that a FIFO or a device is refused by the type check instead of
// waiting for a writer.
ReadFault read_whole_file(const std::string& path, std::vector<uint8_t>& content);

// Reads what a path yields until its end: a regular file, a pipe or a character device ("-" is
// standard input). A folder is refused, and so is more than `most_bytes`. A FIFO waits for its
// writer, as standard input does.
ReadFault read_whole_stream(const std::string& path, std::size_t most_bytes, std::vector<uint8_t>& content);

// "missing", "a folder", "not a regular file", "no permission", "cannot be read", "not enough
// memory", "too large".
const char* read_fault_text(ReadFault fault);

// The fault that a failed open(2) of a file to read, with this errno, stands for.
ReadFault read_fault_of_open_error(int error);
// The fault of a file that opened: a folder or another kind that is not a regular file.
ReadFault read_fault_of_kind(unsigned mode);

enum class WriteFault : uint8_t { none, folder, not_regular_file, permission_denied, disk_full, failed };

// to_disk waits for the file's data to reach the disk before it takes the name; a batch of
// pictures leaves that to the system (an interrupted run still leaves no partial file).
enum class WriteSync : uint8_t { to_disk, left_to_system };

// Writes an unnamed file in the target's folder and names it only once complete, renaming it
// over `path`, so a failed or killed write neither destroys an existing file nor leaves a
// temporary. Where the file system has no unnamed files, a temporary "NAME.partial-PID-XXXXXX"
// is written instead, and each write removes from its folder those whose process no longer
// runs once they have been untouched for five minutes. Only a regular file or a new name is
// written: a device, FIFO, socket or folder at the path is refused and left alone. A symbolic
// link is followed and what it points to is replaced; the link stays.
WriteFault write_whole_file(const std::string& path, const uint8_t* data, std::size_t size,
                            WriteSync sync = WriteSync::to_disk);

// The folders a batch of writes has swept: the first write into a folder looks through it once,
// removing the abandoned temporaries of processes that no longer run and noting those of
// earlier versions, each of which is removed when its own name is written. Writes from
// several threads may share it.
struct SweptFolders {
    std::mutex mutex;
    std::map<std::string, std::vector<std::string>> earlier_temporaries;  // by folder
};

// A write of a batch: the same, with the folder swept once for the whole batch.
WriteFault write_whole_file(const std::string& path, const uint8_t* data, std::size_t size, WriteSync sync,
                            SweptFolders& swept);

// "a folder of that name", "not a regular file", "permission denied", "disk full", "cannot be written".
const char* write_fault_text(WriteFault fault);

// The client area or the view as an RGB PNG, from a top-down BGRX image.
WriteFault write_png_rgb(const std::string& path, const uint32_t* pixels, int width, int height, int stride);

}  // namespace veltrana
