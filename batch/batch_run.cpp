/*
 * Runs a task over the input files on several threads. run_files plans the threads, orders the
 * files by size and starts the workers; each worker takes the next place from a shared counter and
 * stores its outcome in Finished. The calling thread meanwhile waits there, shows files as they
 * arrive and writes report lines in input order. It goes on until an outcome has come for each
 * file, so a worker has to store one even when the file fails.
 */
#include "batch/batch_run.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <system_error>
#include <thread>

#include "batch/json_text.h"
#include "batch/progress.h"
#include "pipeline/worker_pool.h"

namespace veltrana::batch {

namespace {

// Finished files, kept until every file before them has been reported.
struct Finished {
    // Guards outcomes and arrival_order, which the workers fill while the calling thread reads
    // them.
    std::mutex mutex;
    std::condition_variable arrived;
    // By place on the command line; sized before the workers start, and empty until that file is
    // finished.
    std::vector<std::optional<FileOutcome>> outcomes;
    std::vector<std::size_t> arrival_order;
};

FileOutcome memory_failure(const std::string& file) {
    const std::string reason = "not enough memory to work on it";
    return {true, file + ": " + reason, failed_file_json(file, reason)};
}

// A file whose buffers cannot be had fails alone; the run goes on with the next.
FileOutcome run_task(const FileTask& task, Workspace* workspace, const std::string& file, std::size_t index) {
    if (workspace == nullptr) return memory_failure(file);
    // Only bad_alloc is caught, so a task has to return other failures in its outcome: an
    // exception that leaves a thread ends the program.
    try {
        return task(*workspace, index);
    } catch (const std::bad_alloc&) {
        return memory_failure(file);
    }
}

// The largest files first, so that the run does not wait for one big file started last.
std::vector<std::size_t> work_order(const std::vector<std::string>& files) {
    std::vector<uintmax_t> sizes;
    for (const std::string& file : files) {
        std::error_code error;
        const uintmax_t size = std::filesystem::file_size(file, error);
        // file_size returns the largest value on error, which would sort such a file first; 0
        // sorts it last.
        sizes.push_back(error ? 0 : size);
    }
    std::vector<std::size_t> order(files.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Stable, so equal sizes keep the order of the command line: sizes 10, 300, 300 give 1, 2, 0.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });
    return order;
}

void work_through_files(const RunSettings& settings, const FileTask& task, int frame_threads,
                        const std::vector<std::size_t>& order, std::atomic<std::size_t>& next, Finished& finished) {
    WorkspaceHandle workspace = make_workspace(frame_threads);
    // next++ hands each place to one worker. A worker without a workspace still goes through its
    // places, and run_task gives each of those files a failure.
    for (std::size_t place = next++; place < order.size(); place = next++) {
        const std::size_t index = order[place];
        FileOutcome outcome = run_task(task, workspace.get(), settings.files[index], index);
        std::lock_guard lock(finished.mutex);
        finished.outcomes[index] = std::move(outcome);
        finished.arrival_order.push_back(index);
        finished.arrived.notify_one();
    }
}

// Shows each file as it finishes and writes the report in the order of the inputs.
bool report_as_files_finish(const RunSettings& settings, Finished& finished) {
    ProgressDisplay display = make_progress_display(settings.progress, settings.files.size());
    bool any_failed = false;
    std::size_t shown = 0, reported = 0;
    std::unique_lock lock(finished.mutex);
    while (reported < settings.files.size()) {
        finished.arrived.wait(lock, [&] { return finished.arrival_order.size() > shown; });
        for (; shown < finished.arrival_order.size(); ++shown) {
            const FileOutcome& outcome = *finished.outcomes[finished.arrival_order[shown]];
            any_failed |= outcome.failed;
            show_file_finished(display, outcome.line, outcome.failed);
        }
        for (; reported < settings.files.size() && finished.outcomes[reported]; ++reported) {
            // The file still counts as reported, because the outer loop ends on that count.
            if (settings.report == nullptr) continue;
            std::fprintf(settings.report, "%s\n", finished.outcomes[reported]->report_line.c_str());
            std::fflush(settings.report);
        }
    }
    finish_progress(display);
    return any_failed;
}

}  // namespace

ThreadPlan plan_threads(int threads, std::size_t file_count) {
    const int total = std::max(threads, 1);
    // For 8 threads and 20 files, the root of 8 rounded up is 3 files at once, with 3, 3 and 2
    // threads. total is at least 1, so root is too, as the clamp from 1 to root needs.
    const auto root = static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(total))));
    const int at_once = static_cast<int>(std::clamp<std::size_t>(file_count, 1, root));
    ThreadPlan plan;
    for (int worker = 0; worker < at_once; ++worker)
        plan.frame_threads.push_back(total / at_once + (worker < total % at_once ? 1 : 0));
    return plan;
}

std::vector<std::string> output_stems(const std::vector<std::string>& files) {
    std::vector<std::string> stems;
    std::set<std::string> taken;
    for (const std::string& file : files) {
        std::string stem = std::filesystem::path(file).stem().string();
        if (stem.empty() || stem == "." || stem == "..") stem = "mesh";
        std::string candidate = stem;
        // taken holds the final names, numbers included: after a/part.obj and b/part.obj gave part
        // and part-2, a file part-2.obj becomes part-2-2.
        for (int copy = 2; taken.count(candidate) != 0; ++copy) candidate = stem + "-" + std::to_string(copy);
        taken.insert(candidate);
        stems.push_back(candidate);
    }
    return stems;
}

int run_files(const RunSettings& settings, const FileTask& task) {
    const int threads = settings.threads > 0 ? settings.threads : usable_processor_count();
    const ThreadPlan plan = plan_threads(threads, settings.files.size());
    Finished finished;
    finished.outcomes.resize(settings.files.size());
    const std::vector<std::size_t> order = work_order(settings.files);
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    try {
        for (int frame_threads : plan.frame_threads)
            workers.emplace_back(work_through_files, std::cref(settings), std::cref(task), frame_threads,
                                 std::cref(order), std::ref(next), std::ref(finished));
    } catch (const std::system_error&) {
        // Workers that did start take all the files between them through next. Only when none did
        // does the calling thread do the work itself, and the display then follows at the end.
        if (workers.empty()) work_through_files(settings, task, threads, order, next, finished);
    }
    const bool any_failed = report_as_files_finish(settings, finished);
    // The workers hold references to the locals above, so they have to end before the return.
    for (std::thread& worker : workers) worker.join();
    return any_failed ? exit_some_failed : exit_all_done;
}

}  // namespace veltrana::batch
