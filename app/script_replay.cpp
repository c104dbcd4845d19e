/*
 * Turns a text script into steps and feeds them to the main loop as window messages. The script is
 * parsed as a whole before any step is handed out, so one bad line rejects all of it. After that,
 * each request for a message serves the window's own messages first, then advances the script
 * until a message is pending or idle passes are due, carrying out actions such as screenshots on
 * the way. ScriptReplay holds the position, the queue and the idle count between requests. Button
 * steps become wheel turns and clicks worked out from the current layout, and may stay current
 * over several requests.
 */
#include "app/script_replay.h"

#include <charconv>
#include <cstdio>
#include <ostream>
#include <string>

#include "app/procedural_commands.h"
#include "app/panel_input.h"
#include "app/program_state.h"
#include "app/side_layout.h"
#include "pipeline/mode_table.h"
#include "platform/files.h"

namespace veltrana {

namespace {

struct NamedKey {
    std::string_view name;
    uint16_t code;
};

// Names are matched exactly, capitals included. "?" gives the slash key alone; SHIFT has to be
// written as a prefix if it is wanted.
constexpr NamedKey named_keys[] = {
    {"SPACE", vk::space}, {"TAB", vk::tab},           {"ESCAPE", vk::escape}, {"UP", vk::up},
    {"ADD", vk::add},     {"SUBTRACT", vk::subtract}, {"HOME", vk::home},     {"?", vk::slash},
};

struct NamedModifier {
    std::string_view prefix;
    uint8_t bit;
};

constexpr NamedModifier named_modifiers[] = {{"CTRL+", modifier_ctrl}, {"SHIFT+", modifier_shift}};

// The whole word must be a number: "12a", "+5", a bare "0x" and a value too big for long all fail.
// A minus sign is accepted, so callers check the range. The value may have been written even when
// the result is false, as 12 is for "12a".
bool parse_number(std::string_view word, long& value) {
    int base = 10;
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        word.remove_prefix(2);
        base = 16;
    }
    auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value, base);
    return error == std::errc{} && end == word.data() + word.size();
}

// The order of the tests matters: a single digit is the key of that character, so "5" gives code
// 53, while code 5 has to be written "0x5" or "05". Lower-case letters match nothing.
bool parse_key_name(std::string_view word, uint16_t& code) {
    if (word.size() == 1 && ((word[0] >= 'A' && word[0] <= 'Z') || (word[0] >= '0' && word[0] <= '9'))) {
        code = static_cast<uint16_t>(word[0]);
        return true;
    }
    for (const NamedKey& key : named_keys)
        if (key.name == word) return code = key.code, true;
    long f = 0;
    // A lone "F" was already taken as the letter. "F13" falls through to the number test and fails
    // there, for want of a 0x prefix.
    if (word.size() >= 2 && word[0] == 'F' && parse_number(word.substr(1), f) && f >= 1 && f <= 12)
        return code = vk::f(static_cast<int>(f)), true;
    long number = 0;
    if (parse_number(word, number) && number > 0 && number <= 0xFF) return code = static_cast<uint16_t>(number), true;
    return false;
}

// A key name after any CTRL+ and SHIFT+ prefixes, as in CTRL+SHIFT+Z.
bool parse_key(std::string_view word, uint16_t& code, uint8_t& modifiers) {
    // Passes repeat until one strips nothing, so the prefixes may come in either order:
    // SHIFT+CTRL+Z loses SHIFT+ in the first pass and CTRL+ in the second, and the third ends the
    // loop with Z.
    for (bool found = true; found;) {
        found = false;
        for (const NamedModifier& modifier : named_modifiers) {
            // A word that is only a prefix is left whole, so "CTRL+" fails as a key name and does
            // not become an empty one.
            if (word.size() <= modifier.prefix.size() || word.substr(0, modifier.prefix.size()) != modifier.prefix)
                continue;
            modifiers |= modifier.bit;
            word.remove_prefix(modifier.prefix.size());
            found = true;
        }
    }
    return parse_key_name(word, code);
}

// The words are views into the line and are valid only as long as its text. Runs of blanks give no
// empty words.
std::vector<std::string_view> split_words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

// The rest of the line after the verb, for labels and paths that hold blanks.
std::string_view rest_after_verb(std::string_view line, std::string_view verb) {
    // The verb is the line's first word, so the first match is the verb itself even when a label
    // or path repeats it.
    std::size_t at = line.find(verb) + verb.size();
    std::string_view rest = line.substr(at);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t' || rest.back() == '\r')) rest.remove_suffix(1);
    return rest;
}

