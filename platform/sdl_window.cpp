/*
 * Runs the SDL window: it opens it, turns SDL events into the program's messages and copies
 * changed client pixels to the screen. Presentations only widen one dirty rectangle, under a lock;
 * the flush converts that part of the client copy into the window's surface and shows it. Events
 * are taken one at a time, and those without a meaning here are passed over. SDL's functions come
 * from a table loaded on first use, so sdl_available must succeed before the other helpers call
 * through sdl(). Each successful init_video is a hold on the video subsystem, which the window
 * gives back when it is destroyed.
 */
#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <new>
#include <string>

#include "platform/platform.h"
#include "platform/sdl_backend.h"
#include "platform/sdl_calls.h"

namespace veltrana {

// Created only after init_video succeeded, because destroying it releases one hold on the video
// subsystem.
struct SdlWindow {
    SDL_Window* window = nullptr;
    SDL_Surface* surface = nullptr;  // the window's own pixels, owned by SDL
    std::mutex dirty_lock;  // presentations of disjoint row strips may come from several threads
    bool dirty = false;  // [dirty_x0, dirty_x1) x [dirty_y0, dirty_y1) changed since the last flush
    int dirty_x0 = 0, dirty_y0 = 0, dirty_x1 = 0, dirty_y1 = 0;
    bool destroy_reported = false;
    // One entry for each DialogKind value, so a new kind needs a longer array.
    std::string last_paths[3];  // indexed by DialogKind
};

namespace {

// SDL's calls where a window, the video subsystem or a box is up, which loaded them.
const SdlCalls& sdl() {
    const SdlCalls* calls = sdl_calls();
    assert(calls != nullptr);
    return *calls;
}

// False, with the reason, where SDL cannot be loaded.
bool sdl_available(std::string& error) {
    if (sdl_calls() != nullptr) return true;
    error = std::string("SDL: ") + sdl_load_error();
    return false;
}

constexpr uint16_t vk_tab = 0x09, vk_space = 0x20, vk_escape = 0x1B, vk_up = 0x26, vk_home = 0x24, vk_slash = 0xBF;
constexpr uint16_t vk_add = 0x6B, vk_subtract = 0x6D, vk_f1 = 0x70, vk_0 = 0x30, vk_a = 0x41;

struct KeyMapping {
    SDL_Keycode sdl_key;
    uint16_t virtual_key;
};

// Slash and question mark give the same code, so either keycode reaches the program as one key.
constexpr KeyMapping fixed_keys[] = {
    {SDLK_TAB, vk_tab}, {SDLK_SPACE, vk_space}, {SDLK_ESCAPE, vk_escape},
    {SDLK_UP, vk_up},   {SDLK_KP_PLUS, vk_add}, {SDLK_KP_MINUS, vk_subtract},
    {SDLK_HOME, vk_home}, {SDLK_SLASH, vk_slash}, {SDLK_QUESTION, vk_slash},
};

// The Windows virtual-key code of an SDL key, or 0 for keys the program does not use.
uint16_t virtual_key_of(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) return static_cast<uint16_t>(vk_a + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9) return static_cast<uint16_t>(vk_0 + (key - SDLK_0));
    // The keycodes in each of these ranges are consecutive, as are the virtual keys: F5 gives 0x70
    // + 4 = 0x74.
    if (key >= SDLK_F1 && key <= SDLK_F12) return static_cast<uint16_t>(vk_f1 + (key - SDLK_F1));
    for (const KeyMapping& mapping : fixed_keys)
        if (mapping.sdl_key == key) return mapping.virtual_key;
    return 0;
}

bool pointer_message(MessageKind kind, int x, int y, Message& message) {
    message = Message{kind, x, y, 0};
    return true;
}

bool button_message(const SDL_MouseButtonEvent& button, bool down, Message& message) {
    if (button.button == SDL_BUTTON_LEFT)
        return pointer_message(down ? MessageKind::left_down : MessageKind::left_up, button.x, button.y, message);
    if (button.button == SDL_BUTTON_RIGHT)
        return pointer_message(down ? MessageKind::right_down : MessageKind::right_up, button.x, button.y, message);
    // Other buttons give no message, and the event loop goes on to the next event.
    return false;
}

// Moves are coalesced as a window system does: a move directly followed by another is dropped.
void skip_to_latest_motion(SDL_MouseMotionEvent& motion) {
    SDL_Event next;
    // Looks at the very next event of any type. Asking for motion alone would reach past a click:
    // with B, click, C waiting behind move A, the result is B, and the click and C stay in order.
    while (sdl().SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
           next.type == SDL_MOUSEMOTION) {
        sdl().SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_MOUSEMOTION, SDL_MOUSEMOTION);
        motion = next.motion;
    }
}

