/*
 * Turns mouse, wheel and key input into scrolling the control panel and stepping its buttons, and
 * copies the panel's image to the window. The shared state is the scroll offset in pixels, kept on
 * whole rows: input changes it, while drawing, presenting and hit tests read it. A press either
 * marks a button or starts a drag of the panel, and the release then steps the marked button or
 * ends the drag. Drawing ends in presenting, which skips the copy when the window still shows the
 * same picture.
 */
#include "app/panel_input.h"

#include <algorithm>

#include "app/program_state.h"
#include "app/side_layout.h"

namespace veltrana {

namespace {

// Asks for the row just past the last one and relies on panel_scroll_for_row to limit that to the
// last full page.
int max_scroll(int shown_rows) { return panel_scroll_for_row(panel_row_count, shown_rows); }

// The offset nearest to `pixels` that starts at a whole row, so no row is cut in half.
int whole_row_scroll(int pixels, int shown_rows) {
    // Half a row is added before the division, so the offset rounds to the nearer row: with a
    // pitch of 20, 29 pixels give row 1 and 30 give row 2.
    return panel_scroll_for_row((pixels + panel_row_pitch / 2) / panel_row_pitch, shown_rows);
}

// Positive: towards the top.
void scroll_rows(ProgramState& state, int rows) {
    ControlPanel& panel = state.panel;
    int shown_rows = side_layout(state).panel_rows;
    // Offsets grow downwards, hence the subtraction: from row 5, two notches towards the top ask
    // for row 3.
    panel.panel_scroll = panel_scroll_for_row(panel.panel_scroll / panel_row_pitch - rows, shown_rows);
    // During a drag, accumulated is the offset the drag counts from, so it must stay as it is
    // until the release.
    if (!panel.scroll.active) panel.scroll.accumulated = panel.panel_scroll;
}

void update_panel_scroll(ControlPanel& panel, int shown_rows) {
    const ScrollDrag& drag = panel.scroll;
    // With 40 accumulated, a press at y 100 and the pointer now at 130, the offset is 70 before
    // rounding to a row.
    int pixels = drag.accumulated + (drag.active ? drag.position_y - drag.origin_y : 0);
    panel.panel_scroll = whole_row_scroll(pixels, shown_rows);
}

// A press on the scroll bar above or below its thumb scrolls the panel a page that way.
void scroll_bar_press(ProgramState& state, int y) {
    SideLayout side = side_layout(state);
    ScrollThumb thumb = scroll_thumb(state.panel.panel_scroll / panel_row_pitch, side.panel_rows);
    int bar_y = y - side.scroll_bar.y;
    // The thumb's bottom is exclusive: for a thumb from 10 to 30, 9 pages up, 30 pages down, and
    // 10 to 29 leave the scroll alone.
    if (bar_y < thumb.top) scroll_rows(state, side.panel_rows);
    else if (bar_y >= thumb.bottom) scroll_rows(state, -side.panel_rows);
    draw_control_panel(state);
}

}  // namespace

// The panel and its scroll bar sit side by side: the window keeps both while nothing else covers them.
void present_control_panel(ProgramState& state) {
    ControlPanel& panel = state.panel;
    SideLayout side = side_layout(state);
    // The offset picks the first image line to copy below, so it is limited again here in case
    // fewer or more rows fit than when it was set.
    panel.panel_scroll = std::clamp(panel.panel_scroll, 0, max_scroll(side.panel_rows));
    int width = std::max(side.panel.x + side.panel.width, side.scroll_bar.x + side.scroll_bar.width) - side.panel.x;
    int height = std::max(side.panel.y + side.panel.height, side.scroll_bar.y + side.scroll_bar.height) - side.panel.y;
    bool unchanged = panel.presented_version == panel.image_version && panel.presented_scroll == panel.panel_scroll;
    // The copy is skipped only if image, scroll and window area are all unchanged; a scroll alone
    // does not raise the image version, so it is compared separately.
    if (unchanged && client_area_kept(state.platform, panel_kept_area, side.panel.x, side.panel.y, width, height)) return;
    present_image(state.platform, panel.scroll_strip.data(), scroll_strip_width, side.scroll_bar.height,
                  scroll_strip_width, side.scroll_bar.x, side.scroll_bar.y);
    // The image holds the rows above the shown ones too; starting panel_scroll lines into it does
    // the scrolling without moving pixels.
    present_image(state.platform, panel.image.data() + panel.panel_scroll * panel_image_width, panel_image_width,
                  side.panel.height, panel_image_width, side.panel.x, side.panel.y);
    keep_client_area(state.platform, panel_kept_area, side.panel.x, side.panel.y, width, height);
    panel.presented_version = panel.image_version;
    panel.presented_scroll = panel.panel_scroll;
}

void draw_control_panel(ProgramState& state) {
    int rows = side_layout(state).panel_rows;
    state.panel.panel_scroll = std::clamp(state.panel.panel_scroll, 0, max_scroll(rows));
    draw_control_panel_image(state.panel, rows);
    present_control_panel(state);
}

ControlButton* button_at(ProgramState& state, int x, int y) {
    ClientRect shown = side_layout(state).panel;
    if (!shown.contains(x, y)) return nullptr;
    return hit_button(state.panel, x - shown.x, y - shown.y + state.panel.panel_scroll);
}

bool button_centre(const ProgramState& state, const ControlButton& record, int& x, int& y) {
    SideLayout side = side_layout(state);
    int first_row = state.panel.panel_scroll / panel_row_pitch;
    int row = panel_row_of(record);
    if (row < first_row || row >= first_row + side.panel_rows) return false;
    x = side.panel.x + (record.left + record.right) / 2;
    // The reverse of the conversion in button_at, so a click at this point finds the same button.
    y = side.panel.y + (record.top + record.bottom) / 2 - state.panel.panel_scroll;
    return true;
}

int notches_to_show(const ProgramState& state, const ControlButton& record) {
    int rows = side_layout(state).panel_rows;
    int first_row = state.panel.panel_scroll / panel_row_pitch;
    int row = panel_row_of(record);
    if (row < first_row) return first_row - row;
    // With rows 3 to 7 shown, row 1 gives 2 notches up, and row 9 gives 3 + 5 - 1 - 9 = -2, which
    // makes it the last row shown.
    if (row >= first_row + rows) return first_row + rows - 1 - row;
    return 0;
}

void step_button_by_key(ProgramState& state, uint16_t key) {
    ControlButton* record = find_button_by_key(state.panel, key);
    if (record == nullptr) return;
    step_button(state.panel, *record);
    draw_control_panel(state);
}

void panel_press(ProgramState& state, int x, int y) {
    SideLayout side = side_layout(state);
    if (side.scroll_bar.contains(x, y)) scroll_bar_press(state, y);
    if (!side.panel.contains(x, y)) return;
    if (ControlButton* record = button_at(state, x, y)) {
        draw_pressed_highlight(state.panel, *record);
        // Only a mark: the button steps in panel_release, and only if the pointer is still over
        // it.
        record->pressed = 1;
        present_control_panel(state);
        return;
    }
    ScrollDrag& drag = state.panel.scroll;
    // A second press during a drag must not move the drag's origin.
    if (drag.active) return;
    drag = {true, y, y, state.panel.panel_scroll};
    draw_control_panel(state);
}

void panel_scroll_move(ProgramState& state, int y) {
    ScrollDrag& drag = state.panel.scroll;
    if (!drag.active) return;
    int rows = side_layout(state).panel_rows;
    int candidate = drag.accumulated + (y - drag.origin_y);
    // A move that would pass either end is ignored whole, so position_y keeps the last accepted
    // pointer position.
    if (candidate < 0 || candidate > max_scroll(rows)) return;
    drag.position_y = y;
    update_panel_scroll(state.panel, rows);
    draw_control_panel(state);
}

void panel_release(ProgramState& state, int x, int y) {
    ControlPanel& panel = state.panel;
    if (panel.scroll.active) {
        // Must come before active is cleared, as the pointer's travel counts only during a drag.
        // The release point itself is not used.
        update_panel_scroll(panel, side_layout(state).panel_rows);
        panel.scroll.active = false;
        panel.scroll.accumulated = panel.panel_scroll;
    }
    ControlButton* record = button_at(state, x, y);
    if (record != nullptr && record->pressed == 1) step_button(panel, *record);
    // A press that ended elsewhere is forgotten, so no later release steps that button.
    for (ControlButton& any : panel.buttons) any.pressed = 0;
    draw_control_panel(state);
}

bool panel_wheel(ProgramState& state, int x, int y, int notches) {
    SideLayout side = side_layout(state);
    if (!side.panel.contains(x, y) && !side.scroll_bar.contains(x, y)) return false;
    scroll_rows(state, notches);
    draw_control_panel(state);
    return true;
}

void scroll_panel_to_show(ProgramState& state, const ControlButton& record) {
    scroll_rows(state, notches_to_show(state, record));
}

}  // namespace veltrana