// Gives the first button with this label, as a pointer into the table passed in, or null when
// there is none.
const ControlButton* button_labelled(const ButtonTable& buttons, std::string_view label) {
    for (const ControlButton& record : buttons)
        if (trimmed_label(record) == label) return &record;
    return nullptr;
}

struct VerbName {
    std::string_view name;
    ScriptVerb verb;
};

constexpr VerbName pointer_verbs[] = {{"press", ScriptVerb::press},   {"release", ScriptVerb::release},
                                      {"move", ScriptVerb::move},     {"rpress", ScriptVerb::rpress},
                                      {"rrelease", ScriptVerb::rrelease}, {"click", ScriptVerb::click}};

// Appends one step for a valid command and nothing for a blank line or a comment; both return an
// empty string. On an error it returns the message with the line number and appends nothing.
std::string parse_line(std::string_view line, int number, const ButtonTable& buttons, std::vector<ScriptStep>& out) {
    auto fail = [&](const std::string& what) { return "line " + std::to_string(number) + ": " + what; };
    // A path is handed on as a C string, which a NUL byte would cut short.
    if (line.find('\0') != std::string_view::npos) return fail("holds a NUL byte");
    std::vector<std::string_view> words = split_words(line);
    if (words.empty() || words[0].front() == '#') return {};
    std::string_view verb = words[0];
    ScriptStep step;
    step.line = number;
    for (const VerbName& pointer : pointer_verbs) {
        if (verb != pointer.name) continue;
        long x = 0, y = 0;
        // The word count is tested first, since the later tests index the words. Coordinates are
        // held to the signed 16-bit range, so negative ones are accepted.
        if (words.size() != 3 || !parse_number(words[1], x) || !parse_number(words[2], y) || x < -32768 ||
            y < -32768 || x > 32767 || y > 32767)
            return fail("expected two client coordinates");
        step.verb = pointer.verb;
        step.x = static_cast<int>(x);
        step.y = static_cast<int>(y);
        out.push_back(step);
        return {};
    }
    if (verb == "key") {
        if (words.size() != 2 || !parse_key(words[1], step.key, step.modifiers)) return fail("unknown key");
        step.verb = ScriptVerb::key;
    } else if (verb == "button" || verb == "choose") {
        std::string_view rest = rest_after_verb(line, verb);
        long wanted = 0;
        if (verb == "choose") {
            // The choice is the last word and the label is all before it, blanks included: "Some
            // label 2" splits into "Some label" and 2.
            std::size_t blank = rest.find_last_of(" \t");
            if (blank == std::string_view::npos || !parse_number(rest.substr(blank + 1), wanted))
                return fail("expected a label and a choice number");
            rest = rest.substr(0, blank);
            while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.remove_suffix(1);
        }
        const ControlButton* record = button_labelled(buttons, rest);
        if (record == nullptr) return fail("no button has this label");
        // A choose step clicks until the button shows the wanted choice, so a choice the button
        // lacks would keep the replay clicking without end. For the button verb wanted is still 0.
        if (wanted < 0 || wanted >= record->choice_count) return fail("the button has no such choice");
        step.verb = verb == "button" ? ScriptVerb::button : ScriptVerb::choose;
        step.text = std::string(rest);
        step.x = static_cast<int>(wanted);
    } else if (verb == "wheel") {
        long notches = 0;
        if (words.size() != 2 || !parse_number(words[1], notches) || notches < -100 || notches > 100 || notches == 0)
            return fail("expected a number of wheel notches");
        step.verb = ScriptVerb::wheel;
        step.x = static_cast<int>(notches);
    } else if (verb == "drop") {
        std::string_view rest = rest_after_verb(line, verb);
        if (rest.empty()) return fail("expected a path");
        step.verb = ScriptVerb::drop;
        step.text = std::string(rest);
    } else if (verb == "export") {
        step.verb = ScriptVerb::export_object;
        step.text = std::string(rest_after_verb(line, verb));
    } else if (verb == "frames") {
        // Zero is accepted and idles for no pass.
        if (words.size() != 2 || !parse_number(words[1], step.count) || step.count < 0 ||
            step.count > most_frames_per_line)
            return fail("expected a number of frames from 0 to " + std::to_string(most_frames_per_line));
        step.verb = ScriptVerb::frames;
    } else if (verb == "dialog") {
        std::string_view rest = rest_after_verb(line, verb);
        if (rest.empty()) return fail("expected a path or cancel");
        step.verb = ScriptVerb::dialog;
        // Only the exact word stands for cancelling; a file of that name can be given as
        // "./cancel".
        step.text = rest == "cancel" ? std::string{} : std::string(rest);
    } else if (verb == "screenshot" || verb == "view") {
        std::string_view rest = rest_after_verb(line, verb);
        if (rest.empty()) return fail("expected a file name");
        step.verb = verb == "view" ? ScriptVerb::view : ScriptVerb::screenshot;
        step.text = std::string(rest);
    } else if (verb == "stats" || verb == "title" || verb == "quit") {
        if (words.size() != 1) return fail("takes no arguments");
        step.verb = verb == "stats" ? ScriptVerb::stats : (verb == "title" ? ScriptVerb::title : ScriptVerb::quit);
    } else {
        return fail("unknown command");
    }
    out.push_back(step);
    return {};
}

