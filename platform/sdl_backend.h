#pragma once
// The SDL backend's own operations, called by the backend-independent platform code.
#include <string>

#include "platform/platform.h"

struct SDL_Window;

namespace veltrana {

// Creates the window, its renderer and the streaming texture of the client size.
bool open_sdl_window(Platform& platform, const char* title, std::string& error);

// Records that the client rectangle [x0, x1) x [y0, y1) changed since the last flush.
void mark_presented(SdlWindow& window, int x0, int y0, int x1, int y1);

// Uploads the changed part of the client copy and shows the whole picture.
void flush_sdl_window(SdlWindow& window, const Platform& platform);

// Takes the next pending SDL event that maps to a message; false when none is waiting.
bool take_sdl_event(SdlWindow& window, Platform& platform, Message& message);

// Drops the input that reached the window while a modal box or chooser was open.
void drop_input_events();
// Reads the window system's events into the queue, answering its liveness pings.
void pump_sdl_events();

// The SDL window itself, for the backend's tests.
SDL_Window* sdl_window_handle(SdlWindow& window);
void set_sdl_window_title(SdlWindow& window, const char* title);

// False when no box could be shown (no display).
bool show_sdl_message_box(SdlWindow* window, const char* text, BoxIcon icon);

// The path last chosen in the file dialog of this kind; empty before the first choice.
std::string& last_dialog_path(SdlWindow& window, DialogKind kind);

}  // namespace veltrana
