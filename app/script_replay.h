#pragma once
// Scripted input for the headless window: each message line becomes one window
// message, taken by one pass of the main loop; other lines act between passes.
#include <cstdint>
#include <deque>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace veltrana {

struct ProgramState;

enum class ScriptVerb : uint8_t {
    key, press, release, move, rpress, rrelease, click, wheel, drop, export_object, button, choose, frames, dialog,
    screenshot, view, stats, title, quit
};

struct ScriptStep {
    ScriptVerb verb = ScriptVerb::quit;
    int line = 0;
    int x = 0, y = 0;     // pointer verbs; for choose, x is the wanted choice; for wheel, x is the notches
    uint16_t key = 0;
    uint8_t modifiers = 0;  // key: modifier_shift, modifier_ctrl
    long count = 0;       // frames
    std::string text;     // button label, dialog path ("" = cancel), dropped file, export name ("" = ask) or output file
};

// A longer idle is several lines: a replay always ends.
inline constexpr long most_frames_per_line = 1'000'000;

struct ScriptParse {
    std::vector<ScriptStep> steps;
    std::string error;  // empty when the whole script is valid
};

ScriptParse parse_script(std::string_view text);

struct ScriptReplay {
    std::vector<ScriptStep> steps;
    std::size_t next = 0;
    long idle_passes = 0;
    std::deque<Message> pending;
    int pointer_x = 0, pointer_y = 0;  // where the last pointer message goes; a wheel turns there
    bool ended = false;
    std::ostream* out = nullptr;  // where `stats` and `title` lines go
    std::ostream* err = nullptr;  // where failed screenshots are reported
};

// Queues the dialog answers that stand before the first other line (the start-up dialog's).
void take_leading_dialog_answers(ScriptReplay& replay, Platform& platform);

// The message for this pass, if any; runs the actions that come before it.
bool next_script_message(ProgramState& state, ScriptReplay& replay, Message& message);

}  // namespace veltrana
