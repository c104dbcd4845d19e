#pragma once
// Help where a person looks for it: a tooltip for the panel button the pointer rests on, and
// the help overlay of keys, mouse actions and replay verbs (F10 or ?). Both are drawn over the
// client area after the view is presented; the view's own pixels never hold them.
#include <cstdint>
#include <vector>

#include "app/side_layout.h"

namespace veltrana {

struct ProgramState;

inline constexpr uint64_t hover_delay_milliseconds = 500;

struct HoverState {
    int button_index = -1;  // the panel record under the pointer, -1 none
    uint64_t since = 0;     // when the pointer came to it or last clicked, by clock_milliseconds
    bool shown = false;
    int pointer_y = 0;      // the tooltip's level
};

struct HelpOverlays {
    HoverState hover;
    bool help_open = false;
    std::vector<uint32_t> tooltip;
    ClientRect tooltip_place;
    std::vector<uint32_t> help;  // the client's size
};

// The pointer is at this client point (after a move, or a wheel that scrolled the panel).
void track_hover(ProgramState& state, int x, int y);
// A click or a key: the tooltip goes, and comes back with the new choice after the delay.
void restart_hover(ProgramState& state);

void open_help(ProgramState& state);
// Closes the overlay and draws the window again without it.
void close_help(ProgramState& state);

// Once per pass, after the view and the panels: the help overlay, or the tooltip when due.
void present_help_overlays(ProgramState& state);

}  // namespace veltrana
