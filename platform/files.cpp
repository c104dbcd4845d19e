/*
 * Moves whole files between disk and memory with POSIX calls, repeating interrupted transfers and
 * continuing after short ones. Reading takes the size from the open file, fills a private buffer
 * and hands it over only when complete. The PNG writer packs and encodes its pixels in memory,
 * then goes through the same temporary-and-rename path as other writes.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>
#include <stdexcept>

namespace veltrana {

namespace {

// The size of `data` is the number of bytes wanted; an empty buffer succeeds without a read.
bool read_exactly(int fd, std::vector<uint8_t>& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t got = ::read(fd, data.data() + done, data.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;  // an error, or the file shrank since fstat
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// Room for the whole file, or false when the memory cannot be had.
bool make_room(std::vector<uint8_t>& data, std::size_t size) {
    try {
        data.resize(size);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

}  // namespace

ReadFault read_whole_file(const std::string& path, std::vector<uint8_t>& content) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return ReadFault::unreadable;
    struct stat info {};
    ReadFault fault = ReadFault::none;
    std::vector<uint8_t> data;
    // The type is checked before st_size is used, because pipes, devices and folders have no
    // length that says how much can be read.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        fault = ReadFault::unreadable;
    } else if (!make_room(data, static_cast<std::size_t>(info.st_size))) {
        fault = ReadFault::no_memory;
    } else if (!read_exactly(fd, data)) {
        fault = ReadFault::unreadable;
    }
    ::close(fd);
    if (fault == ReadFault::none) content = std::move(data);
    return fault;
}

bool write_whole_file(const std::string& path, const uint8_t* data, std::size_t size) {
    // mkstemp replaces the six X characters in place with a unique ending. Sharing the folder
    // keeps the rename within one file system.
    std::string temporary = path + ".partial-XXXXXX";
    int fd = ::mkstemp(temporary.data());
    if (fd < 0) return false;
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < size) {
        ssize_t put = ::write(fd, data + done, size - done);
        if (put < 0 && errno == EINTR) continue;
        // A write that returns 0 counts as a failure, so the loop cannot spin without progress.
        ok = put > 0;
        if (ok) done += static_cast<std::size_t>(put);
    }
    // mkstemp creates the file for its owner alone, so the mode is widened to let others read it.
    // The sync comes before the rename, so the new name does not appear ahead of its data.
    ok = ok && ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
    // close stands on the left of && so that it runs even after an earlier failure.
    ok = (::close(fd) == 0) && ok;
    ok = ok && std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) std::remove(temporary.c_str());
    return ok;
}

bool write_png_rgb(const std::string& path, const uint32_t* pixels, int width, int height, int stride) {
    std::vector<uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t p = pixels[static_cast<std::size_t>(y) * stride + x];
            uint8_t* out = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            // A pixel of 0x00112233 becomes the bytes 0x11, 0x22, 0x33; the top byte is dropped.
            out[0] = static_cast<uint8_t>(p >> 16);
            out[1] = static_cast<uint8_t>(p >> 8);
            out[2] = static_cast<uint8_t>(p);
        }
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // With no buffer, this call only works out the encoded size; the second call does the writing.
    // A row stride of 0 means tightly packed rows.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr)) return false;
    std::vector<uint8_t> encoded(size);
    if (!png_image_write_to_memory(&image, encoded.data(), &size, 0, rgb.data(), 0, nullptr)) return false;
    return write_whole_file(path, encoded.data(), size);
}

}  // namespace veltrana
