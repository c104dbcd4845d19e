// The line modes drawn through the frame driver: what each edge becomes, which edges are left
// out, and that drawing in row tiles gives the whole band's bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/frame_inputs.h"
#include "app/program_state.h"
#include "meshops/prepare_object.h"
#include "pipeline/band_dispatch.h"
#include "pipeline/frame_driver.h"
#include "pipeline/mode_table.h"
#include "pipeline/vertex_inputs.h"
#include "scene/builtin_objects.h"
#include "support/test_support.h"

namespace veltrana {
namespace {

struct LineMode {
    const char* name;
    uint32_t mode;
    bool writes_depth;
};

const LineMode line_modes[] = {
    {"gouraud_line", 9, false},
    {"environment_textured_line", 11, true},
    {"surface_textured_line", 12, true},
};

void PrintTo(const LineMode& m, std::ostream* out) { *out << m.name; }

class LineModePictures : public ::testing::TestWithParam<LineMode> {
protected:
    std::unique_ptr<ProgramState> state = testing::make_headless_state(1024, 768);

    std::size_t pixels() const { return static_cast<std::size_t>(state->view.width) * state->view.height; }
    uint32_t frame(int x, int y) const { return state->view.frame[static_cast<std::size_t>(y) * state->view.width + x]; }
    uint32_t depth(int x, int y) const { return state->view.depth[static_cast<std::size_t>(y) * state->view.width + x]; }
    void set_mode(uint32_t mode) { set_choice(state->panel, ButtonId::draw_model, static_cast<uint8_t>(mode)); }
    void set_angles(uint32_t x, uint32_t y, uint32_t z) {
        state->rotation.steps[0] = x, state->rotation.steps[1] = y, state->rotation.steps[2] = z;
    }
    // A triangle facing the viewer, its base edge on one row, at angle zero.
    void load_front_triangle(float zoom) {
        testing::load_triangles(*state, {-1, -1, 0, 1, -1, 0, 0, 1, 0}, {0, 2, 1});
        state->zoom_scale = zoom;
        set_angles(0, 0, 0);
    }
    void render(uint32_t mode) {
        set_mode(mode);
        render_frame(*state);
    }
    // The mode's clear, then every edge drawn on the whole band in edge order.
    void clear_view(uint32_t mode) {
        FrameState frame = frame_state(*state);
        clear_view_buffers(frame, render_mode_entry(mode));
    }
    ScreenPoint point(uint32_t vertex) const { return screen_point(state->mesh.view_positions[vertex]); }
    std::size_t lit_pixels() const {
        return static_cast<std::size_t>(
            std::count_if(state->view.frame.begin(), state->view.frame.begin() + pixels(), [](uint32_t p) { return p; }));
    }
};

TEST_P(LineModePictures, EdgesStartWithTheirEndsColourAndWriteDepthOnlyWhereTheModeHasDepth) {
    load_front_triangle(100.0f);
    render(GetParam().mode);
    // The base edge runs rightwards from vertex 0 along one row: its first pixel is vertex 0's.
    ScreenPoint start = point(0), end = point(1);
    ASSERT_EQ(start.y, end.y);
    ASSERT_LT(start.x, end.x);
    const Mesh& mesh = state->mesh;
    const Float3& normal = mesh.view_vertex_normals[0];
    uint32_t expected = 0;
    switch (GetParam().mode) {
        case 9: expected = map_texel(state->maps.light_map.data(), map_coord_from_normal(normal)) & 0x00FFFFFFu; break;
        case 11: expected = map_texel(state->maps.environment_map.data(), map_coord_from_normal(normal)); break;
        case 12: {
            const TexCoord& t = mesh.tex_coords[0];
            expected = state->maps.surface_texture[(t.v * 512 + t.u) & 0x3FFFF];
            break;
        }
    }
    EXPECT_EQ(frame(start.x, start.y), expected);
    uint32_t drawn_depth = static_cast<uint32_t>(integer_depth(mesh.view_positions[0]) * 256);
    EXPECT_EQ(depth(start.x, start.y), GetParam().writes_depth ? drawn_depth : depth_far_float_bits);
    EXPECT_GT(lit_pixels(), 400u);  // three edges of 100 to 200 pixels
    EXPECT_EQ(frame(state->layout.view_centre[0], state->layout.view_centre[1]), 0u);  // inside: no fill
    if (!GetParam().writes_depth) {
        EXPECT_TRUE(std::all_of(state->view.depth.begin(), state->view.depth.begin() + pixels(),
                                [](uint32_t d) { return d == depth_far_float_bits; }));
    }
}

TEST_P(LineModePictures, AnEdgeWithAnEndOutsideTheViewIsLeftOut) {
    load_front_triangle(100.0f);
    render(GetParam().mode);
    for (float apex_y : {-1.0f, static_cast<float>(state->view.height)}) {
        SCOPED_TRACE(apex_y);
        state->mesh.view_positions[2].y = apex_y;  // one row above or below the view
        clear_view(GetParam().mode);
        FrameState drawn = frame_state(*state);
        const RenderModeEntry& entry = render_mode_entry(GetParam().mode);
        Band whole = make_band(entry.band_kind, 0, state->view.width, state->view.height);
        ViewTarget target = view_target(state->view);
        for (uint32_t i = 0; i < state->mesh.edge_count; ++i) entry.draw(band_inputs(drawn), {whole, whole}, i, target);
        // Only the base row is lit: the two slanted edges to the apex are not drawn at all.
        int base_row = point(0).y;
        for (int y = 0; y < state->view.height; ++y)
            for (int x = 0; x < state->view.width; ++x)
                if (y != base_row) {
                    ASSERT_EQ(frame(x, y), 0u) << x << ", " << y;
                }
        EXPECT_GE(lit_pixels(), static_cast<std::size_t>(point(1).x - point(0).x));
    }
}

// The heart turned off its axes has edges of every slope; each row tile of the view, drawn
// on its own, must give the bits of the whole-view band.
TEST_P(LineModePictures, RowTilesGiveTheWholeBandsBits) {
    ASSERT_TRUE(build_heart(state->mesh, {}));
    prepare_object(state->mesh, current_projection(state->panel), false, {});
    state->zoom_scale = 260.0f;
    set_angles(23, 71, 140);
    render(GetParam().mode);
    std::vector<uint32_t> whole_frame(state->view.frame.begin(), state->view.frame.begin() + pixels());
    std::vector<uint32_t> whole_depth(state->view.depth.begin(), state->view.depth.begin() + pixels());
    ASSERT_GT(lit_pixels(), 2000u);

    const RenderModeEntry& entry = render_mode_entry(GetParam().mode);
    FrameState frame = frame_state(*state);
    BandInputs inputs = band_inputs(frame);
    Band band = make_band(entry.band_kind, 0, state->view.width, state->view.height);
    for (int tile_rows : {1, 7, 64}) {
        clear_view(GetParam().mode);
        ViewTarget target = view_target(state->view);
        for (int first = band.row_start; first < band.row_end; first += tile_rows) {
            Band tile = band;
            tile.row_start = static_cast<uint16_t>(first);
            tile.row_end = static_cast<uint16_t>(std::min<int>(first + tile_rows, band.row_end));
            for (uint32_t i = 0; i < state->mesh.edge_count; ++i) entry.draw(inputs, {band, tile}, i, target);
        }
        EXPECT_TRUE(std::equal(whole_frame.begin(), whole_frame.end(), state->view.frame.begin())) << tile_rows;
        EXPECT_TRUE(std::equal(whole_depth.begin(), whole_depth.end(), state->view.depth.begin())) << tile_rows;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, LineModePictures, ::testing::ValuesIn(line_modes),
                         [](const ::testing::TestParamInfo<LineMode>& info) { return info.param.name; });

// Mode 9 walks its rows as mode 13's plain lines do: the same pixels, in light-map colours.
TEST(GouraudLineMode, LightsThePixelsOfThePlainLines) {
    auto state = testing::make_headless_state(1024, 768);
    ASSERT_TRUE(build_tetrahedron(state->mesh, {}));
    prepare_object(state->mesh, current_projection(state->panel), false, {});
    state->zoom_scale = 250.0f;
    state->rotation.steps[0] = 30, state->rotation.steps[1] = 50, state->rotation.steps[2] = 9;
    std::size_t pixels = static_cast<std::size_t>(state->view.width) * state->view.height;
    auto lit = [&](uint32_t mode) {
        set_choice(state->panel, ButtonId::draw_model, static_cast<uint8_t>(mode));
        render_frame(*state);
        std::vector<bool> drawn(pixels);
        for (std::size_t i = 0; i < pixels; ++i) drawn[i] = state->view.frame[i] != 0;
        return drawn;
    };
    std::vector<bool> plain = lit(13), shaded = lit(9);
    EXPECT_EQ(shaded, plain);
    EXPECT_GT(std::count(plain.begin(), plain.end(), true), 400);
}

}  // namespace
}  // namespace veltrana
