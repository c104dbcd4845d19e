#pragma once
// Shared helpers of the test programs: where the sample data lives, small file images.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "pipeline/frame_state.h"
#include "pipeline/mode_table.h"
#include "scene/feedback.h"
#include "scene/mesh.h"

namespace veltrana::testing {

// The plain first steps of a frame in its mode: the view cleared, the object turned, then centred.
const RenderModeEntry& start_plain_frame(FrameState& frame);

// The shared sample models folder; empty when it is absent (tests then skip).
std::filesystem::path models_dir();
std::filesystem::path samples_dir();
std::vector<uint8_t> read_file(const std::filesystem::path& path);

// A new folder of this process's own for one test's files, under the system's temporary
// folder: tests running beside it, in this build or another, never share it.
std::filesystem::path scratch_dir(const std::string& name);

// What the program printed on standard error without the "report: " lines of its commands.
std::string without_reports(const std::string& err);

// A fresh folder of its own for one test, removed with everything in it afterwards.
struct TempFolder {
    std::filesystem::path path;
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string file(const char* name) const { return (path / name).string(); }
};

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

#include <functional>
#include <memory>

namespace veltrana {
struct ProgramState;
enum class ButtonId : uint16_t;
}

namespace veltrana::testing {

// A state on a headless window of this screen size, with no object yet.
std::unique_ptr<ProgramState> make_headless_state(int screen_width = 1024, int screen_height = 768);

// A click on the panel button through the window procedure, the panel scrolled to it first.
void click_panel_button(ProgramState& state, ButtonId id);

// A box of two triangles per side after the given vertices and faces; with `low_x_first` the
// side at the lowest x comes first.
void add_box(std::vector<float>& xyz, std::vector<uint32_t>& abc, Float3 low, Float3 high, bool low_x_first = false);

// Puts the given triangles in the state's mesh and prepares it.
void load_triangles(ProgramState& state, const std::vector<float>& xyz, const std::vector<uint32_t>& abc);

// Under the sanitizers the address space is theirs: their shadow memory needs terabytes of it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool address_space_can_be_limited = false;
#else
inline constexpr bool address_space_can_be_limited = true;
#endif

// Every later block of 64 KB or more is a mapping of its own, unmapped when freed, and threads
// started later share one heap, so that free memory the process still holds cannot stand in
// for room under an address-space limit. Call it before the first thread starts.
void map_large_blocks_separately();

// Runs `work` while the process may map only `room_bytes` more than it has mapped now, and
// lifts the limit again; false (without running it) when the limit cannot be set. Nothing
// that may allocate on other threads should run meanwhile.
bool run_with_address_space_room(std::size_t room_bytes, const std::function<void()>& work);

}  // namespace veltrana::testing