void queue_pointer(ScriptReplay& replay, MessageKind kind, int x, int y) {
    replay.pending.push_back({kind, x, y, 0});
    replay.pointer_x = x;
    replay.pointer_y = y;
}

void queue_wheel(ScriptReplay& replay, int notches) {
    // The wheel turns at the last queued pointer position, which is (0, 0) until some pointer
    // message has been queued.
    Message wheel{MessageKind::wheel, replay.pointer_x, replay.pointer_y, 0};
    wheel.wheel_steps = notches;
    replay.pending.push_back(wheel);
}

// Press and release are two messages, so they are handed out by two separate requests.
void queue_click(ScriptReplay& replay, int x, int y) {
    queue_pointer(replay, MessageKind::left_down, x, y);
    queue_pointer(replay, MessageKind::left_up, x, y);
}

// Clicks the button, first turning the wheel over the panel's empty right part when its row is
// not shown; true once the click is queued.
bool queue_button_click(const ProgramState& state, ScriptReplay& replay, const ControlButton& record) {
    // While the row is out of sight only a move and a wheel turn are queued. The caller keeps the
    // step current on false, so the button is looked up again, at its new place, once those
    // messages have been taken.
    if (int notches = notches_to_show(state, record); notches != 0) {
        ClientRect panel = side_layout(state).panel;
        // The move comes first because queue_wheel uses the position it records.
        queue_pointer(replay, MessageKind::mouse_move, panel.x + panel.width - 10, panel.y + 1);
        queue_wheel(replay, notches);
        return false;
    }
    int x = 0, y = 0;
    button_centre(state, record, x, y);
    queue_click(replay, x, y);
    return true;
}

void print_stats(const ProgramState& state, std::ostream& out) {
    const Mesh& m = state.mesh;
    char zoom[32];
    // Nine significant digits are enough to tell any two single-precision values apart.
    std::snprintf(zoom, sizeof zoom, "%.9g", static_cast<double>(state.zoom_scale));
    ShownCounts counts = shown_counts(state);
    out << "vertices=" << counts.vertices << " faces=" << counts.faces << " edges=" << m.edge_count
        << " chunks=" << m.chunk_count << " collided=" << m.collided_edge_count << " inner=" << m.inner_vertex_count
        << " merged_vertices=" << m.merged_vertex_count << " merged_faces=" << m.merged_face_count
        << " mode=" << render_mode(state.panel) << " zoom=" << zoom << '\n';
    out.flush();
}

// A failed write does not stop the replay: it is recorded in write_failed even when there is no
// error stream to report to.
void save_picture(ProgramState& state, ScriptReplay& replay, const std::string& path, const uint32_t* pixels,
                  int width, int height) {
    WriteFault fault = write_png_rgb(path, pixels, width, height, width);
    if (fault == WriteFault::none) return;
    state.write_failed = true;
    if (replay.err != nullptr) *replay.err << "veltrana: cannot write " << path << ": " << write_fault_text(fault) << '\n';
}

// Runs one step that is not a message; false when the step queued messages or idles.
bool run_action(ProgramState& state, ScriptReplay& replay, const ScriptStep& step) {
    // Actions run only when no message is pending, so the messages of earlier steps have been
    // handed out before a picture or a figure is taken.
    switch (step.verb) {
        // The answer waits in the platform's queue, so a dialog line has to stand before the step
        // that opens the dialog.
        case ScriptVerb::dialog: state.platform.dialog_answers.push_back(step.text); return true;
        case ScriptVerb::screenshot:
            save_picture(state, replay, step.text, state.platform.client.data(), state.platform.client_width,
                         state.platform.client_height);
            return true;
        case ScriptVerb::view:
            save_picture(state, replay, step.text, state.view.frame.data(), state.view.width, state.view.height);
            return true;
        case ScriptVerb::stats:
            if (replay.out != nullptr) print_stats(state, *replay.out);
            return true;
        case ScriptVerb::title:
            if (replay.out != nullptr) *replay.out << "title: " << state.platform.title << std::endl;
            return true;
        default: return false;
    }
}

