/*
 * Takes the program from its start options to a running loop and out again. start_up settles the
 * screen size, sizes the state from it, opens the platform and loads the first object.
 * run_main_loop then alternates one run_pass with at most one message until a quit, and
 * exit_program ends the process. A replayed script and a real window drive the same loop, told
 * apart by whether the replay pointer is null. Everything works on the one ProgramState, so passes
 * may run only after start_up has returned running.
 */
#include "app/main_loop.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "app/command_reports.h"
#include "app/glyph_text.h"
#include "app/object_commands.h"
#include "app/help_overlays.h"
#include "app/object_upkeep.h"
#include "app/panel_input.h"
#include "app/procedural_commands.h"
#include "app/program_state.h"
#include "app/read_outs.h"
#include "app/script_replay.h"
#include "app/side_layout.h"
#include "app/window_procedure.h"
#include "app/window_title.h"
#include "app/frame_inputs.h"
#include "pipeline/mode_table.h"
#include "meshops/mesh_edit.h"

namespace veltrana {

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool teardown_is_checked = true;
#else
constexpr bool teardown_is_checked = false;
#endif

constexpr int headless_screen_width = 1024;
constexpr int headless_screen_height = 768;
constexpr uint64_t headless_pass_milliseconds = 20;  // the replay's clock: a report stays 100 passes

// An explicit width decides alone that the options are used, and the height is then taken as
// given. Sizes from the options, the headless defaults and the display query all go through the
// same minimum check below.
bool choose_screen(const StartOptions& options, int& width, int& height, std::string& error) {
    if (options.screen_width != 0) {
        width = options.screen_width;
        height = options.screen_height;
    } else if (options.backend == BackendKind::headless) {
        width = headless_screen_width;
        height = headless_screen_height;
    } else if (!query_screen_size(width, height, error)) {
        return false;
    }
    if (width < minimum_screen_width || height < minimum_screen_height) {
        error = "the screen must be at least " + std::to_string(minimum_screen_width) + "x" +
                std::to_string(minimum_screen_height);
        return false;
    }
    return true;
}

void present_mode_name(ProgramState& state) {
    // Eight pixels per character and 16 rows: a name of 10 characters would take 80 x 16 pixels.
    uint32_t image[8 * mode_name_length * 16];
    fill_words(image, 8 * mode_name_length * 16, 0x00FFFFFF);
    // One character longer than the name and zeroed, so the copy below ends in a null without the
    // table row having to hold one.
    char name[mode_name_length + 1] = {};
    const char* row = mode_name(render_mode(state.panel));
    for (int i = 0; i < mode_name_length; ++i) name[i] = row[i];
    draw_text_on_white(0, 0, image, 8 * mode_name_length, name);
    ClientRect place = side_layout(state).mode_name;
    present_image(state.platform, image, place.width, place.height, 8 * mode_name_length, place.x, place.y);
}

bool take_message(ProgramState& state, ScriptReplay* replay, Message& message) {
    if (replay != nullptr) return next_script_message(state, *replay, message);
    return take_window_message(state.platform, message);
}

}  // namespace

// The order matters: the buffers and the layout are sized from the screen, and the platform is
// opened with the layout's client size. On `ended` the error text is left unset, since a cancelled
// dialog is no failure.
StartOutcome start_up(ProgramState& state, const StartOptions& options, std::string& error) {
    int width = 0, height = 0;
    if (!choose_screen(options, width, height, error)) return StartOutcome::failed;
    if (!initialise_program_state(state, width, height)) {
        error = "not enough memory for the view buffers and start-up maps";
        return StartOutcome::failed;
    }
    if (!open_platform(state.platform, options.backend, state.layout.client_width(), state.layout.client_height(),
                       program_title, error))
        return StartOutcome::failed;
    std::string path = options.object_path;
    if (path.empty()) {
        std::optional<std::string> chosen = open_file_dialog(state.platform, DialogKind::object);
        if (!chosen) return StartOutcome::ended;
        path = *chosen;
    }
    std::string reason;
    // The load has already shown its own failure; the text put in `error` is for the caller.
    switch (load_object_file(state, path, reason)) {
        case LoadStatus::loaded: break;
        case LoadStatus::rejected:
            error = path + ": " + reason;
            return StartOutcome::failed;
        case LoadStatus::no_memory:
            error = "not enough memory for the object in " + path;
            return StartOutcome::failed;
    }
    invalidate_window(state.platform);
    draw_control_panel(state);
    show_window_title(state);
    return StartOutcome::running;
}