bool destroy_message(SdlWindow& window, Message& message) {
    // Closing the last window makes SDL send both a close event and a quit event; the flag turns
    // the pair into one destroy message.
    if (window.destroy_reported) return false;
    window.destroy_reported = true;
    message = Message{MessageKind::destroy};
    return true;
}

bool window_event_message(SdlWindow& window, Platform& platform, const SDL_WindowEvent& event, Message& message) {
    switch (event.event) {
        case SDL_WINDOWEVENT_EXPOSED:
        // No message yet: the flag lets take_window_message hand out one paint after the waiting
        // input is used up.
        case SDL_WINDOWEVENT_SHOWN: platform.invalidated = true; return false;
        case SDL_WINDOWEVENT_CLOSE: return destroy_message(window, message);
        case SDL_WINDOWEVENT_LEAVE: message = Message{MessageKind::pointer_left}; return true;
        default: return false;
    }
}

bool key_message(const SDL_KeyboardEvent& key, Message& message) {
    // Tested before the key table, which would otherwise turn Ctrl+S into an ordinary key_down for
    // S. The path stays empty, which asks for a name.
    if (key.keysym.sym == SDLK_s && (key.keysym.mod & KMOD_CTRL) != 0) {
        message = Message{MessageKind::export_object};
        return true;
    }
    uint16_t virtual_key = virtual_key_of(key.keysym.sym);
    if (virtual_key == 0) return false;
    // A fresh Message has no modifiers set, so bits left from an earlier message cannot stay;
    // Shift and Ctrl together give 1 | 2 = 3.
    message = Message{MessageKind::key_down, 0, 0, virtual_key};
    if ((key.keysym.mod & KMOD_SHIFT) != 0) message.modifiers |= modifier_shift;
    if ((key.keysym.mod & KMOD_CTRL) != 0) message.modifiers |= modifier_ctrl;
    return true;
}

bool wheel_message(const SDL_MouseWheelEvent& wheel, Message& message) {
    // SDL reports a flipped wheel with its sign reversed, so y = -2 becomes 2 steps. A purely
    // horizontal scroll has y = 0 and gives no message.
    int steps = wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -wheel.y : wheel.y;
    if (steps == 0) return false;
    message = Message{MessageKind::wheel, wheel.mouseX, wheel.mouseY, 0};
    message.wheel_steps = steps;
    return true;
}

bool drop_message(SDL_DropEvent& drop, Message& message) {
    if (drop.file == nullptr) return false;
    message = Message{MessageKind::file_drop};
    message.path = drop.file;
    // SDL leaves the dropped name to the receiver to free, so it is released only after its text
    // was copied into the message.
    sdl().SDL_free(drop.file);
    drop.file = nullptr;
    return true;
}

// False means that the event is used up without a message, not that the queue is empty.
bool event_message(SdlWindow& window, Platform& platform, SDL_Event& event, Message& message) {
    switch (event.type) {
        case SDL_QUIT: return destroy_message(window, message);
        case SDL_WINDOWEVENT: return window_event_message(window, platform, event.window, message);
        case SDL_KEYDOWN: return key_message(event.key, message);
        case SDL_MOUSEBUTTONDOWN: return button_message(event.button, true, message);
        case SDL_MOUSEBUTTONUP: return button_message(event.button, false, message);
        case SDL_MOUSEWHEEL: return wheel_message(event.wheel, message);
        case SDL_DROPFILE: return drop_message(event.drop, message);
        case SDL_MOUSEMOTION:
            skip_to_latest_motion(event.motion);
            return pointer_message(MessageKind::mouse_move, event.motion.x, event.motion.y, message);
        default: return false;
    }
}

// SDL's stand-in drivers, which it picks when no display server is reachable.
bool shows_nothing(const char* video_driver) {
    return video_driver == nullptr || std::strcmp(video_driver, "offscreen") == 0 ||
           std::strcmp(video_driver, "dummy") == 0;
}

