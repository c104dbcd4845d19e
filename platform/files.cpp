#include "platform/files.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>
#include <signal.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "platform/termination.h"

namespace veltrana {

namespace {

constexpr int most_link_hops = 40;

WriteFault write_fault_of(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
        case EROFS: return WriteFault::permission_denied;
        case ENOSPC:
        case EDQUOT: return WriteFault::disk_full;
        default: return WriteFault::failed;
    }
}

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

std::string folder_of(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string{} : path.substr(0, slash + 1);
}

// What lies at the end of a chain of links: lstat's errno where nothing could be looked at
// (ENOENT for a new name), else the kind of file.
struct LinkEnd {
    int error = 0;
    mode_t mode = 0;
};

// Where a write to `path` lands: the end of its chain of symbolic links, and what is there. False
// when a link cannot be read or the chain does not end.
bool follow_links(std::string path, std::string& target, LinkEnd& end) {
    for (int hop = 0; hop < most_link_hops; ++hop) {
        struct stat info {};
        const bool looked = ::lstat(path.c_str(), &info) == 0;
        if (!looked || !S_ISLNK(info.st_mode)) {
            target = path;
            end = {looked ? 0 : errno, info.st_mode};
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

bool is_new_name(const LinkEnd& end) { return end.error == ENOENT; }

// None for a new name or a regular file to replace; else why the name is not written.
WriteFault replace_fault(const LinkEnd& end) {
    if (end.error != 0) return is_new_name(end) ? WriteFault::none : write_fault_of(end.error);
    if (S_ISDIR(end.mode)) return WriteFault::folder;
    return S_ISREG(end.mode) ? WriteFault::none : WriteFault::not_regular_file;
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

constexpr const char* temporary_infix = ".partial-";
constexpr std::size_t earlier_suffix_length = 6;   // "NAME.partial-XXXXXX" of earlier versions
constexpr std::time_t stale_after_seconds = 5 * 60;
constexpr int most_link_names = 100;
constexpr std::size_t stream_chunk = 64 * 1024;

// Readable by all, as a file created anew is; on the disk before it takes the target's name
// unless that is left to the system.
bool fill(int fd, const uint8_t* data, std::size_t size, WriteSync sync) {
    return write_all(fd, data, size) && ::fchmod(fd, 0644) == 0 && (sync == WriteSync::left_to_system || ::fsync(fd) == 0);
}

// "TARGET.partial-PID-": every temporary of this process for TARGET starts so.
std::string temporary_prefix(const std::string& target) {
    return target + temporary_infix + std::to_string(::getpid()) + "-";
}

bool process_runs(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// The writer of "NAME.partial-PID-REST": 0 when the name is not of that form.
pid_t writer_of(std::string_view rest) {
    std::size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash > 9 || dash + 1 == rest.size()) return 0;
    pid_t pid = 0;
    for (char c : rest.substr(0, dash)) {
        if (c < '0' || c > '9') return 0;
        pid = pid * 10 + (c - '0');
    }
    return pid;
}

bool is_earlier_suffix(std::string_view rest) {
    return rest.size() == earlier_suffix_length &&
           std::all_of(rest.begin(), rest.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

// A temporary left by a writer of this version that was killed: "NAME.partial-PID-REST" of a
// process that no longer runs.
bool is_orphaned_temporary(std::string_view rest) {
    pid_t writer = writer_of(rest);
    return writer > 0 && !process_runs(writer);
}

// "TARGET.partial-XXXXXX" of an earlier version: its TARGET, or none.
std::optional<std::string_view> earlier_temporary_target(std::string_view entry) {
    std::size_t infix = entry.rfind(temporary_infix);
    if (infix == std::string_view::npos || infix == 0) return std::nullopt;
    if (!is_earlier_suffix(entry.substr(infix + std::string_view(temporary_infix).size()))) return std::nullopt;
    return entry.substr(0, infix);
}

bool is_orphaned_entry(std::string_view entry) {
    std::size_t infix = entry.rfind(temporary_infix);
    return infix != std::string_view::npos && infix != 0 &&
           is_orphaned_temporary(entry.substr(infix + std::string_view(temporary_infix).size()));
}

// Removes a regular file of the folder untouched for five minutes, so that a live writer on
// another machine sharing the folder, whose process is not seen here, keeps its own.
void remove_if_stale(int folder, const char* name, std::time_t now) {
    struct stat info {};
    if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) return;
    if (now - info.st_mtime >= stale_after_seconds) ::unlinkat(folder, name, 0);
}

// Where no unnamed file could be had, a killed writer leaves its temporary; a write into the
// folder removes those of processes that no longer run, and hands the earlier versions' ones
// to `earlier`.
template <typename Earlier>
void sweep_folder(const std::string& folder, Earlier&& earlier) {
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) return;
    std::time_t now = std::time(nullptr);
    while (const dirent* entry = ::readdir(listing)) {
        if (is_orphaned_entry(entry->d_name)) {
            remove_if_stale(::dirfd(listing), entry->d_name, now);
        } else if (std::optional<std::string_view> target = earlier_temporary_target(entry->d_name)) {
            earlier(*target, entry->d_name);
        }
    }
    ::closedir(listing);
}

void remove_abandoned_temporaries(const std::string& folder, std::string_view target_name) {
    sweep_folder(folder, [&](std::string_view target, const char* name) {
        if (target == target_name) remove_if_stale(AT_FDCWD, (folder + "/" + name).c_str(), std::time(nullptr));
    });
}

// The batch's sweep: the folder listed once, the earlier versions' temporaries of `target_name`
// removed from what that listing found.
void remove_abandoned_temporaries(const std::string& folder, std::string_view target_name, SweptFolders& swept) {
    std::lock_guard hold(swept.mutex);
    auto [place, first] = swept.earlier_temporaries.try_emplace(folder);
    std::vector<std::string>& earlier = place->second;
    if (first)
        sweep_folder(folder, [&](std::string_view, const char* name) { earlier.emplace_back(name); });
    std::erase_if(earlier, [&](const std::string& name) {
        if (earlier_temporary_target(name) != target_name) return false;
        remove_if_stale(AT_FDCWD, (folder + "/" + name).c_str(), std::time(nullptr));
        return true;
    });
}

enum class Naming : uint8_t { named, failed, unavailable };

bool link_open_file(int fd, const std::string& name) {
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != ENOENT) return false;
    return ::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0;  // without /proc
}

// Links the unnamed file under the first free "TARGET.partial-PID-FD-N": PID and the open FD
// keep it apart from every other writer's.
Naming name_unnamed_file(int fd, const std::string& target, std::string& name) {
    std::string prefix = temporary_prefix(target) + std::to_string(fd) + "-";
    for (int attempt = 0; attempt < most_link_names; ++attempt) {
        name = prefix + std::to_string(attempt);
        if (link_open_file(fd, name)) return Naming::named;
        if (errno != EEXIST) return errno == ENOENT || errno == EPERM ? Naming::unavailable : Naming::failed;
    }
    return Naming::failed;
}

// A write that stopped short without an errno (a write(2) of 0 bytes) is an I/O error.
int failure_errno() { return errno != 0 ? errno : EIO; }

// Until it is complete the file has no name, so a writer killed meanwhile leaves nothing. A new
// name is linked to it at once; a name taken (also since it was looked at) is replaced through a
// temporary name. The errno of a failure, 0 when written, nothing when the file system cannot
// name the file: the caller writes a named temporary instead.
std::optional<int> write_unnamed_then_name(int fd, const std::string& target, bool new_name, const uint8_t* data,
                                           std::size_t size, WriteSync sync) {
    if (!fill(fd, data, size, sync)) {
        const int error = failure_errno();
        ::close(fd);
        return error;
    }
    if (new_name && link_open_file(fd, target)) {
        ::close(fd);
        return 0;
    }
    std::string temporary;
    Naming naming = name_unnamed_file(fd, target, temporary);
    int error = naming == Naming::named ? 0 : failure_errno();
    if (naming == Naming::named && std::rename(temporary.c_str(), target.c_str()) != 0) {
        error = failure_errno();
        ::unlink(temporary.c_str());
    }
    ::close(fd);
    if (naming == Naming::unavailable) return std::nullopt;
    return error;
}

// The errno of a failure, 0 when written.
int write_named_then_rename(const std::string& target, const uint8_t* data, std::size_t size, WriteSync sync) {
    std::string temporary = temporary_prefix(target) + "XXXXXX";
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return failure_errno();
    int error = fill(fd, data, size, sync) ? 0 : failure_errno();
    if (::close(fd) != 0 && error == 0) error = failure_errno();
    if (error == 0 && std::rename(temporary.c_str(), target.c_str()) != 0) error = failure_errno();
    if (error != 0) ::unlink(temporary.c_str());
    return error;
}

// What a stream yields until its end, at most `most_bytes`.
ReadFault read_to_end(int fd, std::size_t most_bytes, std::vector<uint8_t>& data) {
    std::size_t done = 0;
    for (;;) {
        if (!make_room(data, done + stream_chunk)) return ReadFault::no_memory;
        ssize_t got = ::read(fd, data.data() + done, stream_chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return ReadFault::unreadable;
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
        if (done > most_bytes) return ReadFault::too_large;
    }
    data.resize(done);
    return ReadFault::none;
}

template <typename Sweep>
WriteFault write_after_sweep(const std::string& path, const uint8_t* data, std::size_t size, WriteSync sync,
                             Sweep&& sweep) {
    std::string target;
    LinkEnd end;
    if (!follow_links(path, target, end)) return WriteFault::failed;
    if (WriteFault refused = replace_fault(end); refused != WriteFault::none) return refused;
    TerminationDeferral deferral;
    const std::string folder = folder_of(target), where = folder.empty() ? std::string(".") : folder;
    sweep(where, std::string_view(target).substr(folder.size()));
    int fd = ::open(where.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    std::optional<int> error = fd >= 0 ? write_unnamed_then_name(fd, target, is_new_name(end), data, size, sync)
                                           : std::nullopt;
    if (!error) error = write_named_then_rename(target, data, size, sync);
    return *error == 0 ? WriteFault::none : write_fault_of(*error);
}

}  // namespace

ReadFault read_whole_file(const std::string& path, std::vector<uint8_t>& content) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return read_fault_of_open_error(errno);
    struct stat info {};
    ReadFault fault = ReadFault::none;
    std::vector<uint8_t> data;
    if (::fstat(fd, &info) != 0) {
        fault = ReadFault::unreadable;
    } else if (!S_ISREG(info.st_mode)) {
        fault = read_fault_of_kind(info.st_mode);
    } else if (!make_room(data, static_cast<std::size_t>(info.st_size))) {
        fault = ReadFault::no_memory;
    } else if (!read_exactly(fd, data)) {
        fault = ReadFault::unreadable;
    }
    ::close(fd);
    if (fault == ReadFault::none) content = std::move(data);
    return fault;
}

ReadFault read_whole_stream(const std::string& path, std::size_t most_bytes, std::vector<uint8_t>& content) {
    bool standard_input = path == "-";
    int fd = standard_input ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return read_fault_of_open_error(errno);
    struct stat info {};
    std::vector<uint8_t> data;
    ReadFault fault = ::fstat(fd, &info) != 0 ? ReadFault::unreadable
                      : S_ISDIR(info.st_mode) ? ReadFault::folder
                                              : read_to_end(fd, most_bytes, data);
    if (!standard_input) ::close(fd);
    if (fault == ReadFault::none) content = std::move(data);
    return fault;
}

const char* read_fault_text(ReadFault fault) {
    switch (fault) {
        case ReadFault::none: return "read";
        case ReadFault::missing: return "missing";
        case ReadFault::folder: return "a folder";
        case ReadFault::not_regular_file: return "not a regular file";
        case ReadFault::no_permission: return "no permission";
        case ReadFault::unreadable: return "cannot be read";
        case ReadFault::no_memory: return "not enough memory";
        case ReadFault::too_large: return "too large";
    }
    return "cannot be read";
}

ReadFault read_fault_of_open_error(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR: return ReadFault::missing;
        case EACCES:
        case EPERM: return ReadFault::no_permission;
        default: return ReadFault::unreadable;
    }
}

ReadFault read_fault_of_kind(unsigned mode) {
    return S_ISDIR(mode) ? ReadFault::folder : ReadFault::not_regular_file;
}

WriteFault write_whole_file(const std::string& path, const uint8_t* data, std::size_t size, WriteSync sync) {
    return write_after_sweep(path, data, size, sync, [](const std::string& folder, std::string_view name) {
        remove_abandoned_temporaries(folder, name);
    });
}

WriteFault write_whole_file(const std::string& path, const uint8_t* data, std::size_t size, WriteSync sync,
                            SweptFolders& swept) {
    return write_after_sweep(path, data, size, sync, [&](const std::string& folder, std::string_view name) {
        remove_abandoned_temporaries(folder, name, swept);
    });
}

const char* write_fault_text(WriteFault fault) {
    switch (fault) {
        case WriteFault::none: return "written";
        case WriteFault::folder: return "a folder of that name";
        case WriteFault::not_regular_file: return "not a regular file";
        case WriteFault::permission_denied: return "permission denied";
        case WriteFault::disk_full: return "disk full";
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
