#pragma once
// Start-up and the main loop: one frame, the panels, the mode name, at most one message per pass.
#include <memory>
#include <string>

#include "platform/platform.h"

namespace veltrana {

struct ProgramState;
struct ScriptReplay;

struct StartOptions {
    BackendKind backend = BackendKind::sdl;
    int screen_width = 0;  // 0: the display's usable area (headless: 1024 x 768)
    int screen_height = 0;
    std::string object_path;  // empty: ask with the open dialog
};

enum class StartOutcome { running, ended, failed };

// Everything up to the first pass. `ended`: the user cancelled, exit code 0. `failed`:
// `error` says why, exit code 1; for a first file that gives no object, the message box was
// shown and `error` names the file and the reason.
StartOutcome start_up(ProgramState& state, const StartOptions& options, std::string& error);

// Advances the rotation counters for one pass.
void advance_rotation(ProgramState& state);

// One pass of the loop before its message: frame, statistics, rotation, presentation, mode name, sleep.
void run_pass(ProgramState& state);

// Runs until the quit message; returns its exit code. Without a replay, messages come from the window.
int run_main_loop(ProgramState& state, ScriptReplay* replay);

// Ends the process once the loop is over: the window closes, what was printed is flushed, and
// the state's memory goes back to the system whole instead of block by block (under the
// sanitizers it is freed as usual, for the leak checker to see).
[[noreturn]] void exit_program(std::unique_ptr<ProgramState> state, int exit_code);

}  // namespace veltrana