// Ctrl+C and SIGTERM are the program's own (platform/termination.h), not turned into quit events.
bool init_video() {
    // The hint has to be set before the subsystem starts, which is when SDL would install its
    // handlers.
    sdl().SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // SDL counts these calls, so each success needs one matching SDL_QuitSubSystem.
    return sdl().SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

bool fail_with_sdl_error(std::string& error) {
    // Read this directly after the failed call, since a later SDL call may replace the text.
    error = std::string("SDL: ") + sdl().SDL_GetError();
    return false;
}

// The frame is drawn in software: its pixels go straight into the window's surface, which the
// display server shows from shared memory, with no texture upload and no GL pass between.
// Where the video driver has no such surface of its own, SDL's texture-backed one serves.
SDL_Surface* window_surface(SDL_Window* window) {
    sdl().SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // SDL owns the surface and frees it with the window, so nothing here releases it. A null
    // result leads to the second attempt, and if that fails too the caller gets null.
    if (SDL_Surface* own = sdl().SDL_GetWindowSurface(window)) return own;
    sdl().SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "1");
    return sdl().SDL_GetWindowSurface(window);
}

}  // namespace

void destroy_sdl_window(SdlWindow* window) {
    if (window == nullptr) return;
    // The window may be null after a failed creation, but the hold on the video subsystem still
    // has to be given back. The window goes first, while its subsystem is still up.
    if (window->window != nullptr) sdl().SDL_DestroyWindow(window->window);
    sdl().SDL_QuitSubSystem(SDL_INIT_VIDEO);
    delete window;
}

// Without a display server to talk to, asking SDL only makes it print its own complaints.
bool display_server_named() {
    return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr ||
           std::getenv("SDL_VIDEODRIVER") != nullptr;
}

bool query_screen_size(int& width, int& height, std::string& error) {
    if (!display_server_named()) {
        error = "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
        return false;
    }
    if (!sdl_available(error)) return false;
    if (!init_video()) return fail_with_sdl_error(error);
    SDL_Rect bounds{};
    bool found = false;
    // These drivers start without an error, so the name is tested before their display bounds
    // could be taken for a real screen.
    if (shows_nothing(sdl().SDL_GetCurrentVideoDriver())) {
        error = std::string("no display (SDL's video driver \"") + sdl().SDL_GetCurrentVideoDriver() + "\" shows nothing)";
    } else if (sdl().SDL_GetNumVideoDisplays() > 0 && sdl().SDL_GetDisplayUsableBounds(0, &bounds) == 0) {
        found = true;
        width = bounds.w;
        height = bounds.h;
    } else {
        fail_with_sdl_error(error);
    }
    // Gives back only the hold taken above; an open window has its own and keeps the subsystem
    // running. Width and height are written on success only.
    sdl().SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return found;
}

bool open_sdl_window(Platform& platform, const char* title, std::string& error) {
    if (!sdl_available(error)) return false;
    if (!init_video()) return fail_with_sdl_error(error);
    // From here platform.sdl owns the window state, and resetting it on failure also releases the
    // video subsystem.
    platform.sdl.reset(new (std::nothrow) SdlWindow);
    if (platform.sdl == nullptr) {
        error = "not enough memory for the window";
        return false;
    }
    SdlWindow& window = *platform.sdl;
    // The window is not made resizable: SDL invalidates a window's surface when the size changes,
    // and the surface is fetched only once.
    window.window = sdl().SDL_CreateWindow(title, 0, 0, platform.client_width, platform.client_height, SDL_WINDOW_SHOWN);
    if (window.window != nullptr) window.surface = window_surface(window.window);
    // Covers both failures, since the surface also stays null when no window was created. The
    // error is read before the reset, whose SDL calls could replace it.
    if (window.surface == nullptr) {
        fail_with_sdl_error(error);
        platform.sdl.reset();
        return false;
    }
    // Keys are handled as key presses, and no text event is turned into a message.
    sdl().SDL_StopTextInput();
    mark_presented(window, 0, 0, platform.client_width, platform.client_height);
    return true;
}

