#pragma once
// Work that may crash or hang on outside data, run in a child process with a time limit: the
// child writes its answer into a pipe, the parent reads it and ends the child when time is up.
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>

namespace veltrana {

struct ChildRun {
    pid_t pid = 0;
    int from_child = -1;
    std::chrono::steady_clock::time_point deadline;
};

// Starts `work` in a child, which gets the pipe's writing end and ends when `work` returns; it
// ends with the parent too. False when no child could be started.
bool start_child(ChildRun& run, std::chrono::milliseconds limit, const std::function<void(int to_parent)>& work);

// Writes all of `data` (in the child); false when the parent is gone.
bool write_to_parent(int to_parent, const void* data, std::size_t size);

// In the child: the whole pages of memory it shares with the parent in [data, data + size)
// leave its resident set; they read as zeros here afterwards, and the parent keeps them.
void release_pages_in_child(const void* data, std::size_t size);

// Reads exactly `size` bytes of the child's answer; false when the child ended first or the
// time is up.
bool read_from_child(ChildRun& run, void* data, std::size_t size);

enum class ChildEnd { exited, crashed, out_of_time };

// Waits for the child (ending it first when it is out of time) and closes the pipe.
ChildEnd finish_child(ChildRun& run);

}  // namespace veltrana
