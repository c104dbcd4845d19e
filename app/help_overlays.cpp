/*
 * Builds and presents two overlays: a tooltip for the button under the pointer and a help page
 * over the whole client area. track_hover notes which button the pointer is on and since when, and
 * present_help_overlays shows the tooltip once that has lasted long enough. The help page is built
 * on opening and takes precedence over the tooltip until it is closed. Both are drawn into their
 * own images, kept in the program state, and then copied to the window.
 */
#include "app/help_overlays.h"

#include <algorithm>
#include <string>

#include "app/button_help.h"
#include "app/glyph_text.h"
#include "app/panel_input.h"
#include "app/program_state.h"
#include "app/read_outs.h"

namespace veltrana {

namespace {

constexpr uint32_t overlay_background = 0x202020;
constexpr int glyph_width = 8, glyph_height = 16, margin = 4;

// Words moved to a new line where a line would pass `columns` characters; a longer word is cut.
std::vector<std::string> wrapped(const std::vector<std::string>& lines, std::size_t columns) {
    std::vector<std::string> out;
    for (const std::string& line : lines) {
        std::string rest = line;
        while (rest.size() > columns) {
            // The search may find a blank at position columns itself, as the text before it still
            // fits. With 10 columns, "hello wonderful day" gives "hello", "wonderful" and "day". A
            // blank at position 0 counts as none, since cutting there would give an empty line.
            std::size_t cut = rest.rfind(' ', columns);
            if (cut == std::string::npos || cut == 0) cut = columns;
            out.push_back(rest.substr(0, cut));
            // The blank at the cut is dropped, but a word cut in the middle loses no character.
            // columns must be at least 1 for the rest to get shorter.
            rest = rest.substr(rest[cut] == ' ' ? cut + 1 : cut);
        }
        out.push_back(rest);
    }
    return out;
}

void draw_outline(std::vector<uint32_t>& image, int width, int height) {
    std::fill_n(image.begin(), width, panel_green);
    std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(height - 1) * width, width, panel_green);
    for (int y = 0; y < height; ++y) image[y * width] = image[y * width + width - 1] = panel_green;
}

std::size_t longest(const std::vector<std::string>& lines) {
    std::size_t length = 0;
    for (const std::string& line : lines) length = std::max(length, line.size());
    return length;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : " | ") + line;
    return text;
}

// The lines in an outlined box that holds them, as many as `most_height` leaves room for.
void draw_text_box(std::vector<uint32_t>& image, const std::vector<std::string>& lines, int most_height,
                   ClientRect& place) {
    // Twenty characters in three lines give a box of 20 * 8 + 8 = 168 by 3 * 16 + 8 = 56 pixels.
    // Only the size is set here; the caller sets x and y, which may depend on it.
    place.width = static_cast<int>(longest(lines)) * glyph_width + 2 * margin;
    place.height = std::min(static_cast<int>(lines.size()) * glyph_height + 2 * margin, most_height);
    image.assign(static_cast<std::size_t>(place.width) * place.height, overlay_background);
    draw_outline(image, place.width, place.height);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        int y = margin + static_cast<int>(i) * glyph_height;
        // draw_text does not clip, so a line that would pass the bottom is left out whole, along
        // with those after it.
        if (y + glyph_height > place.height) break;
        draw_text(margin, y, image.data(), place.width, lines[i].c_str());
    }
}

// The tooltip against the panel's left edge, level with the pointer, inside the view's rows.
void build_tooltip(ProgramState& state, const ControlButton& record, int pointer_y) {
    HelpOverlays& overlays = state.overlays;
    SideLayout side = side_layout(state);
    std::vector<std::string> lines = tooltip_lines(state.panel, record);
    // At most 320 / 8 = 40 characters a line, fewer in a narrow view: a width of 200 leaves 192 /
    // 8 = 24.
    auto columns = static_cast<std::size_t>(std::min(side.view.width - 2 * margin, 320) / glyph_width);
    ClientRect& place = overlays.tooltip_place;
    draw_text_box(overlays.tooltip, wrapped(lines, columns), side.view.height, place);
    place.x = side.view.x + side.view.width - place.width;
    // Centred on the pointer, then pushed back inside the view. The box was capped at the view's
    // height, so the upper bound cannot fall below the lower one.
    place.y = std::clamp(pointer_y - place.height / 2, side.view.y, side.view.y + side.view.height - place.height);
    report_tooltip(state.platform, joined(lines));
}

// The lines flow down as many columns as the client's width holds.
void build_help(ProgramState& state) {
    const Platform& platform = state.platform;
    std::vector<uint32_t>& image = state.overlays.help;
    image.assign(static_cast<std::size_t>(platform.client_width) * platform.client_height, overlay_background);
    draw_outline(image, platform.client_width, platform.client_height);
    const std::vector<std::string>& lines = help_lines();
    int column_width = static_cast<int>(longest(lines) + 1) * glyph_width;
    int rows = std::max((platform.client_height - 4 * margin) / glyph_height, 1);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        int x = 2 * margin + static_cast<int>(i / rows) * column_width;
        int y = 2 * margin + static_cast<int>(i % rows) * glyph_height;
        // Skips rather than stops, since a shorter line further on in the same column may still
        // fit.
        if (x + static_cast<int>(lines[i].size()) * glyph_width > platform.client_width - margin) continue;
        draw_text(x, y, image.data(), platform.client_width, lines[i].c_str());
    }
}

}  // namespace

void track_hover(ProgramState& state, int x, int y) {
    HoverState& hover = state.overlays.hover;
    const ControlButton* record = button_at(state, x, y);
    // The index comes from the record's position in the button array, with -1 for no button.
    int index = record == nullptr ? -1 : static_cast<int>(record - state.panel.buttons.data());
    // The delay restarts only when the button changes; moving within one button updates just
    // pointer_y. An already built tooltip stays where it is.
    if (index != hover.button_index) hover = {index, clock_milliseconds(state.platform), false};
    hover.pointer_y = y;
}

// Keeps the button but starts its delay anew, and the tooltip is rebuilt when it next appears.
void restart_hover(ProgramState& state) {
    HoverState& hover = state.overlays.hover;
    hover.since = clock_milliseconds(state.platform);
    hover.shown = false;
}

void open_help(ProgramState& state) {
    build_help(state);
    state.overlays.help_open = true;
}

// The flag drops first, then the client area is cleared before the view and side column are
// presented again over it. Restarting the hover keeps a tooltip from appearing at once, as time
// went on while help was open.
void close_help(ProgramState& state) {
    state.overlays.help_open = false;
    state.overlays.help.clear();
    clear_client_area(state.platform, 0, 0, state.platform.client_width, state.platform.client_height);
    present_view(state);
    present_side_column(state);
    restart_hover(state);
}

void present_help_overlays(ProgramState& state) {
    HelpOverlays& overlays = state.overlays;
    Platform& platform = state.platform;
    if (overlays.help_open) {
        present_image(platform, overlays.help.data(), platform.client_width, platform.client_height,
                      platform.client_width, 0, 0);
        return;
    }
    HoverState& hover = overlays.hover;
    if (hover.button_index < 0 || clock_milliseconds(platform) - hover.since < hover_delay_milliseconds) return;
    // Built once per showing, then presented again on each call from the stored image.
    if (!hover.shown) build_tooltip(state, state.panel.buttons[hover.button_index], hover.pointer_y);
    hover.shown = true;
    const ClientRect& place = overlays.tooltip_place;
    present_image(platform, overlays.tooltip.data(), place.width, place.height, place.width, place.x, place.y);
}

}  // namespace veltrana
