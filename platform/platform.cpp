/*
 * Keeps the client area as an array of pixels in memory and passes what changes in it on to the
 * SDL window, when there is one. Writes go into the copy first, then void the kept areas they
 * overlap, then mark the rectangle as changed; nothing reaches the screen until a flush. Messages
 * flow the other way: a posted quit first, then SDL events, then an owed paint. Without a window
 * the same calls work on the copy alone, and text goes to standard error or into a list.
 * open_platform has to succeed before pixels are presented.
 */
#include "platform/platform.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>
#include <thread>

#include "platform/sdl_backend.h"

namespace veltrana {

namespace {

// Both tests count: when open_sdl_window fails, the backend stays sdl while the pointer is null.
bool has_window(const Platform& platform) {
    return platform.backend == BackendKind::sdl && platform.sdl != nullptr;
}

void print_message(const char* text) {
    std::string_view rest = text;
    for (;;) {
        std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        std::fprintf(stderr, "message: %.*s\n", static_cast<int>(line.size()), line.data());
        // A newline at the very end adds no empty line: "a\nb\n" prints two lines, while "a\n\nb"
        // prints three. An empty text still prints one line.
        if (end == std::string_view::npos || end + 1 == rest.size()) return;
        rest.remove_prefix(end + 1);
    }
}

// Rectangles are half-open, so touching edges do not count as overlap: a write that starts at x0 =
// 10 leaves an area that ends at x1 = 10 intact.
void note_written(Platform& platform, long long x0, long long y0, long long x1, long long y1) {
    for (KeptArea& kept : platform.kept)
        if (x0 < kept.x1 && kept.x0 < x1 && y0 < kept.y1 && kept.y0 < y1) kept.intact = false;
}

// Shows the whole client copy again, over whatever covered the window.
void present_whole_client(Platform& platform) {
    if (!has_window(platform)) return;
    // The flush returns at once when nothing is marked, so the whole client is marked first.
    mark_presented(*platform.sdl, 0, 0, platform.client_width, platform.client_height);
    flush_sdl_window(*platform.sdl, platform);
}

// "KIND: TEXT" on standard error, headless, unless a test keeps the lines.
void print_headless_line(const Platform& platform, const char* kind, const std::string& text) {
    if (platform.backend == BackendKind::headless && !platform.keep_messages)
        std::fprintf(stderr, "%s: %s\n", kind, text.c_str());
}

}  // namespace

bool open_platform(Platform& platform, BackendKind backend, int client_width, int client_height,
                   const char* title, std::string& error) {
    // The old window goes before anything can fail, so even a refused size leaves no window
    // behind.
    platform.sdl.reset();
    if (client_width <= 0 || client_height <= 0) {
        error = "The client area must not be empty.";
        return false;
    }
    platform.backend = backend;
    platform.client_width = client_width;
    platform.client_height = client_height;
    try {
        // The sides are widened before they are multiplied, so a large area does not overflow int.
        platform.client.assign(static_cast<size_t>(client_width) * static_cast<size_t>(client_height), 0);
    } catch (const std::bad_alloc&) {
        error = "not enough memory for the window's client area";
        return false;
    }
    // The kept areas described pixels of the former client copy, so their owners have to present
    // again.
    for (KeptArea& kept : platform.kept) kept.intact = false;
    platform.invalidated = false;
    platform.quit_posted = false;
    platform.exit_code = 0;
    platform.title = title;
    if (backend == BackendKind::headless) return true;
    // The size and the copy must be in place by now: the window takes its size from them, and the
    // first flush reads the whole copy.
    return open_sdl_window(platform, title, error);
}

void present_image(Platform& platform, const uint32_t* pixels, int width, int height, int stride, int x, int y) {
    assert(width >= 0 && height >= 0 && stride >= width);
    // Clip in 64 bits so that far-off positions cannot overflow.
    const long long x0 = std::max<long long>(x, 0);
    const long long y0 = std::max<long long>(y, 0);
    const long long x1 = std::min<long long>(static_cast<long long>(x) + width, platform.client_width);
    const long long y1 = std::min<long long>(static_cast<long long>(y) + height, platform.client_height);
    // An image of no size or wholly outside the client ends here, without touching a kept area.
    if (x0 >= x1 || y0 >= y1) return;
    const size_t row_bytes = static_cast<size_t>(x1 - x0) * sizeof(uint32_t);
    for (long long row = y0; row < y1; ++row) {
        // Skips what was clipped off: with x = -5 and width 20, x0 is 0 and x1 at most 15, so the
        // copy starts at column 5 of the source row.
        const uint32_t* source = pixels + (row - y) * stride + (x0 - x);
        uint32_t* target = platform.client.data() + row * platform.client_width + x0;
        std::memcpy(target, source, row_bytes);
    }
    note_written(platform, x0, y0, x1, y1);
    if (has_window(platform))
        mark_presented(*platform.sdl, static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1),
                       static_cast<int>(y1));
}

