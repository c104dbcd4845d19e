#pragma once
// The program's worker threads: created once, parked between frames, and woken to share out
// the numbered jobs of one run. The caller works on the jobs too and returns only when all
// are done, so a run is a fork and join like a fan-out, without creating threads per run.
// Between wake_workers and park_workers (a frame's runs) the workers spin for the next run
// instead of sleeping, so that a run costs no system call; outside that they sleep.
// Each job writes its own part of the outputs, so the jobs themselves need no locks, and
// the results never depend on how many threads there are or which job ran where.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace veltrana {

// A job to call by number, held without a copy: a run never outlives the caller's job, so a
// run takes no memory for it.
struct JobRef {
    const void* job = nullptr;
    void (*call)(const void* job, uint32_t k) = nullptr;
    void operator()(uint32_t k) const { call(job, k); }
};

struct WorkerPool {
    WorkerPool() = default;
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    ~WorkerPool();

    std::vector<std::thread> threads;
    bool started = false;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable parked;
    // The current run: its number (bits 33 up), whether workers may still join it (bit 32)
    // and how many have joined and not yet left (the low 32 bits).
    std::atomic<uint64_t> run_word{0};
    std::atomic<bool> awake{false};  // workers spin for the next run rather than sleep
    int awake_holds = 0;              // wakes not yet matched by a park
    std::atomic<bool> stopping{false};
    JobRef job;
    uint32_t job_count = 0;
    std::atomic<uint32_t> next_job{0};
    std::exception_ptr failure;      // the first exception a job of the current run threw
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
// A pool that was never started runs them all on the caller, in order. When jobs throw, the
// others still run and the first exception is thrown again on the caller once all are done.
void run_job_ref(WorkerPool& pool, uint32_t count, JobRef job);
template <typename Job>
void run_jobs(WorkerPool& pool, uint32_t count, const Job& job) {
    run_job_ref(pool, count, {&job, [](const void* held, uint32_t k) { (*static_cast<const Job*>(held))(k); }});
}

// Keeps the workers spinning for runs until park_workers; several wakes need as many parks.
void wake_workers(WorkerPool& pool);
void park_workers(WorkerPool& pool);

// The workers awake for the lifetime of this record: one wake for all the runs of a frame.
struct AwakeWorkers {
    explicit AwakeWorkers(WorkerPool& pool) : pool(pool) { wake_workers(pool); }
    AwakeWorkers(const AwakeWorkers&) = delete;
    AwakeWorkers& operator=(const AwakeWorkers&) = delete;
    ~AwakeWorkers() { park_workers(pool); }
    WorkerPool& pool;
};

// Threads that take part in a run, the caller included.
inline int pool_participants(const WorkerPool& pool) { return static_cast<int>(pool.threads.size()) + 1; }

}  // namespace veltrana