// The counters run in 256 steps and wrap: 250 with a step of 10 becomes 4. The step is the
// run_stop choice itself, so choice 0 holds the object still.
void advance_rotation(ProgramState& state) {
    const ControlPanel& panel = state.panel;
    RotationState& rotation = state.rotation;
    uint32_t step = choice(panel, ButtonId::run_stop);
    // Here the position is set rather than advanced: the custom values overwrite counters 0 and 1,
    // and counter 2 keeps its value.
    if (choice(panel, ButtonId::long_pipe) == 1 || choice(panel, ButtonId::rotary) == 3) {
        rotation.steps[1] = rotation.custom_dy % 256u;
        rotation.steps[0] = rotation.custom_dx % 256u;
        return;
    }
    if (choice(panel, ButtonId::edit_mesh) != 0) step = 0;
    // Rotary choice 0 turns counter 1, choice 1 turns counter 0, and choice 2 turns counter 2;
    // choice 3 has returned above.
    uint32_t axis = choice(panel, ButtonId::rotary) == 0 ? 1 : (choice(panel, ButtonId::rotary) == 1 ? 0 : 2);
    rotation.steps[axis] = (rotation.steps[axis] + step) % 256u;
}

// The view's frame, drawn and presented with the workers awake from the first run to the last.
void draw_and_present_view(ProgramState& state, bool ray_shadows) {
    AwakeWorkers awake(state.pool);
    // The panel choice is cast straight to the enum, so the order of the EditElement values must
    // follow the order of the button's choices, with off at 0.
    auto element = static_cast<EditElement>(choice(state.panel, ButtonId::edit_mesh));
    bool shown = false;
    if (long_pipe_editing(state)) {
        draw_pipe_editor_pass(state);
    } else {
        // render_frame_shown may present the frame itself, so it is used only when no edit markers
        // have to be drawn on top. With ray shadows on, neither call is made.
        if (!ray_shadows && element == EditElement::off) shown = render_frame_shown(state);
        else if (!ray_shadows) render_frame(state);
        draw_statistics(state);
    }
    if (element != EditElement::off && !long_pipe_editing(state)) draw_edit_markers(element, state.mesh, state.view);
    // Advanced after the frame is drawn, so a frame shows the counters as they stood when the pass
    // began.
    advance_rotation(state);
    if (!shown) present_view(state);
}

void run_pass(ProgramState& state) {
    bool ray_shadows = choice(state.panel, ButtonId::ray_shadows) == 1;
    draw_and_present_view(state, ray_shadows);
    present_control_panel(state);
    // A command report takes precedence: while one is showing, neither the mode name nor the
    // shadow progress text is drawn.
    bool reporting = present_command_report(state);
    if (!reporting) present_mode_name(state);
    if (ray_shadows && !reporting) show_progress(state, "Ray casted shadows");
    present_help_overlays(state);
    flush_presentation(state.platform);
    advance_headless_clock(state.platform, headless_pass_milliseconds);
    // The short sleep is taken only with mesh editing off and the speed choice at 0; otherwise the
    // next pass starts at once.
    if (choice(state.panel, ButtonId::edit_mesh) == 0 && choice(state.panel, ButtonId::speed) == 0)
        sleep_milliseconds(3);
}

// A pass comes before the first message, so the window has a picture before input is handled.
// Without a message the loop goes straight on to the next pass, which keeps the rotation moving.
int run_main_loop(ProgramState& state, ScriptReplay* replay) {
    for (;;) {
        run_pass(state);
        if (state.platform.quit_posted) break;
        Message message;
        if (!take_message(state, replay, message)) continue;
        if (message.kind == MessageKind::quit) break;
        window_procedure(state, message);
        if (state.platform.quit_posted) break;  // Escape ends at once, without one more frame
    }
    return state.platform.exit_code;
}

void exit_program(std::unique_ptr<ProgramState> state, int exit_code) {
    if constexpr (teardown_is_checked) {
        state.reset();
        std::exit(exit_code);
    }
    // std::_Exit runs no destructors and flushes no streams, so the window is closed and the
    // output flushed by hand first.
    state->platform.sdl.reset();
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(exit_code);
}

}  // namespace veltrana
