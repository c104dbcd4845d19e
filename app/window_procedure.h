#pragma once
// Turns window messages into actions; every message that does not return early ends
// with the command of the button it stepped.
#include "platform/platform.h"

namespace veltrana {

struct ProgramState;

void window_procedure(ProgramState& state, const Message& message);

}  // namespace veltrana
