#pragma once
// How long operations and allocations speak to the user without knowing the window:
// the progress strip and the modal failure box. Either hook may be absent (tests).
#include <new>

namespace veltrana {

struct Feedback {
    void* context = nullptr;
    void (*progress)(void* context, const char* text) = nullptr;
    void (*failure)(void* context, const char* text) = nullptr;  // modal box, error icon
};

inline void report_progress(const Feedback& feedback, const char* text) {
    if (feedback.progress != nullptr) feedback.progress(feedback.context, text);
}

inline void report_failure(const Feedback& feedback, const char* text) {
    if (feedback.failure != nullptr) feedback.failure(feedback.context, text);
}

inline constexpr const char* memory_fail_text = "Memory fail.";

// Runs `work`, which gives false after reporting its own failure; a container that finds no
// memory inside it is reported as "Memory fail." and gives false too. `work` must change
// nothing it is meant to leave alone before its last allocation.
template <typename Work>
bool reporting_memory_failure(const Feedback& feedback, Work&& work) {
    try {
        return work();
    } catch (const std::bad_alloc&) {
        report_failure(feedback, memory_fail_text);
        return false;
    }
}
inline constexpr const char* object_file_error_text = "Not an 3d object file or read error.";
inline constexpr const char* raw_file_error_text = "Not an RAW 512X512 file or read error.";

}  // namespace veltrana
