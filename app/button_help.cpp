/*
 * Turns a panel button's record into the words of its tooltip, and holds the fixed text of the
 * help overlay. tooltip_lines is the main path: it looks the full name up by id, builds the key
 * name from the record's two key codes, then adds the present and the next choice, cut from the
 * record's label string or taken from the mode table. The panel and its records are read and not
 * changed, so these calls can be made in any order.
 */
#include "app/button_help.h"

#include <array>

#include "app/control_panel.h"
#include "pipeline/mode_table.h"

namespace veltrana {

namespace {

struct FullName {
    uint16_t id;
    const char* name;
};

// Searched by id, so the order of the entries is free and a gap does no harm: a button with id 47
// or 49 falls back to its own label. Should an id appear twice, the first entry wins.
constexpr FullName full_names[] = {
    {1, "Rotation axis (cust: turn by dragging)"},
    {2, "Motion blur"},
    {3, "Zoom in"},
    {4, "Zoom out"},
    {5, "Texture mapping projection"},
    {6, "Random lights"},
    {7, "Shading mode"},
    {8, "Bump map source"},
    {9, "Surface texture"},
    {10, "Save object.asc, object.3ds and chunks.bin"},
    {11, "Run or stop the rotation"},
    {12, "Back-face culling"},
    {13, "Displace the vertices by the texture"},
    {14, "Triangulate inside the work area"},
    {15, "Current object: file, heart or tetrahedron"},
    {16, "Random spot light and shadow plane"},
    {17, "Edit vertices, faces or edges by dragging"},
    {18, "Show and drag the work area"},
    {19, "Displacement mask colour"},
    {20, "Displacement strength"},
    {21, "Bezier teapot, cup or spoon"},
    {22, "Tolerance for merging vertices"},
    {23, "Drag the Bezier control points"},
    {24, "Triangulate and displace: whole object or the side facing the viewer"},
    {25, "Frame pace: idle or full speed"},
    {26, "Remove unused vertices"},
    {27, "Long pipe: edit its path, build it"},
    {28, "Long pipe path segments"},
    {29, "Long pipe path: Bezier or B-spline"},
    {30, "Long pipe points per segment"},
    {31, "Place the merged object on the pad"},
    {32, "Merge vertices closer than the tolerance"},
    {33, "Draw face or vertex normals"},
    {34, "Merge only vertices whose normals agree"},
    {35, "Remove inside faces"},
    {36, "Mark collided edges"},
    {37, "Search separate chunks"},
    {38, "Smooth inside edges"},
    {39, "Clip faces to the work area"},
    {40, "Invert the chunk clicked in the view"},
    {41, "Crop to the faces seen from the front"},
    {42, "Delete chunks clicked in the view, then clean up"},
    {43, "Ray-cast shadows from three lights"},
    {44, "Tessellate triangles with inner vertices"},
    {45, "Mark inside vertices"},
    {46, "Remove inner vertices not on collided edges"},
    {48, "Remove cracks"},
    {50, "Show the chunks in colours"},
};

struct KeyName {
    uint16_t code;
    const char* name;
};

// Keys whose code gives no name by arithmetic; one_key_name tries this table before the ranges.
constexpr KeyName key_names[] = {
    {vk::space, "Space"}, {vk::tab, "Tab"}, {vk::add, "keypad +"}, {vk::subtract, "keypad -"},
};

// An empty result means the code has no name here, and button_key_name then leaves that key out.
std::string one_key_name(uint16_t code) {
    for (const KeyName& key : key_names)
        if (key.code == code) return key.name;
    // Counts from F1, so the code vk::f(3) gives 3 and the name "F3". This relies on the twelve
    // codes following one another.
    if (code >= vk::f(1) && code <= vk::f(12)) return std::string("F").append(std::to_string(code - vk::f(1) + 1));
    // Letter and digit keys have the code of their upper-case character, so the code is already
    // the name.
    if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9')) return std::string(1, static_cast<char>(code));
    return {};
}

// Works on its own copy and strips blanks alone, not tabs. Text made of nothing but blanks ends up
// empty, which both loops check before they look at a character.
std::string trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    while (!text.empty() && text.front() == ' ') text.erase(text.begin());
    return text;
}

// The words for choice `index`: its label, or the shading mode's name.
std::string choice_words(const ControlButton& record, int index) {
    // The labels lie five characters apart and are four wide: choice 2 starts at character 10 and
    // takes characters 10 to 13. The index must be below the record's choice count, or the read
    // runs past the string.
    if (record.choices != nullptr) return trimmed(std::string(record.choices + index * 5, 4));
    return std::to_string(index).append(" ").append(trimmed(mode_name(static_cast<uint32_t>(index))));
}

}  // namespace

