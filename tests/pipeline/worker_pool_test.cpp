#include "pipeline/worker_pool.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "pipeline/fan_out.h"

namespace veltrana {
namespace {

struct PoolCase {
    const char* name;
    int threads;
    uint32_t jobs;
};

void PrintTo(const PoolCase& c, std::ostream* out) { *out << c.name; }

class WorkerPoolRuns : public ::testing::TestWithParam<PoolCase> {};

TEST_P(WorkerPoolRuns, EveryJobRunsExactlyOnceInEveryRun) {
    WorkerPool pool;
    start_worker_pool(pool, GetParam().threads);
    const uint32_t jobs = GetParam().jobs;
    // Totals over all runs. A job repeated after its run had ended could leave that run's own
    // check intact, but would push the total past 300.
    std::vector<std::atomic<uint32_t>> runs_of_job(jobs);
    // Many short runs one after the other: a worker that wakes late must never run a job
    // of a run that has ended.
    for (uint32_t run = 1; run <= 300; ++run) {
        // Plain integers suffice here: each job writes its own element, and the elements are read
        // after run_jobs returns.
        std::vector<uint32_t> seen(jobs, 0);
        run_jobs(pool, jobs, [&](uint32_t k) {
            seen[k] = run;
            runs_of_job[k].fetch_add(1, std::memory_order_relaxed);
        });
        for (uint32_t k = 0; k < jobs; ++k) ASSERT_EQ(seen[k], run) << "job " << k;
    }
    for (uint32_t k = 0; k < jobs; ++k) EXPECT_EQ(runs_of_job[k].load(), 300u) << "job " << k;
}

// With no threads asked for, the five jobs must still all run.
INSTANTIATE_TEST_SUITE_P(Sizes, WorkerPoolRuns,
                         ::testing::Values(PoolCase{"never_started", 0, 5}, PoolCase{"one_thread_one_job", 1, 1},
                                           PoolCase{"fewer_jobs_than_threads", 8, 3},
                                           PoolCase{"more_jobs_than_threads", 3, 97},
                                           PoolCase{"many_threads", 15, 400}),
                         [](const auto& info) { return std::string(info.param.name); });

// Frames as the program runs them: the workers woken once, then runs of every size, among them
// empty and single-job runs, and frames with no run at all; the pool sleeps between frames.
class AwakeWorkerPoolFrames : public ::testing::TestWithParam<PoolCase> {};

TEST_P(AwakeWorkerPoolFrames, EveryJobOfEveryRunRunsOnceWhileTheWorkersAreAwake) {
    WorkerPool pool;
    start_worker_pool(pool, GetParam().threads);
    const uint32_t sizes[] = {0, 1, 2, GetParam().jobs, 7, 0, GetParam().jobs * 3};
    std::vector<uint32_t> seen(GetParam().jobs * 3, 0);
    uint32_t run = 0;
    for (uint32_t frame = 0; frame < 200; ++frame) {
        AwakeWorkers awake(pool);
        if (frame % 5 == 4) continue;  // a frame with no work
        for (uint32_t size : sizes) {
            ++run;
            run_jobs(pool, size, [&](uint32_t k) { seen[k] = seen[k] == run - 1 ? run : 0; });
            for (uint32_t k = 0; k < size; ++k) ASSERT_EQ(seen[k], run) << "frame " << frame << ", job " << k;
            std::fill(seen.begin(), seen.end(), run);
        }
    }
    std::atomic<uint32_t> after{0};
    run_jobs(pool, 64, [&](uint32_t) { after.fetch_add(1, std::memory_order_relaxed); });  // asleep again
    EXPECT_EQ(after.load(), 64u);
}

INSTANTIATE_TEST_SUITE_P(Sizes, AwakeWorkerPoolFrames,
                         ::testing::Values(PoolCase{"never_started", 0, 5}, PoolCase{"one_thread", 1, 9},
                                           PoolCase{"more_jobs_than_threads", 3, 97},
                                           PoolCase{"many_threads", 15, 40}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FailureCase {
    const char* name;
    int threads;
    bool awake;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class WorkerPoolFailures : public ::testing::TestWithParam<FailureCase> {};

// A throwing job neither ends the process nor stops the run: the others run, the caller gets
// the exception once all are done, and the next run finds the pool as before.
TEST_P(WorkerPoolFailures, AThrowingJobReachesTheCallerAfterEveryOtherJobRan) {
    WorkerPool pool;
    start_worker_pool(pool, GetParam().threads);
    std::optional<AwakeWorkers> awake;
    if (GetParam().awake) awake.emplace(pool);
    for (int round = 0; round < 20; ++round) {
        std::vector<uint32_t> done(60, 0);
        auto job = [&](uint32_t k) {
            if (k % 17 == 3) throw std::runtime_error("job " + std::to_string(k));
            done[k] += 1;
        };
        EXPECT_THROW(run_jobs(pool, 60, job), std::runtime_error);
        for (uint32_t k = 0; k < 60; ++k) ASSERT_EQ(done[k], k % 17 == 3 ? 0u : 1u) << "job " << k;
        std::vector<uint32_t> again(60, 0);
        run_jobs(pool, 60, [&](uint32_t k) { again[k] += 1; });
        ASSERT_EQ(again, std::vector<uint32_t>(60, 1));
    }
}

INSTANTIATE_TEST_SUITE_P(Pools, WorkerPoolFailures,
                         ::testing::Values(FailureCase{"never_started", 0, false}, FailureCase{"one_thread", 1, false},
                                           FailureCase{"asleep", 6, false}, FailureCase{"awake", 6, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Wakes nest: the workers sleep again only when the outermost one ends.
TEST(WorkerPool, WakesNestAndTheLastParkLetsTheWorkersSleep) {
    WorkerPool pool;
    start_worker_pool(pool, 4);
    {
        AwakeWorkers frame(pool);
        {
            AwakeWorkers pass(pool);
            EXPECT_TRUE(pool.awake.load());
        }
        EXPECT_TRUE(pool.awake.load());
    }
    EXPECT_FALSE(pool.awake.load());
}

TEST(WorkerPool, UsesAtLeastOneProcessor) { EXPECT_GE(usable_processor_count(), 1); }

// What each worker wrote is seen by the caller once the fan-out returns.
TEST(FanOut, EveryWorkerRunsItsSliceOnceBeforeTheCallReturns) {
    for (int workers = 1; workers <= max_fan_out; ++workers) {
        std::array<std::vector<int>, max_fan_out> slices;
        fan_out(workers, [&](int k) { slices[k].assign(1000, k + 1); });
        for (int k = 0; k < max_fan_out; ++k)
            EXPECT_EQ(slices[k], std::vector<int>(k < workers ? 1000 : 0, k + 1)) << workers << " workers, slice " << k;
    }
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
std::size_t mapped_bytes() {
    std::size_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// In a child whose address space has room for about two thread stacks more.
template <typename Check>
int exit_code_with_little_address_space(Check&& check) {
    pid_t child = fork();
    if (child == 0) {
        // Measured in the child itself, so the 24 MiB come on top of what it has mapped at this
        // moment.
        rlimit limit{mapped_bytes() + (24u << 20), RLIM_INFINITY};
        setrlimit(RLIMIT_AS, &limit);
        // _exit skips the exit handlers and the flushing of buffers copied from the parent, which
        // would otherwise print pending output twice.
        _exit(check() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal gives 128 plus its number, for example 139 for signal 11, so a
    // crash cannot pass for success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(WorkerPool, WhenTheSystemRefusesThreadsTheWorkRunsOnThoseItHas) {
    int code = exit_code_with_little_address_space([] {
        WorkerPool pool;
        int started = start_worker_pool(pool, 64);
        std::vector<uint32_t> done(50, 0);
        run_jobs(pool, 50, [&](uint32_t k) { done[k] += 1; });
        bool all_once = std::all_of(done.begin(), done.end(), [](uint32_t n) { return n == 1; });
        // The first condition proves that threads really were refused; without it the test could
        // pass with all 64 running.
        return started < 64 && all_once;
    });
    EXPECT_EQ(code, 0);
}

TEST(WorkerPool, UnderAnAddressSpaceLimitFewerThreadsAreWanted) {
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    if (limit.rlim_cur == RLIM_INFINITY) {
        EXPECT_EQ(threads_within_address_space(64), 64);
    }
    // Room for a few thread stacks: far fewer than 64 fit in a quarter of it.
    EXPECT_EQ(exit_code_with_little_address_space([] { return threads_within_address_space(64) < 8; }), 0);
}

TEST(FanOut, WhenTheSystemRefusesThreadsTheCallerRunsTheirSlices) {
    int code = exit_code_with_little_address_space([] {
        std::vector<std::thread> holders;  // use up the room for stacks first
        std::atomic<bool> release{false};
        try {
            // Each holder keeps its stack mapped until release is set. The first refused thread
            // throws and ends the loop, leaving the earlier ones in the vector.
            for (int k = 0; k < 64; ++k) holders.emplace_back([&] { while (!release) usleep(1000); });
        } catch (const std::system_error&) {
        }
        std::array<int, 4> done{};
        fan_out(4, [&](int k) { done[k] += 1; });
        // Must come before the joins, since the holders loop until they see it.
        release = true;
        for (std::thread& t : holders) t.join();
        return done == std::array<int, 4>{1, 1, 1, 1};
    });
    EXPECT_EQ(code, 0);
}
#endif

}  // namespace
}  // namespace veltrana
