#pragma once
// Where each image of the window goes: the top band holds the mode name and the progress strip
// across the whole width; below it the view on the left and, on the right, the control panel
// with its scroll bar, the statistics panel and the placement pad, stacked without overlap.
#include "pipeline/screen_layout.h"

namespace veltrana {

struct ProgramState;

struct ClientRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool contains(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
    bool empty() const { return width <= 0 || height <= 0; }
};

bool overlap(const ClientRect& a, const ClientRect& b);

inline constexpr int top_band_height = 30;
// The platform's kept areas: the control panel with its scroll bar, and the statistics panel.
inline constexpr std::size_t panel_kept_area = 0, statistics_kept_area = 1;

struct SideLayout {
    ClientRect view, mode_name, progress_strip;
    ClientRect panel, scroll_bar;  // the panel's shown rows and the bar beside them
    ClientRect statistics, pad;    // empty when not shown
    int panel_rows = 0;            // whole button rows shown
};

// Where the column is too short for the panel, the statistics and the pad together, the pad
// takes the statistics' place while `pad_wanted` ("NextM edit" on), and is not shown otherwise.
SideLayout make_side_layout(const ScreenLayout& layout, bool pad_wanted);
SideLayout side_layout(const ProgramState& state);

}  // namespace veltrana
