#include "scene/raw_texture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <new>

namespace veltrana {

namespace {

bool is_long_enough_regular_file(int fd, RawRejection& why) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return why.fault = ReadFault::unreadable, false;
    if (!S_ISREG(info.st_mode)) return why.fault = read_fault_of_kind(info.st_mode), false;
    why.size = static_cast<std::size_t>(info.st_size);
    return why.size >= raw_texture_bytes;
}

bool read_exactly(int fd, uint8_t* destination, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t got = ::read(fd, destination + done, size - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;  // error, or the file shrank since fstat
        done += static_cast<std::size_t>(got);
    }
    return true;
}

void convert_raw_pixels(const uint8_t* raw, std::vector<uint32_t>& texture) {
    for (std::size_t i = 0; i < std::size_t{map_texels}; ++i, raw += 3) {
        texture[i] = uint32_t{raw[0]} | (uint32_t{raw[1]} << 8) | (uint32_t{raw[2]} << 16);
    }
}

// The file's first raw_texture_bytes, in the block kept from the last load when there was one.
RawLoad read_raw_file(int fd, std::vector<uint8_t>& raw_file, RawRejection& why) {
    if (!is_long_enough_regular_file(fd, why)) return RawLoad::rejected;
    try {
        raw_file.resize(raw_texture_bytes);
    } catch (const std::bad_alloc&) {
        return RawLoad::no_memory;
    }
    if (read_exactly(fd, raw_file.data(), raw_texture_bytes)) return RawLoad::loaded;
    std::vector<uint8_t>().swap(raw_file);  // a failed read gives the block back
    why.fault = ReadFault::unreadable;
    return RawLoad::rejected;
}

}  // namespace

RawLoad load_raw_texture_file(const std::string& path, SurfaceMaps& maps, RawRejection* why) {
    assert(maps.surface_texture.size() == std::size_t{map_texels});
    // Non-blocking, so that a FIFO is refused by the type check instead of waiting for a
    // writer; the flag does not change reads of a regular file.
    RawRejection rejection;
    RawRejection& reason = why != nullptr ? *why : rejection;
    reason = {};
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        reason.fault = read_fault_of_open_error(errno);
        return RawLoad::rejected;
    }
    RawLoad outcome = read_raw_file(fd, maps.raw_file, reason);
    ::close(fd);
    if (outcome == RawLoad::loaded) convert_raw_pixels(maps.raw_file.data(), maps.surface_texture);
    return outcome;
}

}  // namespace veltrana
