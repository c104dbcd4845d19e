#pragma once
// The 48-button table: on-screen panel, keyboard map and the store of every setting.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/memory.h"

namespace veltrana {

enum class ButtonId : uint16_t {
    rotary = 1, motion_blur = 2, zoom_in = 3, zoom_out = 4, tex_mapping = 5, random_light = 6,
    draw_model = 7, bumps = 8, texture = 9, save_object = 10, run_stop = 11, culling = 12,
    do_displacement = 13, do_triangulation = 14, current_object = 15, random_shadow = 16,
    edit_mesh = 17, set_texture_area = 18, set_texture_colour = 19, displacement_factor = 20,
    bezier_surface = 21, approximation_tolerance = 22, bezier_edit = 23, area_whole_or_position = 24,
    speed = 25, remove_unused_vertices = 26, long_pipe = 27, long_pipe_segments = 28,
    long_pipe_kind = 29, long_pipe_quality = 30, next_merge_edit = 31, remove_redundant_vertices = 32,
    draw_normals = 33, normal_care = 34, remove_inside_faces = 35, mark_collided_edges = 36,
    search_chunks = 37, smooth_inside_edges = 38, clip_faces = 39, invert_chunk = 40,
    crop_front = 41, delete_chunk = 42, ray_shadows = 43, tessellate_inner = 44,
    mark_inner_vertices = 45, remove_inner_not_on_edges = 46, remove_cracks = 48, show_chunk = 50,
};

// Windows virtual-key codes, the panel's key language.
namespace vk {
inline constexpr uint16_t tab = 0x09, escape = 0x1B, space = 0x20, home = 0x24, up = 0x26;
inline constexpr uint16_t slash = 0xBF;  // the key of "/" and "?"
inline constexpr uint16_t add = 0x6B, subtract = 0x6D;
inline constexpr uint16_t f1 = 0x70;  // F1..F12 are 0x70..0x7B
inline constexpr uint16_t unsent_1e = 0x1E, unsent_ee = 0xEE, unsent_16 = 0x16;
constexpr uint16_t f(int n) { return static_cast<uint16_t>(f1 + n - 1); }
constexpr uint16_t letter(char c) { return static_cast<uint16_t>(c); }
}  // namespace vk

struct ControlButton {
    uint16_t pressed;
    uint16_t left, top, right, bottom;
    char label[11];
    uint8_t choice_count;
    uint8_t current;
    const char* choices;  // choice_count labels of 4 characters, 5 bytes apart, or nullptr
    uint16_t id;
    uint16_t key1, key2;
};

inline constexpr int panel_button_count = 48;
inline constexpr int panel_image_width = 400;
inline constexpr int panel_image_height = 450;
// The buttons stand in rows of 20 pixels from row 2 on; the panel scrolls by whole rows.
inline constexpr int panel_row_pitch = 20;
inline constexpr int panel_row_margin = 2;
inline constexpr int panel_row_count = 22;
inline constexpr int scroll_strip_width = 20;
inline constexpr uint32_t panel_green = 0x00FF00;
inline constexpr uint32_t panel_white = 0xFFFFFF;

struct ScrollDrag {
    bool active = false;
    int origin_y = 0;
    int position_y = 0;
    int accumulated = 0;
};

using ButtonTable = std::array<ControlButton, panel_button_count>;

struct ControlPanel {
    ButtonTable buttons;
    uint16_t last_command_id = 0;
    ScrollDrag scroll;
    int panel_scroll = 0;
    ZeroedPixels image;         // 400 x 450
    ZeroedPixels scroll_strip;  // 20 x 450, of which the panel's shown height is used
    uint64_t image_version = 0;          // advanced whenever the image or the strip is drawn on
    // What the window shows of the panel: the version and scroll it last presented.
    uint64_t presented_version = 0;
    int presented_scroll = -1;
};

ControlPanel make_control_panel();
// The records as a fresh panel holds them, in table order.
const ButtonTable& initial_button_table();

ControlButton& button(ControlPanel& panel, ButtonId id);
const ControlButton& button(const ControlPanel& panel, ButtonId id);
inline uint8_t choice(const ControlPanel& panel, ButtonId id) { return button(panel, id).current; }
inline void set_choice(ControlPanel& panel, ButtonId id, uint8_t value) { button(panel, id).current = value; }

// Steps a record: next choice with wrap-around, records its command id.
void step_button(ControlPanel& panel, ControlButton& record);
// First record in table order whose key1 or key2 is `key`; nullptr for none.
ControlButton* find_button_by_key(ControlPanel& panel, uint16_t key);
const ControlButton* find_button_by_key(const ControlPanel& panel, uint16_t key);
// First record whose rectangle holds the panel point; nullptr for none.
ControlButton* hit_button(ControlPanel& panel, int panel_x, int panel_y);
// The label without its trailing blanks, as scripts name buttons.
std::string trimmed_label(const ControlButton& record);
// The trimmed label of the button `id` names.
std::string button_label(const ControlPanel& panel, ButtonId id);

// The panel's row of a button, counted from 0 at the top.
inline int panel_row_of(const ControlButton& record) { return (record.top - panel_row_margin) / panel_row_pitch; }
// The scroll offset that shows the first of `shown_rows` rows at `first_row`, within the image.
int panel_scroll_for_row(int first_row, int shown_rows);

// Rows [top, bottom) of the scroll bar's thumb, for `shown_rows` rows from `first_row` on.
struct ScrollThumb {
    int top, bottom;
};
ScrollThumb scroll_thumb(int first_row, int shown_rows);

// Redraws the panel image and the scroll bar for `shown_rows` rows from `panel_scroll` on
// (presenting is the caller's).
void draw_control_panel_image(ControlPanel& panel, int shown_rows);
void draw_pressed_highlight(ControlPanel& panel, const ControlButton& record);

}  // namespace veltrana
