#pragma once
// Shared helpers of the test programs: where the sample data lives, small file images.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "scene/feedback.h"

namespace veltrana::testing {

// The shared sample models folder; empty when it is absent (tests then skip).
std::filesystem::path models_dir();
std::filesystem::path samples_dir();
std::vector<uint8_t> read_file(const std::filesystem::path& path);

// Records what a routine reports to the user: progress texts and failure boxes.
struct FeedbackLog {
    std::vector<std::string> progress;
    std::vector<std::string> failures;
};
Feedback logging_feedback(FeedbackLog& log);

// A 3DS image of mesh objects, each a vertex list and a face list, built by the test.
struct TestObject {
    std::vector<float> xyz;          // 3 floats per vertex
    std::vector<uint16_t> abc;       // 3 indices per face
};
std::vector<uint8_t> make_3ds_image(const std::vector<TestObject>& objects);

}  // namespace veltrana::testing

#include <memory>

namespace veltrana {
struct ProgramState;
}

namespace veltrana::testing {

// A state on a headless window of this screen size, with no object yet.
std::unique_ptr<ProgramState> make_headless_state(int screen_width = 1024, int screen_height = 768);

// Puts the given triangles in the state's mesh and prepares it.
void load_triangles(ProgramState& state, const std::vector<float>& xyz, const std::vector<uint32_t>& abc);

}  // namespace veltrana::testing
