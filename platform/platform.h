#pragma once
// The window-system services the program relies on, behind one plain interface with
// two backends: an SDL2 window, and a headless one that keeps the client area in
// memory for scripted replay. Both keep an in-memory copy of the client area, into
// which every presentation is a 1:1 copy.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace veltrana {

enum class BackendKind : uint8_t { sdl, headless };

enum class MessageKind : uint8_t {
    paint, left_down, left_up, right_down, right_up, mouse_move, pointer_left, key_down, wheel, file_drop, export_object,
    destroy, quit
};

// Bits of Message::modifiers: the modifier keys held with a key press.
inline constexpr uint8_t modifier_shift = 1, modifier_ctrl = 2;

struct Message {
    MessageKind kind = MessageKind::paint;
    int x = 0, y = 0;   // client coordinates for pointer messages
    uint16_t key = 0;   // Windows virtual-key code for key_down
    int wheel_steps = 0;  // wheel: notches, positive away from the user
    std::string path = {};  // file_drop: the dropped file; export_object: the name, "" to ask for one
    uint8_t modifiers = 0;  // key_down: modifier_shift, modifier_ctrl
};

enum class DialogKind : uint8_t { object, raw_texture, export_object };  // the last one saves
enum class BoxIcon : uint8_t { error, none };

struct SdlWindow;  // the SDL backend's own state
void destroy_sdl_window(SdlWindow* window);
struct SdlWindowRelease {
    void operator()(SdlWindow* window) const { destroy_sdl_window(window); }
};

// A rectangle of the client whose owner presents it again only when something else was
// presented over it since (or the client was made anew): `intact` says it was not.
struct KeptArea {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool intact = false;
};
inline constexpr std::size_t kept_area_count = 2;

struct Platform {
    BackendKind backend = BackendKind::headless;
    int client_width = 0;
    int client_height = 0;
    std::vector<uint32_t> client;  // BGRX copy of the client area as presented so far
    bool invalidated = false;      // a paint message is owed
    bool quit_posted = false;
    int exit_code = 0;
    std::deque<std::string> dialog_answers;  // headless: queued answers, "" = cancel
    std::string title;             // the window's title as last set
    uint32_t boxes_shown = 0;      // message boxes so far, so that a command knows it failed
    uint64_t headless_clock_ms = 0;  // headless: the replay's clock, advanced by each pass
    bool keep_messages = false;  // headless: boxes kept in `messages`, status and report lines not printed
    std::vector<std::string> messages;
    std::array<KeptArea, kept_area_count> kept;
    std::unique_ptr<SdlWindow, SdlWindowRelease> sdl;
};

// The usable area of the primary display; false when there is no display.
bool query_screen_size(int& width, int& height, std::string& error);

// Opens the window (SDL) or the in-memory client area (headless).
bool open_platform(Platform& platform, BackendKind backend, int client_width, int client_height,
                   const char* title, std::string& error);

// Copies a top-down BGRX image (stride in pixels) 1:1 to the client position; clipped to the client.
// Several threads may present disjoint parts of the client at once.
void present_image(Platform& platform, const uint32_t* pixels, int width, int height, int stride, int x, int y);
// The client copy's pixel (x, y), for a caller that writes the rectangle straight into it
// (rows of client_width pixels), or null when the rectangle is not wholly inside the client.
uint32_t* client_pixels(Platform& platform, int x, int y, int width, int height);
// The rectangle written through client_pixels is to be shown as a presented image would be.
void mark_client_written(Platform& platform, int x, int y, int width, int height);
// From now on kept area `area` notes whatever else is presented over this rectangle.
void keep_client_area(Platform& platform, std::size_t area, int x, int y, int width, int height);
// Whether kept area `area` is this rectangle and nothing else was presented over it since.
bool client_area_kept(const Platform& platform, std::size_t area, int x, int y, int width, int height);
// Shows what was presented since the last flush (SDL); nothing to do headless.
void flush_presentation(Platform& platform);
// During a long command: lets the window system see that the window still answers. Input
// stays queued for the main loop; nothing is dispatched.
void keep_window_answering(Platform& platform);

// SDL: takes the next waiting window message without blocking. Headless messages
// come from the script replay instead, so this only reports owed paints there.
bool take_window_message(Platform& platform, Message& message);

void post_quit(Platform& platform, int exit_code);
void invalidate_window(Platform& platform);

// A modal box with a fixed text and no caption. Headless: each line of the text as
// "message: LINE" on standard error, or the text kept in `messages`.
void show_message_box(Platform& platform, const char* text, BoxIcon icon);

// A path chosen by the user, or nothing for cancel. Headless: the next queued answer. The
// export chooser asks for a name to save under (a new one, or an existing file it confirms).
std::optional<std::string> open_file_dialog(Platform& platform, DialogKind kind);

void sleep_milliseconds(int milliseconds);

// Paints a rectangle of the client area black (clipped to the client), with no memory to take.
void clear_client_area(Platform& platform, int x, int y, int width, int height);

// Milliseconds of a steady clock (SDL); headless, the replay's own clock, which only
// advance_headless_clock moves, so that what a pass shows never depends on the machine.
uint64_t clock_milliseconds(const Platform& platform);
void advance_headless_clock(Platform& platform, uint64_t milliseconds);

void set_window_title(Platform& platform, const std::string& title);

// What a command did, for the replay's reader: "report: TEXT" on standard error when
// headless; the window shows it in the progress strip instead.
void print_report(const Platform& platform, const std::string& text);

// A line of what a command did for the replay's reader: "status: TEXT" on standard error
// when headless; the window shows it in the progress strip instead.
void report_status(const Platform& platform, const std::string& text);
// A tooltip that shows: "tooltip: TEXT" on standard error when headless.
void report_tooltip(const Platform& platform, const std::string& text);

}  // namespace veltrana
