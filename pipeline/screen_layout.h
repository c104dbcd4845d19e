#pragma once
// Screen layout derived once at start-up from the screen size.
#include <cstdint>

namespace veltrana {

struct ScreenLayout {
    int screen_width = 0;   // rounded down to even
    int screen_height = 0;  // rounded down to even
    int view_width = 0;     // (screen_width - 430) rounded down to a multiple of 4
    int view_height = 0;    // screen_height - 100
    int32_t view_centre[4] = {0, 0, 0, 0};
    int client_width() const { return screen_width; }
    int client_height() const { return screen_height + 30; }
};

// Smallest screen for which every panel fits the client area.
inline constexpr int minimum_screen_width = 640;
inline constexpr int minimum_screen_height = 480;

ScreenLayout make_screen_layout(int screen_width, int screen_height);

}  // namespace veltrana
