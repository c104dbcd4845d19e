// Ctrl+C and SIGTERM end the program at once, except while a file is being replaced.
#include "platform/termination.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <utility>

namespace veltrana {
namespace {

struct ChildEnd {
    int exit_code = -1;
    bool finished_replacing = false;
};

// In a child with the handlers installed: the signal is sent to another thread of the process
// (any thread may take it) while the deferral is held; the child reports through a pipe
// whether it got as far as the end of the deferral.
ChildEnd end_of_child_signalled_while_deferring(int signal_number) {
    int report[2];
    if (::pipe(report) != 0) return {};
    pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        install_termination_handlers();
        std::atomic<bool> signalled{false};
        // Started before, as the worker threads are; it runs until the signal was sent to it.
        std::thread other([&] {
            while (!signalled) ::usleep(1000);
        });
        {
            TerminationDeferral deferral;
            ::pthread_kill(other.native_handle(), signal_number);
            signalled = true;
            other.join();
            char done = 'd';
            if (::write(report[1], &done, 1) != 1) ::_exit(3);
        }
        ::_exit(0);  // not reached: the deferred signal ends the child
    }
    ::close(report[1]);
    ChildEnd end;
    char got = 0;
    end.finished_replacing = ::read(report[0], &got, 1) == 1 && got == 'd';
    ::close(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    end.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return end;
}

TEST(Termination, ASignalWhileAFileIsReplacedEndsTheProgramAfterwardsWhicheverThreadTakesIt) {
    for (auto [signal_number, exit_code] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
        ChildEnd end = end_of_child_signalled_while_deferring(signal_number);
        EXPECT_TRUE(end.finished_replacing) << "signal " << signal_number;
        EXPECT_EQ(end.exit_code, exit_code) << "signal " << signal_number;
    }
}

}  // namespace
}  // namespace veltrana
