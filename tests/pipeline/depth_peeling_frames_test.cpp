// Depth-peeling frames through the frame driver's steps: the storage a frame asks for, what it
// shows when the storage cannot be had, and that nothing is asked for when nothing is on screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "app/frame_inputs.h"
#include "app/program_state.h"
#include "pipeline/band_dispatch.h"
#include "pipeline/depth_peeling.h"
#include "pipeline/element_drawers.h"
#include "pipeline/frame_driver.h"
#include "meshops/prepare_object.h"
#include "scene/builtin_objects.h"
#include "support/test_support.h"

namespace veltrana {
namespace {

constexpr uint32_t peeling_mode = 20;

// What the storage sources were asked for.
std::vector<std::size_t> requests;

bool recorded_storage(Block<float>& storage, std::size_t count) {
    requests.push_back(count);
    return take_fragment_storage(storage, count);
}

bool no_storage(Block<float>&, std::size_t count) {
    requests.push_back(count);
    return false;
}

class PeelingFrames : public ::testing::Test {
protected:
    std::unique_ptr<ProgramState> state = testing::make_headless_state(1024, 768);
    testing::FeedbackLog log;

    void SetUp() override {
        requests.clear();
        build_heart(state->mesh, {});
        prepare_object(state->mesh, current_projection(state->panel), false, {});
        set_choice(state->panel, ButtonId::draw_model, peeling_mode);
        state->rotation.steps[0] = 20, state->rotation.steps[1] = 70, state->rotation.steps[2] = 0;
    }
    std::size_t pixels() const { return static_cast<std::size_t>(state->view.width) * state->view.height; }
    std::size_t counted() const {
        const uint8_t* counts = state->view.layer_count.data();
        return std::accumulate(counts, counts + pixels(), std::size_t{0});
    }
    // A frame's steps up to the counts, then its peeling walk with the given storage.
    PeelingFrame peel(FragmentStorageSource storage, StorageFailureNotice* notice = nullptr) {
        FrameState frame = frame_state(*state);
        frame.feedback = testing::logging_feedback(log);
        frame.storage_failure = notice;
        const RenderModeEntry& mode = render_mode_entry(peeling_mode);
        clear_view_buffers(frame, mode);
        turn_object(frame);
        centre_view_positions(frame);
        BandInputs inputs = band_inputs(frame);
        ViewTarget target = view_target(state->view);
        Band whole = make_band(BandKind::whole_view, 0, state->view.width, state->view.height);
        for (uint32_t f = 0; f < state->mesh.face_count; ++f) count_face_layers(inputs, {whole, whole}, f, target);
        return draw_peeled_layers(frame, mode, inputs, target, storage);
    }
    bool view_is_black() const {
        const uint32_t* frame = state->view.frame.data();
        return std::all_of(frame, frame + pixels(), [](uint32_t p) { return p == 0; });
    }
};

TEST_F(PeelingFrames, StorageIsExactlyTheCountedFragmentsAndTheFrameIsTheDriversFrame) {
    PeelingFrame peeled = peel(recorded_storage);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], counted());
    EXPECT_EQ(peeled.fragments, counted());
    EXPECT_GT(peeled.fragments, pixels() / 10) << "the heart overlaps itself";
    EXPECT_TRUE(peeled.drawn);
    EXPECT_TRUE(log.failures.empty());
    std::vector<uint32_t> peeled_frame(state->view.frame.data(), state->view.frame.data() + pixels());
    render_frame(*state);
    EXPECT_EQ(std::vector<uint32_t>(state->view.frame.data(), state->view.frame.data() + pixels()), peeled_frame);
    EXPECT_FALSE(view_is_black());
}

TEST_F(PeelingFrames, NothingOnScreenAsksForNoStorageAndShowsNoMessage) {
    state->layout.view_centre[0] = -5000;  // every face left of the view
    PeelingFrame peeled = peel(recorded_storage);
    EXPECT_EQ(peeled.fragments, 0u);
    EXPECT_FALSE(peeled.drawn);
    EXPECT_TRUE(requests.empty());
    EXPECT_TRUE(log.failures.empty());
    EXPECT_TRUE(view_is_black());
}

TEST_F(PeelingFrames, StorageThatCannotBeHadShowsMemoryFailAndLeavesTheClearedView) {
    PeelingFrame peeled = peel(no_storage);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], counted());
    EXPECT_FALSE(peeled.drawn);
    EXPECT_EQ(log.failures, std::vector<std::string>{"Memory fail."});
    EXPECT_TRUE(view_is_black());
    // The next frame asks again and draws.
    log.failures.clear();
    EXPECT_TRUE(peel(recorded_storage).drawn);
    EXPECT_TRUE(log.failures.empty());
    EXPECT_FALSE(view_is_black());
}

// Each box would swallow the input meant to leave the mode: a lasting shortage shows one box
// until a frame has its storage again.
TEST_F(PeelingFrames, FramesFailingInARowShowMemoryFailOnce) {
    StorageFailureNotice notice;
    for (int frame = 0; frame < 3; ++frame) EXPECT_FALSE(peel(no_storage, &notice).drawn);
    EXPECT_EQ(requests.size(), 3u) << "every frame asks again";
    EXPECT_EQ(log.failures, std::vector<std::string>{"Memory fail."});
    EXPECT_TRUE(peel(recorded_storage, &notice).drawn);
    EXPECT_FALSE(peel(no_storage, &notice).drawn);
    EXPECT_EQ(log.failures.size(), 2u) << "a new shortage after a drawn frame is shown again";
}

}  // namespace
}  // namespace veltrana
