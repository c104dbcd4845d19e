#pragma once
// How long operations and allocations speak to the user without knowing the window:
// the progress strip and the modal failure box. Either hook may be absent (tests).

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
inline constexpr const char* object_file_error_text = "Not an 3d object file or read error.";
inline constexpr const char* raw_file_error_text = "Not an RAW 512X512 file or read error.";

}  // namespace veltrana
