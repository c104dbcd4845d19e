/*
 * Holds the starting record of each panel button and the functions that look records up, step them
 * and draw them. A click or key is first turned into a record by hit_button or find_button_by_key;
 * step_button then moves that record to its next choice and leaves its id in last_command_id.
 * Settings live in the records themselves, so a reader asks for the button by id and takes its
 * current choice. Drawing goes into two pixel buffers, one for the buttons and one for the scroll
 * bar, and reads the same records, so a changed choice shows only after the next redraw.
 */
#include "app/control_panel.h"

#include <algorithm>
#include <cassert>
#include <utility>

#include "app/glyph_text.h"
#include "pipeline/primitives.h"
#include "pipeline/view_buffers.h"

namespace veltrana {

namespace {

// The position of a label is the value stored in current, so on_off means on at 0, while off_on
// means on at 1. Code that reads a setting has to know which of the two its button uses. Each
// label is padded to four characters to keep the spacing even.
constexpr const char* on_off = "on  \0off ";
constexpr const char* off_on = "off \0on  ";
constexpr const char* rotary_choices = "y   \0x   \0z   \0cust";
constexpr const char* mapping_choices = "p.xy\0p.xz\0p.yz\0sph.";
constexpr const char* bumps_choices = "rand\0tex ";
constexpr const char* texture_choices = "str.\0xor \0none";
constexpr const char* stop_run = "stop\0run ";
constexpr const char* object_choices = "file\0hrt \0tetr";
constexpr const char* edit_choices = "off \0vert\0face\0edge";
constexpr const char* colour_choices = "whit\0blck";
// The literal is split after every \0 because a digit straight after it would be read as part of
// the same octal escape: "\02" is one character, not a terminator followed by 2.
constexpr const char* one_to_seven = "1   \0" "2   \0" "3   \0" "4   \0" "5   \0" "6   \0" "7   ";
constexpr const char* bezier_choices = "off \0pot \0cup \0spoo";
constexpr const char* area_choices = "whol\0posi";
constexpr const char* speed_choices = "idle\0full";
constexpr const char* pipe_choices = "off \0edit\0calc";
constexpr const char* segment_choices = " 2  \0 4  \0 8  \0 11 ";
constexpr const char* pipe_kind_choices = "Bezr\0Bspl";
constexpr const char* normal_choices = "off \0tri.\0vert";
constexpr const char* delete_choices = "off \0del.\0calc";

// Taking the label as an array of 11 makes the compiler reject one that is not exactly ten
// characters plus its terminator, hence the padding with blanks.
constexpr ControlButton record(uint16_t id, const char (&label)[11], uint16_t left, uint16_t top, uint16_t right,
                               uint16_t bottom, uint8_t count, uint8_t current, const char* choices, uint16_t key1,
                               uint16_t key2 = 0) {
    // Value initialization zeroes the fields that are not set below, such as pressed, and is
    // needed for use in a constant expression.
    ControlButton b{};
    b.left = left;
    b.top = top;
    b.right = right;
    b.bottom = bottom;
    for (int i = 0; i < 11; ++i) b.label[i] = label[i];
    b.choice_count = count;
    b.current = current;
    b.choices = choices;
    b.id = id;
    b.key1 = key1;
    b.key2 = key2;
    return b;
}

using vk::f;
using vk::letter;

constexpr std::array<ControlButton, panel_button_count> initial_table = {{
    record(1, "rotary    ", 2, 2, 85, 20, 4, 0, rotary_choices, f(12)),
    record(2, "mot. blur ", 2, 22, 85, 40, 2, 1, on_off, f(1)),
    record(3, "zoom in   ", 2, 42, 85, 60, 2, 0, nullptr, f(3), vk::add),
    record(4, "zoom out  ", 2, 62, 85, 80, 2, 0, nullptr, f(4), vk::subtract),
    record(5, "tex. mapp.", 2, 82, 85, 100, 4, 0, mapping_choices, f(5)),
    record(6, "ran. light", 2, 102, 85, 120, 2, 0, nullptr, vk::tab),
    record(7, "dr. model ", 2, 122, 85, 140, 22, 18, nullptr, vk::space),
    record(8, "bumps     ", 2, 142, 85, 160, 2, 0, bumps_choices, f(6)),
    record(9, "texture   ", 2, 162, 85, 180, 3, 0, texture_choices, f(7)),
    record(10, "save obj. ", 2, 182, 85, 200, 2, 0, nullptr, f(8)),
    record(11, "run / stop", 2, 202, 85, 220, 2, 1, stop_run, f(11)),
    record(12, "culling   ", 2, 222, 85, 240, 2, 1, on_off, f(9)),
    record(13, "do displ. ", 130, 2, 212, 20, 2, 0, nullptr, letter('D')),
    record(14, "do triang.", 130, 22, 212, 40, 2, 0, nullptr, letter('T')),
    record(15, "cur object", 130, 42, 212, 60, 3, 0, object_choices, f(2)),
    record(16, "rand. shd.", 130, 62, 212, 80, 255, 0, nullptr, letter('U')),
    record(17, "edit mesh.", 130, 82, 212, 100, 4, 0, edit_choices, letter('V')),
    record(18, "set t.area", 130, 102, 212, 120, 2, 1, on_off, letter('W')),
    record(19, "set t. col", 130, 122, 212, 140, 2, 0, colour_choices, letter('C')),
    record(20, "dsp factor", 130, 142, 212, 160, 4, 0, one_to_seven, letter('F')),
    record(21, "bezier sr.", 130, 162, 212, 180, 4, 0, bezier_choices, letter('B')),
    record(22, "set ap tol", 130, 182, 212, 200, 7, 1, one_to_seven, letter('A')),
    record(23, "b.der.edit", 130, 202, 212, 220, 2, 1, on_off, letter('E')),
    record(24, "t&d wh|pos", 130, 222, 212, 240, 2, 0, area_choices, letter('F')),
    record(25, "speed     ", 258, 2, 340, 20, 2, 0, speed_choices, letter('S')),
    record(26, "Rm unu ver", 258, 22, 340, 40, 2, 0, nullptr, letter('H')),
    record(27, "Long pipe ", 258, 42, 340, 60, 3, 0, pipe_choices, letter('P')),
    record(28, "Lp segs cn", 258, 62, 340, 80, 4, 2, segment_choices, letter('I')),
    record(29, "Lp Bez/Bsp", 258, 82, 340, 100, 2, 0, pipe_kind_choices, letter('I')),
    record(30, "Lp quality", 258, 102, 340, 120, 4, 0, one_to_seven, letter('I')),
    record(31, "NextM edit", 258, 122, 340, 140, 2, 1, on_off, vk::unsent_16, letter('H')),
    record(32, "Rm red ver", 258, 142, 340, 160, 255, 0, nullptr, letter('Q')),
    record(33, "Draw norm.", 258, 162, 340, 180, 3, 0, normal_choices, letter('O')),
    record(34, "Norm. care", 258, 182, 340, 200, 2, 0, off_on, letter('R')),
    record(35, "Rm ins fac", 258, 202, 340, 220, 255, 0, nullptr, vk::unsent_ee),
    record(36, "Ma Coll Ed", 258, 222, 340, 240, 2, 0, off_on, vk::unsent_1e),
    record(37, "Srch Chunk", 2, 242, 85, 260, 2, 0, off_on, vk::unsent_1e),
    record(38, "Sm ins edg", 2, 262, 85, 280, 2, 0, nullptr, vk::unsent_1e),
    record(39, "Clip faces", 2, 282, 85, 300, 2, 0, nullptr, vk::unsent_1e),
    record(40, "Invert chn", 2, 302, 85, 320, 2, 0, off_on, vk::unsent_1e),
    record(41, "Crop front", 2, 322, 85, 340, 255, 0, nullptr, vk::unsent_1e),
    record(42, "Del. chunk", 2, 342, 85, 360, 3, 0, delete_choices, vk::unsent_1e),
    record(43, "Ray shdows", 2, 362, 85, 380, 2, 0, off_on, vk::unsent_1e),
    record(44, "Tes TIV IE", 2, 382, 85, 400, 255, 0, nullptr, vk::unsent_1e),
    record(45, "Mark in vr", 2, 402, 85, 420, 2, 0, off_on, vk::unsent_1e),
    record(46, "Rm TIV NIE", 2, 422, 85, 440, 255, 0, nullptr, vk::unsent_1e),
    record(48, "Rm cracks ", 130, 262, 212, 280, 255, 0, nullptr, vk::unsent_1e),
    record(50, "Show chunk", 130, 302, 212, 320, 2, 0, off_on, vk::unsent_1e),
}};

// Linear search, run while the id table below is built; -1 marks an id without a record.
constexpr int index_of(uint16_t id) {
    for (int i = 0; i < panel_button_count; ++i)
        if (initial_table[i].id == id) return i;
    return -1;
}

// Covers ids 0 to 50, of which 0, 47 and 49 map to -1. A record with a higher id needs a larger
// array here, in the loop bound and in index_by_id. The largest index is 47, so int8_t is wide
// enough.
constexpr std::array<int8_t, 51> make_index_by_id() {
    std::array<int8_t, 51> index{};
    for (uint16_t id = 0; id < 51; ++id) index[id] = static_cast<int8_t>(index_of(id));
    return index;
}

constexpr std::array<int8_t, 51> index_by_id = make_index_by_id();

}  // namespace

const ButtonTable& initial_button_table() { return initial_table; }

// The table is copied in because ControlPanel gives its buttons no initial values. The pixel
// buffers get their contents later, from draw_control_panel_image.
ControlPanel make_control_panel() {
    ControlPanel panel;
    panel.buttons = initial_table;
    panel.image = ZeroedPixels(panel_image_width * panel_image_height);
    panel.scroll_strip = ZeroedPixels(scroll_strip_width * panel_image_height);
    return panel;
}

// Constant-time lookup through index_by_id. The id must belong to a record; the assertion covers
// the gaps in the numbering, and an id above 50 lies outside the index table.
ControlButton& button(ControlPanel& panel, ButtonId id) {
    int index = index_by_id[static_cast<uint16_t>(id)];
    assert(index >= 0);
    return panel.buttons[index];
}

const ControlButton& button(const ControlPanel& panel, ButtonId id) {
    return panel.buttons[index_by_id[static_cast<uint16_t>(id)]];
}

// With three choices, current runs 0, 1, 2, 0. The wrap tests for equality, so current must be
// below choice_count on entry. A count of 255 still fits the byte: 254 steps to 255 and becomes 0.
// The choice changes before the command runs, so the command sees the new value.
void step_button(ControlPanel& panel, ControlButton& record) {
    record.current = static_cast<uint8_t>(record.current + 1);
    if (record.current == record.choice_count) record.current = 0;
    panel.last_command_id = record.id;
}

// Pass a real key code, not 0: records without a second key hold 0 in key2 and would match.
const ControlButton* find_button_by_key(const ControlPanel& panel, uint16_t key) {
    for (const ControlButton& record : panel.buttons)
        if (record.key1 == key || record.key2 == key) return &record;
    return nullptr;
}

ControlButton* find_button_by_key(ControlPanel& panel, uint16_t key) {
    // std::as_const selects the const overload; without it this function would call itself.
    // Casting const away is sound because the panel came in as non-const.
    return const_cast<ControlButton*>(find_button_by_key(std::as_const(panel), key));
}

// Takes unscrolled image coordinates, the same ones the records use. Left and top belong to the
// button, right and bottom do not: the first record is hit for x from 2 to 84, but not at 85.
// Negative coordinates compare as signed integers and miss.
ControlButton* hit_button(ControlPanel& panel, int panel_x, int panel_y) {
    int16_t x = static_cast<int16_t>(panel_x), y = static_cast<int16_t>(panel_y);
    for (ControlButton& record : panel.buttons) {
        if (record.left <= x && x < record.right && record.top <= y && y < record.bottom) return &record;
    }
    return nullptr;
}

// Only trailing blanks go, so "mot. blur " becomes "mot. blur" with its inner blank kept.
std::string trimmed_label(const ControlButton& record) {
    std::string label(record.label);
    while (!label.empty() && label.back() == ' ') label.pop_back();
    return label;
}

std::string button_label(const ControlPanel& panel, ButtonId id) { return trimmed_label(button(panel, id)); }

int panel_scroll_for_row(int first_row, int shown_rows) {
    // With 10 rows shown, the last allowed first row is 22 - 10 = 12, so asking for row 15 gives
    // 12 * 20 = 240 pixels. The inner maximum keeps the upper bound from falling below 0, which
    // std::clamp does not permit.
    return std::clamp(first_row, 0, std::max(panel_row_count - shown_rows, 0)) * panel_row_pitch;
}

ScrollThumb scroll_thumb(int first_row, int shown_rows) {
    // The track leaves two pixels free at each end. For 11 rows it is 11 * 20 + 2 - 4 = 218 long,
    // so the thumb covers 2 to 111 at row 0 and 111 to 220 at row 11. Multiplying before dividing
    // keeps the precision.
    int track = shown_rows * panel_row_pitch + panel_row_margin - 4;
    return {2 + track * first_row / panel_row_count, 2 + track * (first_row + shown_rows) / panel_row_count};
}

namespace {

// A track the panel's height with a filled thumb over the part of the rows that is shown.
void draw_scroll_bar(ControlPanel& panel, int shown_rows) {
    int height = shown_rows * panel_row_pitch + panel_row_margin;
    uint32_t* strip = panel.scroll_strip.data();
    fill_words(strip + 1, scroll_strip_width - 2, panel_green);
    fill_words(strip + (height - 1) * scroll_strip_width + 1, scroll_strip_width - 2, panel_green);
    for (int y = 0; y < height; ++y) strip[y * scroll_strip_width + 1] = strip[y * scroll_strip_width + 18] = panel_green;
    // panel_scroll is in pixels and is turned back into a row here. The thumb fills columns 4 to
    // 15, clear of the track's sides at 1 and 18.
    ScrollThumb thumb = scroll_thumb(panel.panel_scroll / panel_row_pitch, shown_rows);
    for (int y = thumb.top; y < thumb.bottom; ++y)
        fill_words(panel.scroll_strip.data() + y * scroll_strip_width + 4, scroll_strip_width - 8, panel_green);
}

}  // namespace

void draw_control_panel_image(ControlPanel& panel, int shown_rows) {
    ++panel.image_version;
    // Both buffers are wiped first because draw_text paints only the ink, so old choice labels
    // would otherwise show through the new ones.
    fill_words(panel.image.data(), panel.image.size(), 0);
    fill_words(panel.scroll_strip.data(), panel.scroll_strip.size(), 0);
    Canvas canvas{panel.image.data(), panel_image_width, panel_image_height};
    for (const ControlButton& record : panel.buttons) {
        draw_rectangle_outline(static_cast<int16_t>(record.left), static_cast<int16_t>(record.top),
                               static_cast<int16_t>(record.right), static_cast<int16_t>(record.bottom), panel_green,
                               canvas);
        draw_text(record.left + 3, record.top, panel.image.data(), panel_image_width, record.label);
        if (record.choices != nullptr) {
            char choice_label[5] = {};
            // The label for choice n starts at byte n * 5: choice 2 of the texture button reads
            // from byte 10, "none". The fifth byte of choice_label stays zero and ends the text.
            for (int i = 0; i < 4; ++i) choice_label[i] = record.choices[record.current * 5 + i];
            // The choice stands to the right of its button. For the first column it covers x from
            // 95 to 126, just short of the next column at 130.
            draw_text(record.left + 93, record.top, panel.image.data(), panel_image_width, choice_label);
        }
    }
    draw_scroll_bar(panel, shown_rows);
}

// Draws a second frame two pixels inside the button's own. Nothing here removes it; the next
// draw_control_panel_image wipes it with the rest of the image.
void draw_pressed_highlight(ControlPanel& panel, const ControlButton& record) {
    ++panel.image_version;
    Canvas canvas{panel.image.data(), panel_image_width, panel_image_height};
    draw_rectangle_outline(static_cast<int16_t>(record.left + 2), static_cast<int16_t>(record.top + 2),
                           static_cast<int16_t>(record.right - 2), static_cast<int16_t>(record.bottom - 2),
                           panel_green, canvas);
}

}  // namespace veltrana
