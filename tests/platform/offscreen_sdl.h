#pragma once
// Opens the SDL backend on SDL's off-screen video driver: a real window, renderer and
// event queue without a display server.
#include <cstdlib>
#include <string>

#include "platform/platform.h"

namespace veltrana::testing {

inline bool open_offscreen_window(Platform& platform, int width, int height, std::string& error) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // Software rendering only: the GL drivers leave allocations behind that the leak checker reports.
    setenv("SDL_RENDER_DRIVER", "software", 1);
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
    return open_platform(platform, BackendKind::sdl, width, height, "Veltrana SSE3", error);
}

}  // namespace veltrana::testing
