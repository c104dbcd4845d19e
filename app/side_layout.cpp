/*
 * Works out the rectangle of each image from the screen layout and whether the placement pad is
 * wanted. The right column is stacked downwards: room for the read-outs is set aside first, the
 * panel gets whole rows from what is left, and the read-outs shown go below it.
 */
#include "app/side_layout.h"

#include <algorithm>

#include "app/control_panel.h"
#include "app/program_state.h"

namespace veltrana {

namespace {

constexpr int gap = 2;
// Fewer rows than this beside both read-outs, and the pad shares the statistics' place.
constexpr int fewest_rows_beside_both = 5;

// Gives at least one row, even for a negative height, so the panel is never empty.
int rows_fitting(int height) { return std::clamp((height - panel_row_margin) / panel_row_pitch, 1, panel_row_count); }

ClientRect below(const ClientRect& above, int width, int height) {
    return {above.x, above.y + above.height + gap, width, height};
}

}  // namespace

bool overlap(const ClientRect& a, const ClientRect& b) {
    if (a.empty() || b.empty()) return false;
    // Edges that only touch do not count: a rectangle ending at x = 10 and one starting there are
    // apart.
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

SideLayout make_side_layout(const ScreenLayout& layout, bool pad_wanted) {
    SideLayout side;
    side.view = {0, top_band_height, layout.view_width, layout.view_height};
    side.mode_name = {10, 10, 8 * mode_name_length, 16};
    side.progress_strip = {5, 5, progress_width, top_band_height - 5};
    int column = layout.client_height() - top_band_height;
    // Can be negative in a short column, which then fails the test below like any small count.
    int beside_both = (column - 2 * gap - statistics_height - pad_size - panel_row_margin) / panel_row_pitch;
    bool both = beside_both >= fewest_rows_beside_both;
    bool pad_shown = both || pad_wanted;
    int below_panel = (both ? statistics_height + pad_size : (pad_shown ? pad_size : statistics_height)) + gap;
    side.panel_rows = rows_fitting(column - below_panel);
    int panel_height = side.panel_rows * panel_row_pitch + panel_row_margin;
    side.panel = {layout.view_width, top_band_height, panel_image_width, panel_height};
    side.scroll_bar = {layout.screen_width - 30, top_band_height, scroll_strip_width, panel_height};
    ClientRect last = side.panel;
    // The pad hangs under the statistics when they are shown, otherwise directly under the panel.
    if (both || !pad_shown) last = side.statistics = below(last, statistics_width, statistics_height);
    if (pad_shown) side.pad = below(last, pad_size, pad_size);
    return side;
}

SideLayout side_layout(const ProgramState& state) {
    return make_side_layout(state.layout, choice(state.panel, ButtonId::next_merge_edit) == 0);
}

}  // namespace veltrana
