#pragma once
// Carrying out the command of the button last stepped.

namespace veltrana {

struct ProgramState;

// Executes the last command id to completion and clears it.
void run_command(ProgramState& state);

}  // namespace veltrana
