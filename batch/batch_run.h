#pragma once
// A batch run: every input file through one task, files in parallel, each file's pictures on
// its share of the threads; progress while it runs, report lines in the order of the inputs.
#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "batch/batch_engine.h"

namespace veltrana::batch {

// Exit codes of the batch commands.
inline constexpr int exit_all_done = 0;
inline constexpr int exit_some_failed = 1;
inline constexpr int exit_usage = 2;  // a bad command line, or an output that cannot be made

// With `threads` threads and `file_count` files: files at once, about the square root of the
// threads (never more than there are files), each worker's pictures drawn on its share of the
// threads. Loads running side by side contend for the process's memory mappings, so fewer
// files at once, each drawn on more threads, finish sooner than one file per thread.
struct ThreadPlan {
    std::vector<int> frame_threads;  // one entry per file at once; they add up to the threads
};
ThreadPlan plan_threads(int threads, std::size_t file_count);

// The name each input's outputs start with: its file name without the extension, followed by
// "-2", "-3", ... where an earlier input already has that name (same name, other folder).
std::vector<std::string> output_stems(const std::vector<std::string>& files);

struct FileOutcome {
    bool failed = false;
    std::string line;         // for the progress display: the file and what came of it
    std::string report_line;  // one JSON object, no line end
};

// One input file through a workspace of its worker; `index` is its place on the command line.
using FileTask = std::function<FileOutcome(Workspace& workspace, std::size_t index)>;

struct RunSettings {
    std::vector<std::string> files;
    int threads = 0;               // 0: as many as the process may use processors
    std::FILE* report = nullptr;   // null: no report
    std::FILE* progress = stderr;
};

// Runs every file; exit_all_done, or exit_some_failed when any file failed.
int run_files(const RunSettings& settings, const FileTask& task);

}  // namespace veltrana::batch
