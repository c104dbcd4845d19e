#include "platform/termination.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace veltrana {

namespace {

// The state a signal handler can reach must be plain globals; lock-free atomics are safe in one.
std::atomic<pid_t> running_chooser{0};
std::atomic<int> deferrals{0};
std::atomic<int> deferred_signal{0};
static_assert(std::atomic<pid_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

[[noreturn]] void end_program(int signal_number) {
    pid_t child = running_chooser.load();
    if (child > 0) ::kill(child, SIGTERM);
    ::_exit(128 + signal_number);
}

// Any thread of the process may take the signal, so the deferral is a flag every thread sees
// rather than a signal mask, which would hold back only the thread that set it.
extern "C" void end_on_signal(int signal_number) {
    if (deferrals.load() > 0) {
        deferred_signal.store(signal_number);
        return;
    }
    end_program(signal_number);
}

}  // namespace

void install_termination_handlers() {
    struct sigaction action {};
    action.sa_handler = end_on_signal;
    action.sa_flags = SA_RESTART;  // a deferred signal must not break the write it waits for
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void set_running_chooser(pid_t child) { running_chooser.store(child); }

TerminationDeferral::TerminationDeferral() { deferrals.fetch_add(1); }

TerminationDeferral::~TerminationDeferral() {
    if (deferrals.fetch_sub(1) == 1 && deferred_signal.load() != 0) end_program(deferred_signal.load());
}

}  // namespace veltrana
