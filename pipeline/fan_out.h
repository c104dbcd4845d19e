#pragma once
// The worker fan-out: N workers, each with its fixed band or slice number, started
// together and joined by one wait for all. Workers share only read-only state and
// write disjoint parts of the outputs, so nothing here locks.
#include <array>
#include <new>
#include <system_error>
#include <thread>

namespace veltrana {

inline constexpr int max_fan_out = 4;

// Restricts the calling thread to one processor, where the machine allows it.
void pin_current_thread(int processor);
// Raises the calling thread's priority where the user may; otherwise it keeps its own.
void raise_current_thread_priority();

// A worker the system cannot start (no thread, or no memory to hold one) runs on the caller
// once the others are under way: the slices are independent, so the results are the same.
template <typename Work>
void fan_out(int worker_count, Work&& work) {
    std::array<std::thread, max_fan_out> workers;
    for (int k = 0; k < worker_count; ++k) {
        try {
            workers[k] = std::thread([&work, k] {
                raise_current_thread_priority();
                work(k);
            });
        } catch (const std::system_error&) {
        } catch (const std::bad_alloc&) {
        }
    }
    for (int k = 0; k < worker_count; ++k) {
        if (workers[k].joinable()) workers[k].join();
        else work(k);
    }
}

// Slice k of n records among four workers: q = n / 4 records each, the last also the rest.
struct Slice {
    uint32_t first, end;
};
inline Slice worker_slice(uint32_t count, int worker, int worker_count = 4) {
    uint32_t q = count / static_cast<uint32_t>(worker_count);
    uint32_t first = static_cast<uint32_t>(worker) * q;
    uint32_t end = worker == worker_count - 1 ? count : first + q;
    return {first, end};
}

}  // namespace veltrana
