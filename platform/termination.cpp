#include "platform/termination.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace veltrana {

namespace {

// The one piece of state a signal handler can reach: it must be a plain global.
volatile sig_atomic_t running_chooser = 0;

extern "C" void end_on_signal(int signal_number) {
    pid_t child = running_chooser;
    if (child > 0) ::kill(child, SIGTERM);
    ::_exit(128 + signal_number);
}

sigset_t termination_signals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

}  // namespace

void install_termination_handlers() {
    struct sigaction action {};
    action.sa_handler = end_on_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void set_running_chooser(pid_t child) { running_chooser = child; }

TerminationDeferral::TerminationDeferral() {
    sigset_t signals = termination_signals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

TerminationDeferral::~TerminationDeferral() {
    sigset_t signals = termination_signals();
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
}

}  // namespace veltrana