void queue_message_step(ScriptReplay& replay, const ScriptStep& step) {
    switch (step.verb) {
        case ScriptVerb::key: {
            Message key{MessageKind::key_down, 0, 0, step.key};
            key.modifiers = step.modifiers;
            replay.pending.push_back(key);
            break;
        }
        case ScriptVerb::quit: replay.pending.push_back({MessageKind::destroy}); break;
        case ScriptVerb::press: queue_pointer(replay, MessageKind::left_down, step.x, step.y); break;
        case ScriptVerb::release: queue_pointer(replay, MessageKind::left_up, step.x, step.y); break;
        case ScriptVerb::move: queue_pointer(replay, MessageKind::mouse_move, step.x, step.y); break;
        case ScriptVerb::rpress: queue_pointer(replay, MessageKind::right_down, step.x, step.y); break;
        case ScriptVerb::rrelease: queue_pointer(replay, MessageKind::right_up, step.x, step.y); break;
        case ScriptVerb::click: queue_click(replay, step.x, step.y); break;
        case ScriptVerb::wheel: queue_wheel(replay, step.x); break;
        case ScriptVerb::drop:
        case ScriptVerb::export_object: {
            Message named{step.verb == ScriptVerb::drop ? MessageKind::file_drop : MessageKind::export_object};
            named.path = step.text;
            replay.pending.push_back(named);
            break;
        }
        default: break;
    }
}

// Advances the script until a message is queued or passes are to idle.
void advance_script(ProgramState& state, ScriptReplay& replay) {
    // Actions run back to back within one call: for stats, title and key lines, both reports are
    // written and the loop ends with the key pending. Stopping there lets the program handle the
    // key before later steps look at its state.
    while (replay.pending.empty() && replay.idle_passes == 0 && replay.next < replay.steps.size()) {
        const ScriptStep& step = replay.steps[replay.next];
        if (run_action(state, replay, step)) {
            ++replay.next;
        } else if (step.verb == ScriptVerb::frames) {
            replay.idle_passes = step.count;
            ++replay.next;
        } else if (step.verb == ScriptVerb::button || step.verb == ScriptVerb::choose) {
            // The label was found in the initial table when the script was parsed; using the
            // record unchecked relies on the panel keeping the same labels.
            const ControlButton* record = button_labelled(state.panel.buttons, step.text);
            bool done = step.verb == ScriptVerb::choose && record->current == step.x;
            // A button step ends once its click is queued. A choose step stays current after each
            // click and ends when a later visit finds the wanted choice: if a click moves the
            // choice on by one, going from 0 to 2 takes two clicks and a third visit that queues
            // none. The queueing call must stay left of the verb test, or choose would never
            // click.
            if (done || (queue_button_click(state, replay, *record) && step.verb == ScriptVerb::button)) ++replay.next;
        } else {
            queue_message_step(replay, step);
            ++replay.next;
        }
    }
}

}  // namespace

ScriptParse parse_script(std::string_view text) {
    ScriptParse parse;
    // The starting table is enough to check labels and choice numbers, so a script can be parsed
    // without any program state.
    const ButtonTable& buttons = initial_button_table();
    int number = 0;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline is still parsed, and a newline at the very end does not
        // add an empty line.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::string error = parse_line(line, ++number, buttons, parse.steps);
        // The first error drops the steps gathered so far, so a caller never gets half a script.
        if (!error.empty()) {
            parse.error = error;
            parse.steps.clear();
            return parse;
        }
    }
    return parse;
}

// Moves the replay past these answers, so advance_script does not queue them a second time.
void take_leading_dialog_answers(ScriptReplay& replay, Platform& platform) {
    while (replay.next < replay.steps.size() && replay.steps[replay.next].verb == ScriptVerb::dialog)
        platform.dialog_answers.push_back(replay.steps[replay.next++].text);
}

bool next_script_message(ProgramState& state, ScriptReplay& replay, Message& message) {
    if (take_window_message(state.platform, message)) return true;  // owed paints first
    advance_script(state, replay);
    if (!replay.pending.empty()) {
        message = replay.pending.front();
        replay.pending.pop_front();
        return true;
    }
    // Each idle request uses up one pass, including the one that read the line: frames 3 gives
    // three requests without a script message, and the fourth goes on with the script.
    if (replay.idle_passes > 0) {
        --replay.idle_passes;
        return false;
    }
    // The flag makes this happen once; later requests return false.
    if (!replay.ended) {  // the end of the script ends the program as closing the window does
        replay.ended = true;
        message = {MessageKind::destroy};
        return true;
    }
    return false;
}

}  // namespace veltrana