// The pointer is either a literal from the table or the record's own label, so a caller should not
// keep it longer than the record.
const char* button_full_name(const ControlButton& record) {
    for (const FullName& entry : full_names)
        if (entry.id == record.id) return entry.name;
    return record.label;
}

// The record must be the panel's own element, not a copy, because the check for a shared key
// compares addresses. Two usable keys are joined, as in "F3 or keypad +"; an empty result means no
// key steps this button.
std::string button_key_name(const ControlPanel& panel, const ControlButton& record) {
    std::string names;
    for (uint16_t code : {record.key1, record.key2}) {
        std::string name = one_key_name(code);
        // A key shared by several buttons steps only the first of them.
        if (name.empty() || find_button_by_key(panel, code) != &record) continue;
        // Added before a name when another already stands there, so a skipped first key leaves no
        // stray " or " at the front.
        if (!names.empty()) names.append(" or ");
        names.append(name);
    }
    return names;
}

// Gives three lines for a push button and four for a button with choices, which has a "Now" line
// as well.
std::vector<std::string> tooltip_lines(const ControlPanel& panel, const ControlButton& record) {
    std::vector<std::string> lines{button_full_name(record)};
    std::string key = button_key_name(panel, record);
    lines.push_back(key.empty() ? std::string("Key: none, the mouse only") : std::string("Key: ").append(key));
    // A record without choice labels is a push button, except draw_model: it steps through the
    // shading modes, whose names choice_words takes from the mode table.
    bool push_button = record.choices == nullptr && record.id != static_cast<uint16_t>(ButtonId::draw_model);
    if (push_button) {
        lines.push_back("Click: runs it");
        return lines;
    }
    // Wraps after the last choice: with four choices, 1 leads to 2 and 3 leads back to 0.
    int next = record.current + 1 == record.choice_count ? 0 : record.current + 1;
    lines.push_back(std::string("Now: ").append(choice_words(record, record.current)));
    lines.push_back(std::string("Click: ").append(choice_words(record, next)));
    return lines;
}

const std::vector<std::string>& help_lines() {
    // Built at the first call and kept until the program ends, so the returned reference stays
    // good. The text is written by hand and not derived from the panel: a changed key or replay
    // verb must be changed here too.
    static const std::vector<std::string> lines = {
        "KEYS (a key steps its button)",
        "F1  mot. blur      F2  cur object",
        "F3  zoom in        F4  zoom out",
        "F5  tex. mapp.     F6  bumps",
        "F7  texture        F8  save obj.",
        "F9  culling        F11 run / stop",
        "F12 rotary         Tab ran. light",
        "Space dr. model    A   set ap tol",
        "B   bezier sr.     C   set t. col",
        "D   do displ.      E   b.der.edit",
        "F   dsp factor     H   Rm unu ver",
        "I   Lp segs cn     O   Draw norm.",
        "P   Long pipe      Q   Rm red ver",
        "R   Norm. care     S   speed",
        "T   do triang.     U   rand. shd.",
        "V   edit mesh.     W   set t.area",
        "keypad + -         zoom in, out",
        "N   load object    M   merge object",
        "X   load texture   Esc quit",
        "Z, Ctrl+Z          undo",
        "Ctrl+Y, Ctrl+Shift+Z  redo",
        "Home               start-up view",
        "F10, ?             this help",
        "",
        "MOUSE",
        "click a button     next choice",
        "rest on a button   what it does",
        "wheel over view    zoom",
        "wheel over panel   scroll it",
        "drag empty panel   scroll it",
        "drag in view       edit, turn (cust)",
        "right drag in view move the texture",
        "drop a file        load it (as N)",
        "",
        "REPLAY (--headless --script FILE)",
        "key NAME           e.g. CTRL+Y, HOME",
        "press X Y          release X Y",
        "move X Y           click X Y",
        "rpress X Y         rrelease X Y",
        "wheel N            drop PATH",
        "button LABEL       choose LABEL N",
        "frames N           dialog PATH|cancel",
        "screenshot FILE    view FILE",
        "stats              title",
        "quit",
        "",
        "Any key or click closes this help.",
    };
    return lines;
}

}  // namespace veltrana
