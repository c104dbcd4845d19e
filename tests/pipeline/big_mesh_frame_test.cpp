// A finely divided object of 200,000 faces drawn by the frame (vertices turned and centred in
// one pass, faces binned to strips on the pool) against the plain steps: turned, then
// centred, then each band walking every face in order. Frame and depth bits must agree.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "app/frame_inputs.h"
#include "app/program_state.h"
#include "bench/generated_meshes.h"
#include "meshops/prepare_object.h"
#include "pipeline/band_dispatch.h"
#include "pipeline/frame_driver.h"
#include "support/test_support.h"

namespace veltrana {
namespace {

// One run of the comparison. The name becomes part of the test's name, so it must be unique and
// hold only letters, digits and underscores.
struct BigFrameCase {
    const char* name;
    uint32_t mode;
    bool culling;
    bool merged_half;  // the second half of the vertices and faces placed as a merged sub-part
};

void PrintTo(const BigFrameCase& c, std::ostream* out) { *out << c.name; }

uint32_t band_count(BandKind kind) { return kind == BandKind::half ? 2 : (kind == BandKind::quadrant ? 4 : 1); }

// Draws the expected picture into the state's own view buffers, replacing what is there. The
// inputs are gathered only after start_plain_frame has prepared the frame.
void draw_plainly(ProgramState& state) {
    FrameState frame = frame_state(state);
    const RenderModeEntry& mode = testing::start_plain_frame(frame);
    BandInputs inputs = band_inputs(frame);
    ViewTarget target = view_target(state.view);
    std::vector<uint32_t> every_face(state.mesh.face_count);
    std::iota(every_face.begin(), every_face.end(), 0u);
    for (uint32_t b = 0; b < band_count(mode.band_kind); ++b) {
        Band band = make_band(mode.band_kind, b, state.view.width, state.view.height);
        // A mode with a depth pass gets the whole band as a single tile, with the full face list
        // in order. The culling check below is for the single-pass modes only.
        if (mode.depth_draw != nullptr) {
            draw_tile(mode, inputs, {band, band}, every_face, target);
            continue;
        }
        for (uint32_t f = 0; f < state.mesh.face_count; ++f)
            if (!face_is_culled(inputs, f)) mode.draw(inputs, {band, band}, f, target);
    }
}

// Copies the words out, because both drawings use the same buffers. The block must hold at least
// count words.
std::vector<uint32_t> words(const Block<uint32_t>& block, std::size_t count) {
    return {block.data(), block.data() + count};
}

class BigMeshFrame : public ::testing::TestWithParam<BigFrameCase> {};

TEST_P(BigMeshFrame, GivesTheBitsOfThePlainSteps) {
    const BigFrameCase& c = GetParam();
    auto state = testing::make_headless_state(1920, 1080);
    // 500 x 200 cells of two triangles each give the 200,000 faces.
    make_torus(state->mesh, 500, 200);
    ASSERT_TRUE(prepare_object(state->mesh, TexProjection::xy, false, {}));
    if (c.merged_half) {
        state->mesh.merged_vertex_count = state->mesh.vertex_count / 2;
        state->mesh.merged_face_count = state->mesh.face_count / 2;
        state->merge.offset_x = 230;
        state->merge.scale = 150;
    }
    set_choice(state->panel, ButtonId::draw_model, static_cast<uint8_t>(c.mode));
    // The choice is inverted: 0 turns culling on and 1 turns it off.
    set_choice(state->panel, ButtonId::culling, c.culling ? 0 : 1);
    state->rotation.steps[0] = 23;
    state->rotation.steps[1] = 71;
    const RenderModeEntry& mode = render_mode_entry(c.mode);
    std::size_t pixels = static_cast<std::size_t>(state->view.width) * state->view.height;

    // The pool's frame comes first and is copied before draw_plainly overwrites it. Both start
    // from the same mesh, panel and rotation, so any differing bit comes from the drawing.
    render_frame(*state);
    std::vector<uint32_t> frame = words(state->view.frame, pixels);
    // The depth buffer takes depth_words words per pixel, which depends on the mode, so the copy
    // covers all of them.
    std::vector<uint32_t> depth = words(state->view.depth, mode.depth_words * pixels);
    draw_plainly(*state);
    std::size_t drawn = 0;
    for (uint32_t pixel : frame) drawn += pixel != mode.background;
    // Guards against an empty agreement: two blank pictures would be equal, so more than a tenth
    // of the pixels must differ from the background.
    EXPECT_GT(drawn, pixels / 10);
    EXPECT_TRUE(frame == words(state->view.frame, pixels));
    EXPECT_TRUE(depth == words(state->view.depth, mode.depth_words * pixels));
}

// Mode 1 takes the face by face path of draw_plainly and mode 15 the two-pass one, each with and
// without culling and a merged half.
INSTANTIATE_TEST_SUITE_P(Modes, BigMeshFrame,
                         ::testing::Values(BigFrameCase{"flat", 1, false, false},
                                           BigFrameCase{"flat_culled", 1, true, false},
                                           BigFrameCase{"flat_merged", 1, false, true},
                                           BigFrameCase{"phong", 15, false, false},
                                           BigFrameCase{"phong_culled_merged", 15, true, true}),
                         [](const ::testing::TestParamInfo<BigFrameCase>& info) { return info.param.name; });

}  // namespace
}  // namespace veltrana
