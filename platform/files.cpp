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

#include "platform/termination.h"

namespace veltrana {

namespace {

constexpr int most_link_hops = 40;

ReadFault open_fault(int error) {
    return error == ENOENT || error == ENOTDIR ? ReadFault::missing : ReadFault::unreadable;
}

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

std::string folder_of(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string{} : path.substr(0, slash + 1);
}

// Where a write to `path` lands: the end of its chain of symbolic links. False when a link
// cannot be read or the chain does not end.
bool follow_links(std::string path, std::string& target) {
    for (int hop = 0; hop < most_link_hops; ++hop) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            target = path;
            return true;
        }
        std::string link(static_cast<std::size_t>(info.st_size) + 1, '\0');
        ssize_t length = ::readlink(path.c_str(), link.data(), link.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= link.size()) return false;
        link.resize(static_cast<std::size_t>(length));
        path = link.front() == '/' ? link : folder_of(path) + link;
    }
    return false;
}

// A new name, or a regular file to replace.
bool may_replace(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return errno == ENOENT;
    return S_ISREG(info.st_mode);
}

bool write_all(int fd, const uint8_t* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t put = ::write(fd, data + done, size - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        done += static_cast<std::size_t>(put);
    }
    return true;
}

}  // namespace

ReadFault read_whole_file(const std::string& path, std::vector<uint8_t>& content) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return open_fault(errno);
    struct stat info {};
    ReadFault fault = ReadFault::none;
    std::vector<uint8_t> data;
    if (::fstat(fd, &info) != 0) {
        fault = ReadFault::unreadable;
    } else if (!S_ISREG(info.st_mode)) {
        fault = ReadFault::not_regular_file;
    } else if (!make_room(data, static_cast<std::size_t>(info.st_size))) {
        fault = ReadFault::no_memory;
    } else if (!read_exactly(fd, data)) {
        fault = ReadFault::unreadable;
    }
    ::close(fd);
    if (fault == ReadFault::none) content = std::move(data);
    return fault;
}

const char* read_fault_text(ReadFault fault) {
    switch (fault) {
        case ReadFault::none: return "read";
        case ReadFault::missing: return "missing";
        case ReadFault::not_regular_file: return "not a regular file";
        case ReadFault::unreadable: return "cannot be read";
        case ReadFault::no_memory: return "not enough memory";
    }
    return "cannot be read";
}

WriteFault write_whole_file(const std::string& path, const uint8_t* data, std::size_t size, WriteSync sync) {
    std::string target;
    if (!follow_links(path, target)) return WriteFault::failed;
    if (!may_replace(target)) return WriteFault::not_regular_file;
    std::string temporary = target + ".partial-XXXXXX";
    TerminationDeferral deferral;
    int fd = ::mkstemp(temporary.data());
    if (fd < 0) return WriteFault::failed;
    bool ok = write_all(fd, data, size) && ::fchmod(fd, 0644) == 0 && (sync == WriteSync::left_to_system || ::fsync(fd) == 0);
    ok = (::close(fd) == 0) && ok;
    ok = ok && std::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) std::remove(temporary.c_str());
    return ok ? WriteFault::none : WriteFault::failed;
}

const char* write_fault_text(WriteFault fault) {
    switch (fault) {
        case WriteFault::none: return "written";
        case WriteFault::not_regular_file: return "not a regular file";
        case WriteFault::failed: return "cannot be written";
    }
    return "cannot be written";
}

WriteFault write_png_rgb(const std::string& path, const uint32_t* pixels, int width, int height, int stride) {
    std::vector<uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t p = pixels[static_cast<std::size_t>(y) * stride + x];
            uint8_t* out = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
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
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr)) return WriteFault::failed;
    std::vector<uint8_t> encoded(size);
    if (!png_image_write_to_memory(&image, encoded.data(), &size, 0, rgb.data(), 0, nullptr))
        return WriteFault::failed;
    return write_whole_file(path, encoded.data(), size);
}

}  // namespace veltrana
