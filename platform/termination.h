#pragma once
// Ctrl+C and SIGTERM end the program at once, whatever it is doing: also while a modal
// box or the file chooser holds the user-interface thread. A chooser process started by
// the program is ended with it.
#include <sys/types.h>

namespace veltrana {

// Installs the handlers; the exit code is 128 + the signal number (130, 143).
void install_termination_handlers();

// The chooser process to end with the program; 0 when none runs.
void set_running_chooser(pid_t child);

// Holds the two signals back while a file is replaced, so that no temporary file is left
// behind, whichever thread takes them; a signal that arrived meanwhile ends the program when
// the last guard goes.
struct TerminationDeferral {
    TerminationDeferral();
    ~TerminationDeferral();
    TerminationDeferral(const TerminationDeferral&) = delete;
    TerminationDeferral& operator=(const TerminationDeferral&) = delete;
};

}  // namespace veltrana
