#pragma once
// The program's worker threads: created once, parked between runs, and woken to share out
// the numbered jobs of one run. The caller works on the jobs too and returns only when all
// are done, so a run is a fork and join like a fan-out, without creating threads per run.
// Each job writes its own part of the outputs, so the jobs themselves need no locks, and
// the results never depend on how many threads there are or which job ran where.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace veltrana {

struct WorkerPool {
    WorkerPool() = default;
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    ~WorkerPool();

    std::vector<std::thread> threads;
    bool started = false;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable finished;
    uint64_t run_number = 0;  // advanced for every run; a parked worker waits for a new one
    bool stopping = false;
    bool accepting = false;  // workers may join the current run
    const std::function<void(uint32_t)>* job = nullptr;
    uint32_t job_count = 0;
    std::atomic<uint32_t> next_job{0};
    uint32_t busy_workers = 0;  // workers between joining a run and running out of jobs
    std::size_t parked_workers = 0;  // started workers that have reached their first wait
};

// Processors this process may run on (its affinity mask, so taskset restricts it).
int usable_processor_count();

// `wanted`, or fewer under an address-space limit: as many threads as fit, at the stack size
// a new thread gets, in a quarter of the room left, so that their stacks never take the
// memory the object and its frames need.
int threads_within_address_space(int wanted);

// Starts `thread_count` parked threads beside the caller; fewer when the system refuses more.
// Returns how many were started.
int start_worker_pool(WorkerPool& pool, int thread_count);
void stop_worker_pool(WorkerPool& pool);

// Runs job(0) .. job(count - 1) on the pool's threads and the caller; returns when all are done.
// A pool that was never started runs them all on the caller, in order.
void run_jobs(WorkerPool& pool, uint32_t count, const std::function<void(uint32_t)>& job);

// Threads that take part in a run, the caller included.
inline int pool_participants(const WorkerPool& pool) { return static_cast<int>(pool.threads.size()) + 1; }

}  // namespace veltrana
