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
#include <utility>

#include "pipeline/fan_out.h"

namespace veltrana {

namespace {

constexpr int run_number_shift = 33;
constexpr uint64_t joinable_bit = uint64_t{1} << 32;
constexpr int spins_before_yielding = 2048;

uint64_t run_number(uint64_t word) { return word >> run_number_shift; }

void pause_or_yield(int spins) {
    if (spins < spins_before_yielding) __builtin_ia32_pause();
    else std::this_thread::yield();  // a loaded machine: let the processor go to others
}

void keep_first_failure(WorkerPool& pool) {
    std::lock_guard lock(pool.mutex);
    if (!pool.failure) pool.failure = std::current_exception();
}

void run_claimed_jobs(WorkerPool& pool, JobRef job, uint32_t count) {
    for (uint32_t k = pool.next_job.fetch_add(1, std::memory_order_relaxed); k < count;
         k = pool.next_job.fetch_add(1, std::memory_order_relaxed)) {
        try {
            job(k);
        } catch (...) {
            keep_first_failure(pool);
        }
    }
}

// The run word once it differs from run `seen`, or stopping; spins while the pool is awake.
uint64_t wait_for_run(WorkerPool& pool, uint64_t seen) {
    for (int spins = 0;; ++spins) {
        uint64_t word = pool.run_word.load(std::memory_order_acquire);
        if (run_number(word) != seen || pool.stopping.load(std::memory_order_relaxed)) return word;
        if (pool.awake.load(std::memory_order_relaxed)) {
            pause_or_yield(spins);
            continue;
        }
        std::unique_lock lock(pool.mutex);
        pool.wake.wait(lock, [&] {
            return pool.stopping.load(std::memory_order_relaxed) || pool.awake.load(std::memory_order_relaxed) ||
                   run_number(pool.run_word.load(std::memory_order_relaxed)) != seen;
        });
    }
}

// Joins the run the word names while it still takes workers.
bool join_run(WorkerPool& pool, uint64_t word) {
    uint64_t run = run_number(word);
    while (run_number(word) == run && (word & joinable_bit) != 0) {
        if (pool.run_word.compare_exchange_weak(word, word + 1, std::memory_order_acquire, std::memory_order_acquire))
            return true;
    }
    return false;
}

void worker_loop(WorkerPool& pool) {
    raise_current_thread_priority();
    {
        std::lock_guard lock(pool.mutex);
        ++pool.parked_workers;
    }
    pool.parked.notify_one();
    uint64_t seen = 0;
    for (;;) {
        uint64_t word = wait_for_run(pool, seen);
        if (pool.stopping.load(std::memory_order_acquire)) return;
        seen = run_number(word);
        if (!join_run(pool, word)) continue;  // woke after that run had ended
        run_claimed_jobs(pool, pool.job, pool.job_count);
        pool.run_word.fetch_sub(1, std::memory_order_release);
    }
}

// Waits for the joined workers to leave and takes the run's joinable bit away in one step,
// so that no late waker joins and no thread holds this run's job once the caller returns.
void close_run(WorkerPool& pool, uint64_t open_word) {
    for (int spins = 0;; ++spins) {
        uint64_t expected = open_word;
        if (pool.run_word.compare_exchange_weak(expected, open_word & ~joinable_bit, std::memory_order_acquire,
                                                std::memory_order_relaxed))
            return;
        pause_or_yield(spins);
    }
}

void run_on_caller(uint32_t count, JobRef job) {
    std::exception_ptr failure;
    for (uint32_t k = 0; k < count; ++k) {
        try {
            job(k);
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
}

// Sleeping workers for the jobs beside the caller's: a short run on a big pool does not pay
// for waking threads that would find nothing left.
void wake_sleepers(WorkerPool& pool, uint32_t count) {
    { std::lock_guard lock(pool.mutex); }  // a worker checking for a run now sees it or sleeps
    std::size_t helpers = std::min<std::size_t>(count - 1, pool.threads.size());
    if (helpers == pool.threads.size()) {
        pool.wake.notify_all();
        return;
    }
    for (std::size_t k = 0; k < helpers; ++k) pool.wake.notify_one();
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
    pool.parked.wait(lock, [&] { return pool.parked_workers == pool.threads.size(); });
    return static_cast<int>(pool.threads.size());
}

void stop_worker_pool(WorkerPool& pool) {
    {
        std::lock_guard lock(pool.mutex);
        pool.stopping.store(true, std::memory_order_release);
    }
    pool.wake.notify_all();
    for (std::thread& thread : pool.threads) thread.join();
    pool.threads.clear();
    pool.parked_workers = 0;
    pool.stopping.store(false, std::memory_order_relaxed);
}

void run_job_ref(WorkerPool& pool, uint32_t count, JobRef job) {
    if (count == 0) return;
    if (pool.threads.empty() || count == 1) {
        run_on_caller(count, job);
        return;
    }
    pool.job = job;
    pool.job_count = count;
    pool.next_job.store(0, std::memory_order_relaxed);
    uint64_t open_word = ((run_number(pool.run_word.load(std::memory_order_relaxed)) + 1) << run_number_shift) | joinable_bit;
    pool.run_word.store(open_word, std::memory_order_release);
    if (!pool.awake.load(std::memory_order_relaxed)) wake_sleepers(pool, count);
    run_claimed_jobs(pool, job, count);
    close_run(pool, open_word);
    if (pool.failure) std::rethrow_exception(std::exchange(pool.failure, nullptr));
}

void wake_workers(WorkerPool& pool) {
    if (pool.awake_holds++ != 0 || pool.threads.empty()) return;
    {
        std::lock_guard lock(pool.mutex);
        pool.awake.store(true, std::memory_order_relaxed);
    }
    pool.wake.notify_all();
}

void park_workers(WorkerPool& pool) {
    if (--pool.awake_holds == 0) pool.awake.store(false, std::memory_order_relaxed);
}

}  // namespace veltrana