uint32_t* client_pixels(Platform& platform, int x, int y, int width, int height) {
    // Subtracting from the client size cannot overflow once x and y are known not to be negative,
    // whereas x + width could. In a client 640 wide, x = 600 admits a width of 40 but not 41.
    bool inside = x >= 0 && y >= 0 && width >= 0 && height >= 0 && width <= platform.client_width - x &&
                  height <= platform.client_height - y;
    if (!inside) return nullptr;
    return platform.client.data() + static_cast<std::size_t>(y) * platform.client_width + x;
}

// The rectangle is not clipped here, so it must be one that client_pixels accepted; the flush
// later reads the copy at these coordinates.
void mark_client_written(Platform& platform, int x, int y, int width, int height) {
    note_written(platform, x, y, static_cast<long long>(x) + width, static_cast<long long>(y) + height);
    if (has_window(platform)) mark_presented(*platform.sdl, x, y, x + width, y + height);
}

void keep_client_area(Platform& platform, std::size_t area, int x, int y, int width, int height) {
    assert(area < kept_area_count);
    // Call this after the owner has presented its own pixels, because that presentation also goes
    // through note_written and would clear the flag again.
    platform.kept[area] = {x, y, x + width, y + height, true};
}

bool client_area_kept(const Platform& platform, std::size_t area, int x, int y, int width, int height) {
    assert(area < kept_area_count);
    const KeptArea& kept = platform.kept[area];
    // Only the exact rectangle matches, so an owner that moved or changed size presents again.
    return kept.intact && kept.x0 == x && kept.y0 == y && kept.x1 == x + width && kept.y1 == y + height;
}

void flush_presentation(Platform& platform) {
    if (has_window(platform)) flush_sdl_window(*platform.sdl, platform);
}

void keep_window_answering(Platform& platform) {
    if (has_window(platform)) pump_sdl_events();
}

bool take_window_message(Platform& platform, Message& message) {
    if (has_window(platform)) {
        // The flag stays set until the platform is opened again, so further calls keep returning
        // quit, ahead of any waiting events.
        if (platform.quit_posted) {
            message = Message{MessageKind::quit};
            return true;
        }
        // This call can itself set `invalidated` and still return false, so the paint test has to
        // follow it.
        if (take_sdl_event(*platform.sdl, platform, message)) return true;
    }
    // Like a window system, an owed paint comes after every waiting input.
    if (!platform.invalidated) return false;
    // However many invalidations came before, they give one paint. Clearing the flag before the
    // caller paints lets an invalidation made during the painting ask for another.
    platform.invalidated = false;
    message = Message{MessageKind::paint};
    return true;
}

void post_quit(Platform& platform, int exit_code) {
    platform.quit_posted = true;
    platform.exit_code = exit_code;
}

void invalidate_window(Platform& platform) { platform.invalidated = true; }

void show_message_box(Platform& platform, const char* text, BoxIcon icon) {
    // What a file chooser or another window left on the window goes before the box shows.
    present_whole_client(platform);
    ++platform.boxes_shown;
    // The window pointer may be null here, and the box then has no owner. If SDL cannot show it,
    // the text is kept or printed below.
    if (platform.backend == BackendKind::sdl && show_sdl_message_box(platform.sdl.get(), text, icon)) return;
    if (platform.keep_messages) {
        platform.messages.emplace_back(text);
        return;
    }
    print_message(text);
}

void report_status(const Platform& platform, const std::string& text) {
    print_headless_line(platform, "status", text);
}

void report_tooltip(const Platform& platform, const std::string& text) {
    // Unlike status and report lines, tooltips are printed even while keep_messages is set.
    if (platform.backend == BackendKind::headless) std::fprintf(stderr, "tooltip: %s\n", text.c_str());
}

void clear_client_area(Platform& platform, int x, int y, int width, int height) {
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    // With x = -10 and width 30, columns 0 to 19 are cleared in a client at least 20 wide.
    const int x1 = std::min(x + width, platform.client_width), y1 = std::min(y + height, platform.client_height);
    if (x0 >= x1 || y0 >= y1) return;
    for (int row = y0; row < y1; ++row) {
        uint32_t* first = platform.client.data() + static_cast<std::size_t>(row) * platform.client_width;
        std::fill(first + x0, first + x1, 0u);
    }
    note_written(platform, x0, y0, x1, y1);
    if (has_window(platform)) mark_presented(*platform.sdl, x0, y0, x1, y1);
}

void print_report(const Platform& platform, const std::string& text) { print_headless_line(platform, "report", text); }

uint64_t clock_milliseconds(const Platform& platform) {
    if (platform.backend == BackendKind::headless) return platform.headless_clock_ms;
    auto since_start = std::chrono::steady_clock::now().time_since_epoch();
    // The count starts at the steady clock's own epoch, so only the difference between two
    // readings has a meaning.
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since_start).count());
}

void advance_headless_clock(Platform& platform, uint64_t milliseconds) { platform.headless_clock_ms += milliseconds; }

void set_window_title(Platform& platform, const std::string& title) {
    platform.title = title;
    if (has_window(platform)) set_sdl_window_title(*platform.sdl, title.c_str());
}

void sleep_milliseconds(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace veltrana
