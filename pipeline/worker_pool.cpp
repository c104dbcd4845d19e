#include "pipeline/worker_pool.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <system_error>

#include "pipeline/fan_out.h"

namespace veltrana {

namespace {

void run_claimed_jobs(WorkerPool& pool, const std::function<void(uint32_t)>& job, uint32_t count) {
    for (uint32_t k = pool.next_job.fetch_add(1, std::memory_order_relaxed); k < count;
         k = pool.next_job.fetch_add(1, std::memory_order_relaxed))
        job(k);
}

void worker_loop(WorkerPool& pool) {
    raise_current_thread_priority();
    uint64_t seen = 0;
    std::unique_lock lock(pool.mutex);
    ++pool.parked_workers;
    pool.finished.notify_one();
    for (;;) {
        pool.wake.wait(lock, [&] { return pool.stopping || pool.run_number != seen; });
        if (pool.stopping) return;
        seen = pool.run_number;
        if (!pool.accepting) continue;  // woke after that run had ended
        const std::function<void(uint32_t)>* job = pool.job;
        uint32_t count = pool.job_count;
        ++pool.busy_workers;
        lock.unlock();
        run_claimed_jobs(pool, *job, count);
        lock.lock();
        if (--pool.busy_workers == 0) pool.finished.notify_one();
    }
}

// The process's address space in use, read without allocating (the first figure of statm).
std::size_t mapped_bytes() {
    int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[64] = {};
    ssize_t got = ::read(fd, text, sizeof(text) - 1);
    ::close(fd);
    if (got <= 0) return 0;
    std::size_t pages = std::strtoull(text, nullptr, 10);
    return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// The stack a thread gets when it is created without attributes; 0 when it cannot be told.
std::size_t new_thread_stack_bytes() {
    pthread_attr_t defaults;
    if (pthread_getattr_default_np(&defaults) != 0) return 0;
    std::size_t stack = 0;
    pthread_attr_getstacksize(&defaults, &stack);
    pthread_attr_destroy(&defaults);
    return stack;
}

}  // namespace

WorkerPool::~WorkerPool() { stop_worker_pool(*this); }

int usable_processor_count() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0) return 1;
    int count = CPU_COUNT(&allowed);
    return count > 0 ? count : 1;
}

int threads_within_address_space(int wanted) {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return wanted;
    std::size_t mapped = mapped_bytes();
    std::size_t room = limit.rlim_cur > mapped ? limit.rlim_cur - mapped : 0;
    std::size_t stack = new_thread_stack_bytes();
    if (stack == 0) return 0;
    return static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(std::max(wanted, 0)), room / 4 / stack));
}

int start_worker_pool(WorkerPool& pool, int thread_count) {
    pool.started = true;
    // The system may refuse a thread or the memory to hold one: the work runs on those we have.
    try {
        pool.threads.reserve(pool.threads.size() + static_cast<std::size_t>(std::max(thread_count, 0)));
        for (int k = 0; k < thread_count; ++k) pool.threads.emplace_back(worker_loop, std::ref(pool));
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    // Started threads allocate; a child process forked meanwhile could inherit a held lock.
    std::unique_lock lock(pool.mutex);
    pool.finished.wait(lock, [&] { return pool.parked_workers == pool.threads.size(); });
    return static_cast<int>(pool.threads.size());
}

void stop_worker_pool(WorkerPool& pool) {
    {
        std::lock_guard lock(pool.mutex);
        pool.stopping = true;
    }
    pool.wake.notify_all();
    for (std::thread& thread : pool.threads) thread.join();
    pool.threads.clear();
    pool.parked_workers = 0;
    pool.stopping = false;
}

void run_jobs(WorkerPool& pool, uint32_t count, const std::function<void(uint32_t)>& job) {
    if (count == 0) return;
    if (pool.threads.empty() || count == 1) {
        for (uint32_t k = 0; k < count; ++k) job(k);
        return;
    }
    {
        std::lock_guard lock(pool.mutex);
        pool.job = &job;
        pool.job_count = count;
        pool.next_job.store(0, std::memory_order_relaxed);
        pool.accepting = true;
        ++pool.run_number;
    }
    // Only as many workers as there are jobs beside the caller's: a short run on a big pool
    // does not pay for waking threads that would find nothing left.
    std::size_t helpers = std::min<std::size_t>(count - 1, pool.threads.size());
    for (std::size_t k = 0; k < helpers; ++k) pool.wake.notify_one();
    run_claimed_jobs(pool, job, count);
    std::unique_lock lock(pool.mutex);
    // Every job has been claimed: wait for the workers still running theirs, then let no
    // late waker join, so no thread holds this run's job once it returns.
    pool.finished.wait(lock, [&] { return pool.busy_workers == 0; });
    pool.accepting = false;
}

}  // namespace veltrana
