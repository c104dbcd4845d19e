#pragma once
// The times the batch reports.
#include <chrono>

namespace veltrana::batch {

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace veltrana::batch
