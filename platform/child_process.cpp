/*
 * Runs a piece of work in a forked child that answers through a pipe, under one deadline for the
 * whole run. The parent calls start_child, then read_from_child as often as needed, then
 * finish_child, which reaps the process and closes the pipe; the child sends its answer with
 * write_to_parent.
 */
#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace veltrana {

namespace {

int milliseconds_left(const ChildRun& run) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(run.deadline - std::chrono::steady_clock::now());
    // Less than a whole millisecond counts as 0; the cap keeps the value within poll's int.
    return left.count() > 0 ? static_cast<int>(std::min<long long>(left.count(), 1 << 30)) : 0;
}

void become_child(pid_t parent, int to_parent, const std::function<void(int)>& work) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A parent that died before the prctl took effect sends no signal, but the parent id has
    // changed by then.
    if (getppid() != parent) _exit(1);
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    // Writing to a closed pipe then fails with an error that write_to_parent returns as false,
    // instead of killing the child.
    signal(SIGPIPE, SIG_IGN);
    // What the work says while it breaks down is no message for the user.
    int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (quiet >= 0) dup2(quiet, STDERR_FILENO);
    work(to_parent);
    _exit(0);
}

}  // namespace

bool start_child(ChildRun& run, std::chrono::milliseconds limit, const std::function<void(int to_parent)>& work) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return false;
    // A large answer passes in fewer turns between the two processes.
    fcntl(ends[1], F_SETPIPE_SZ, 1 << 20);
    pid_t parent = getpid();
    pid_t child = fork();
    if (child < 0) {
        close(ends[0]);
        close(ends[1]);
        return false;
    }
    if (child == 0) {
        close(ends[0]);
        become_child(parent, ends[1], work);
    }
    // With this copy open, the parent would never see end of file when the child exits.
    close(ends[1]);
    run.pid = child;
    run.from_child = ends[0];
    run.deadline = std::chrono::steady_clock::now() + limit;
    return true;
}

bool write_to_parent(int to_parent, const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t put = write(to_parent, bytes, size);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        bytes += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

void release_pages_in_child(const void* data, std::size_t size) {
    auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    // Rounds inwards so that neighbouring data keeps its pages: with 4096-byte pages, 10000 bytes
    // at 4100 release only 8192 to 12288.
    uintptr_t first = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
    uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(page - 1);
    if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
}

bool read_from_child(ChildRun& run, void* data, std::size_t size) {
    char* bytes = static_cast<char*>(data);
    while (size > 0) {
        pollfd ready{run.from_child, POLLIN, 0};
        // The time left is worked out anew each turn, so partial reads cannot extend the deadline.
        int polled = poll(&ready, 1, milliseconds_left(run));
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) return false;
        ssize_t got = read(run.from_child, bytes, size);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

ChildEnd finish_child(ChildRun& run) {
    bool out_of_time = milliseconds_left(run) == 0;
    if (out_of_time) kill(run.pid, SIGKILL);
    // Closed before the wait, so a child blocked on a full pipe gets a write error and can end.
    close(run.from_child);
    run.from_child = -1;
    int status = 0;
    while (waitpid(run.pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.pid = 0;
    if (out_of_time) return ChildEnd::out_of_time;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ChildEnd::exited : ChildEnd::crashed;
}

}  // namespace veltrana
