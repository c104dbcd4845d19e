// The ray-cast shadow frame: shadow rays through the face hierarchy on tiles of the worker pool
// give bit for bit the picture of the plain layout, whose rays test every face in index order.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/frame_inputs.h"
#include "app/program_state.h"
#include "meshops/prepare_object.h"
#include "pipeline/band_dispatch.h"
#include "pipeline/frame_driver.h"
#include "scene/builtin_objects.h"
#include "scene/object_model.h"
#include "scene/object_readers.h"
#include "support/test_support.h"

namespace veltrana {
namespace {

FrameState frame_on(ProgramState& state, WorkerPool& pool, FrameTiles& tiles) {
    return {state.mesh,       state.view,  state.maps, state.lights,    state.rotation,
            state.zoom_scale, state.merge, state.edit, state.work_area, state.shadow_plane,
            state.layout.view_centre, state.random, pool, tiles, frame_settings(state.panel)};
}

// The plain layout: the depth pre-pass over every face, then each quadrant walking every face
// on this thread, every shadow ray tested against every face.
std::vector<uint32_t> plain_shadow_frame(ProgramState& state) {
    WorkerPool no_threads;
    FrameTiles unused;
    FrameState frame = frame_on(state, no_threads, unused);
    const RenderModeEntry& mode = testing::start_plain_frame(frame);
    BandInputs inputs = band_inputs(frame);
    ViewTarget target = view_target(state.view);
    const int w = state.view.width, h = state.view.height;
    const Band whole{0, static_cast<uint16_t>(h), 0, static_cast<uint16_t>(w)};
    for (uint32_t f = 0; f < state.mesh.face_count; ++f) mode.pre_draw(inputs, {whole, whole}, f, target);
    const uint16_t half_w = static_cast<uint16_t>(w / 2), half_h = static_cast<uint16_t>(h / 2);
    const Band quadrants[4] = {{0, half_h, 0, half_w},
                               {0, half_h, half_w, static_cast<uint16_t>(w)},
                               {half_h, static_cast<uint16_t>(h), 0, half_w},
                               {half_h, static_cast<uint16_t>(h), half_w, static_cast<uint16_t>(w)}};
    for (const Band& band : quadrants)
        for (uint32_t f = 0; f < state.mesh.face_count; ++f) mode.draw(inputs, {band, band}, f, target);
    return {state.view.frame.data(), state.view.frame.data() + static_cast<std::size_t>(w) * h};
}

// A torus of rings x sides quads, the ring tilted so that it shadows itself.
void load_torus(ProgramState& state, uint32_t rings, uint32_t sides) {
    std::vector<float> xyz;
    std::vector<uint32_t> abc;
    for (uint32_t i = 0; i < rings; ++i)
        for (uint32_t j = 0; j < sides; ++j) {
            double u = 2 * M_PI * i / rings, v = 2 * M_PI * j / sides, r = 2.0 + 0.7 * std::cos(v);
            xyz.insert(xyz.end(), {static_cast<float>(r * std::cos(u)), static_cast<float>(0.7 * std::sin(v)),
                                   static_cast<float>(r * std::sin(u))});
        }
    for (uint32_t i = 0; i < rings; ++i)
        for (uint32_t j = 0; j < sides; ++j) {
            uint32_t a = i * sides + j, b = i * sides + (j + 1) % sides;
            uint32_t c = ((i + 1) % rings) * sides + j, d = ((i + 1) % rings) * sides + (j + 1) % sides;
            abc.insert(abc.end(), {a, c, b, b, c, d});
        }
    testing::load_triangles(state, xyz, abc);
}

struct ShadowCase {
    const char* name;
    int object;  // 0 tetrahedron, 1 heart, 2 torus of 2,400 faces, 3 the sample file
};
void PrintTo(const ShadowCase& c, std::ostream* out) { *out << c.name; }

class RayCastFrame : public ::testing::TestWithParam<ShadowCase> {};

TEST_P(RayCastFrame, HierarchyOnTilesEqualsEveryFaceInOrder) {
    auto state = testing::make_headless_state(430 + 400, 100 + 300);  // a 400 x 300 view
    switch (GetParam().object) {
        case 0: build_tetrahedron(state->mesh, {}); break;
        case 1: build_heart(state->mesh, {}); break;
        case 2: load_torus(*state, 40, 30); break;
        default: {
            std::vector<uint8_t> image = testing::read_file(testing::samples_dir() / "torus_knot.3ds");
            ASSERT_TRUE(build_mesh_from_image(image, false, true, state->mesh, {}));
        }
    }
    if (GetParam().object != 2) prepare_object(state->mesh, TexProjection::xy, false, {});
    state->zoom_scale = 110.0f;
    set_choice(state->panel, ButtonId::ray_shadows, 1);
    for (uint32_t turn : {23u, 150u}) {
        if (GetParam().object == 3 && turn != 23) break;  // thousands of faces: one view is enough
        SCOPED_TRACE(turn);
        state->rotation.steps[0] = turn;
        state->rotation.steps[1] = 2 * turn + 7;
        std::vector<uint32_t> plain = plain_shadow_frame(*state);
        render_frame(*state);
        std::size_t lit = 0, differing = 0, first = 0;
        for (std::size_t i = 0; i < plain.size(); ++i) {
            lit += plain[i] != 0 ? 1 : 0;
            if (plain[i] != state->view.frame[i] && differing++ == 0) first = i;
        }
        EXPECT_EQ(differing, 0u) << "first at pixel " << first;
        EXPECT_GT(lit, 500u);
    }
}

INSTANTIATE_TEST_SUITE_P(Objects, RayCastFrame,
                         ::testing::Values(ShadowCase{"tetrahedron", 0}, ShadowCase{"heart", 1},
                                           ShadowCase{"torus", 2}, ShadowCase{"sample_file", 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// A small square in front of a large one casts shadows on it: pixels of the large square that
// stay visible get darker (fewer lights reach them), none brighter.
TEST(RayCastFrame, AnOccluderDarkensWhatLiesBehindIt) {
    auto shadow_picture = [](bool with_occluder) {
        auto state = testing::make_headless_state(430 + 400, 100 + 300);
        // The occluder's corners are there either way, so both objects are fitted alike.
        std::vector<float> xyz = {-1, -1, 0.8f, 1, -1, 0.8f, 1, 1, 0.8f, -1, 1, 0.8f,
                                  -0.8f, -0.8f, -0.8f, -0.4f, -0.8f, -0.8f, -0.4f, -0.4f, -0.8f, -0.8f, -0.4f, -0.8f};
        std::vector<uint32_t> abc = {0, 2, 1, 0, 3, 2};
        if (with_occluder) abc.insert(abc.end(), {4, 6, 5, 4, 7, 6});
        testing::load_triangles(*state, xyz, abc);
        state->zoom_scale = 140.0f;
        state->rotation.steps[0] = state->rotation.steps[1] = state->rotation.steps[2] = 0;
        set_choice(state->panel, ButtonId::ray_shadows, 1);
        render_frame(*state);
        return std::vector<uint32_t>(state->view.frame.data(),
                                     state->view.frame.data() + static_cast<std::size_t>(400) * 300);
    };
    std::vector<uint32_t> open = shadow_picture(false), shadowed = shadow_picture(true);
    auto brightness = [](uint32_t p) { return (p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF); };
    std::size_t darker = 0, lit = 0;
    const int cx = 200 - 84, cy = 150 - 84;  // the occluder, towards the first light
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) {
            if (std::abs(x - cx) <= 40 && std::abs(y - cy) <= 40) continue;  // where the occluder itself shows
            std::size_t i = static_cast<std::size_t>(y) * 400 + x;
            lit += open[i] != 0 ? 1 : 0;
            EXPECT_LE(brightness(shadowed[i]), brightness(open[i])) << x << ", " << y;
            darker += brightness(shadowed[i]) < brightness(open[i]) ? 1 : 0;
        }
    EXPECT_GT(lit, 10000u) << "the large square faces the lights";
    EXPECT_GT(darker, 200u) << "the occluder's shadows";
}

}  // namespace
}  // namespace veltrana