void mark_presented(SdlWindow& window, int x0, int y0, int x1, int y1) {
    std::lock_guard<std::mutex> lock(window.dirty_lock);
    // The first mark after a flush replaces the old bounds, which would otherwise keep growing.
    if (!window.dirty) {
        window.dirty = true;
        window.dirty_x0 = x0, window.dirty_y0 = y0, window.dirty_x1 = x1, window.dirty_y1 = y1;
        return;
    }
    // Grows to the box around both rectangles: [0, 10) x [0, 10) and [90, 100) x [50, 60) become
    // [0, 100) x [0, 60). The pixels between are uploaded too, with their current values from the
    // client copy.
    window.dirty_x0 = std::min(window.dirty_x0, x0);
    window.dirty_y0 = std::min(window.dirty_y0, y0);
    window.dirty_x1 = std::max(window.dirty_x1, x1);
    window.dirty_y1 = std::max(window.dirty_y1, y1);
}

void flush_sdl_window(SdlWindow& window, const Platform& platform) {
    // The bounds are read without dirty_lock, so call this when the presenting threads are done.
    if (!window.dirty) return;
    window.dirty = false;
    const SDL_Rect rect{window.dirty_x0, window.dirty_y0, window.dirty_x1 - window.dirty_x0,
                        window.dirty_y1 - window.dirty_y0};
    SDL_Surface& surface = *window.surface;
    if (SDL_MUSTLOCK(&surface) && sdl().SDL_LockSurface(&surface) != 0) return;
    // The copy is counted in pixels and the surface in bytes. With a client 640 wide, x = 10 and y
    // = 2, the source starts at pixel 2 * 640 + 10 = 1290, and the target at two pitches plus ten
    // surface pixels.
    const uint32_t* first = platform.client.data() + rect.y * platform.client_width + rect.x;
    auto* target = static_cast<uint8_t*>(surface.pixels) + rect.y * surface.pitch +
                   rect.x * surface.format->BytesPerPixel;
    // Converts to whatever format the surface has. Both pitches span a full row, not the width of
    // the rectangle, so each step lands on the same column one row down.
    sdl().SDL_ConvertPixels(rect.w, rect.h, SDL_PIXELFORMAT_XRGB8888, first,
                      platform.client_width * static_cast<int>(sizeof(uint32_t)), surface.format->format, target,
                      surface.pitch);
    if (SDL_MUSTLOCK(&surface)) sdl().SDL_UnlockSurface(&surface);
    sdl().SDL_UpdateWindowSurfaceRects(window.window, &rect, 1);
}

bool take_sdl_event(SdlWindow& window, Platform& platform, Message& message) {
    SDL_Event event;
    // Passes over events that give no message, so false is returned only when the queue has run
    // empty.
    while (sdl().SDL_PollEvent(&event) == 1)
        if (event_message(window, platform, event, message)) return true;
    return false;
}

void pump_sdl_events() { sdl().SDL_PumpEvents(); }

SDL_Window* sdl_window_handle(SdlWindow& window) { return window.window; }

// A modal box disables its owner: input that reached the window meanwhile is dropped,
// so no click or key made while the box was open runs a command afterwards.
void drop_input_events() {
    // Asks only for calls that are already loaded, so dropping input does not itself load SDL.
    const SdlCalls* calls = sdl_calls_if_loaded();
    if (calls == nullptr || calls->SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
    calls->SDL_PumpEvents();
    // Input still held by the window system was pumped in first, so it goes too. The range covers
    // key, text and mouse events; window and quit events lie below it and stay, so an expose or a
    // close during the box still takes effect.
    calls->SDL_FlushEvents(SDL_KEYDOWN, SDL_MOUSEWHEEL);
}

void set_sdl_window_title(SdlWindow& window, const char* title) { sdl().SDL_SetWindowTitle(window.window, title); }

bool show_sdl_message_box(SdlWindow* window, const char* text, BoxIcon icon) {
    // A box may be the first use of SDL, before any window exists, so the library is tried here
    // and a failure sends the caller to its text fallback.
    if (sdl_calls() == nullptr) return false;
    const Uint32 flags = icon == BoxIcon::error ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
    bool shown = sdl().SDL_ShowSimpleMessageBox(flags, "", text, window != nullptr ? window->window : nullptr) == 0;
    drop_input_events();
    return shown;
}

// The reference points into the window state, so it is valid only while the window lives, and a
// caller stores a new choice through it.
std::string& last_dialog_path(SdlWindow& window, DialogKind kind) {
    const auto index = static_cast<size_t>(kind);
    assert(index < std::size(window.last_paths));
    return window.last_paths[index];
}

}  // namespace veltrana
