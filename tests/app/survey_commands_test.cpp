// "Rm ins fac", "Crop front" and "Mark in vr" from their buttons, on the program state.
#include "app/survey_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "app/main_loop.h"
#include "app/program_state.h"
#include "app/read_outs.h"
#include "app/window_procedure.h"
#include "meshops/inside_surfaces.h"
#include "support/test_support.h"

namespace veltrana {
namespace {

using testing::add_box;

// Each test gets its own program without a window, loads one of the small objects and presses the
// panel's buttons on it. The expected counts follow from the boxes, each with 8 vertices and 12
// triangles.
class SurveyCommands : public ::testing::Test {
protected:
    std::unique_ptr<ProgramState> state = testing::make_headless_state(1024, 768);

    void click_button(ButtonId id) { testing::click_panel_button(*state, id); }
    // A closed cube with a smaller closed cube inside it: the inner one's faces come last.
    void load_nested_cubes() {
        std::vector<float> xyz;
        std::vector<uint32_t> abc;
        add_box(xyz, abc, {-1, -1, -1}, {1, 1, 1});
        // Lies wholly within the first box, touching none of its sides, so no face of it can be
        // seen from outside.
        add_box(xyz, abc, {-0.3f, -0.3f, -0.3f}, {0.25f, 0.25f, 0.25f});
        testing::load_triangles(*state, xyz, abc);
    }
    // A bar half inside a cube: its inner end's four corners are inner vertices, and its long
    // edges pierce the cube's side.
    void load_piercing_bar() {
        std::vector<float> xyz;
        std::vector<uint32_t> abc;
        add_box(xyz, abc, {-1, -1, -1}, {1, 1, 1});
        // The bar runs from x = 0.5 to x = 1.6 through the cube's side at x = 1: the four corners
        // at 0.5 are inside the cube, the four at 1.6 outside.
        add_box(xyz, abc, {0.5f, -0.3f, -0.2f}, {1.6f, 0.3f, 0.2f}, true);
        testing::load_triangles(*state, xyz, abc);
    }
    // Tells whether any pixel in the rectangle is non-zero. x1 and y1 are exclusive, and the
    // rectangle has to lie within the image, as nothing is clipped.
    bool statistics_drawn_at(int x0, int y0, int x1, int y1) const {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (state->panels.statistics[y * statistics_width + x] != 0) return true;
        return false;
    }
};

TEST_F(SurveyCommands, RemoveInsideFacesDropsTheInnerCubeWithItsVertices) {
    load_nested_cubes();
    click_button(ButtonId::remove_inside_faces);
    EXPECT_EQ(state->mesh.face_count, 12u);
    EXPECT_EQ(state->mesh.vertex_count, 8u);
    // Each of the 12 triangles has three edges and each edge is shared by two, giving 12 * 3 / 2 =
    // 18, face diagonals included.
    EXPECT_EQ(state->mesh.edge_count, 18u) << "the derived data is rebuilt";
    click_button(ButtonId::remove_inside_faces);
    EXPECT_EQ(state->mesh.face_count, 12u) << "a closed convex object keeps every face";
}

TEST_F(SurveyCommands, MergedSubPartFollowsTheRemoval) {
    load_nested_cubes();
    // Set by hand to the size of the inner cube, which was loaded last. The removal takes just
    // those faces and vertices, so both counts have to reach zero rather than point past the
    // smaller arrays.
    state->mesh.merged_vertex_count = 8;
    state->mesh.merged_face_count = 12;
    click_button(ButtonId::remove_inside_faces);
    EXPECT_EQ(state->mesh.merged_face_count, 0u);
    EXPECT_EQ(state->mesh.merged_vertex_count, 0u);
    run_pass(*state);  // a frame over the smaller object
}

TEST_F(SurveyCommands, MarkInnerVerticesCountsAndShowsThemUntilTurnedOff) {
    load_nested_cubes();
    click_button(ButtonId::mark_inner_vertices);
    EXPECT_EQ(state->mesh.inner_vertex_count, 8u);
    ASSERT_TRUE(state->mesh.inner_vertex_marks);
    draw_statistics(*state);
    // This part of the image belongs to the inner vertices' line: it has to hold drawn pixels now
    // and be blank again once the button is off, as checked at the end.
    EXPECT_TRUE(statistics_drawn_at(200, 34, 400, 67)) << "Inner vertices number: and the count";

    // The second click turns the choice off, which has to drop the marks as well as the count.
    click_button(ButtonId::mark_inner_vertices);
    EXPECT_FALSE(state->mesh.inner_vertex_marks);
    EXPECT_EQ(state->mesh.inner_vertex_count, 0u);
    draw_statistics(*state);
    EXPECT_FALSE(statistics_drawn_at(200, 34, 400, 67));
}

TEST_F(SurveyCommands, TessellationAndRemovalNeedInnerVerticesAndCollidedEdges) {
    load_piercing_bar();
    const uint32_t faces = state->mesh.face_count;
    // First neither analysis is on, then only the inner vertices; in both stages the two commands
    // must leave the faces alone.
    click_button(ButtonId::tessellate_inner);
    click_button(ButtonId::remove_inner_not_on_edges);
    click_button(ButtonId::mark_inner_vertices);
    click_button(ButtonId::tessellate_inner);
    click_button(ButtonId::remove_inner_not_on_edges);
    EXPECT_EQ(state->mesh.face_count, faces) << "nothing without the collided edges";
    // The four inner corners of the bar are still counted, so the refused commands have not
    // dropped the analysis either.
    EXPECT_EQ(state->mesh.inner_vertex_count, 4u);

    click_button(ButtonId::mark_collided_edges);
    ASSERT_GT(state->mesh.collided_edge_count, 0u);
    click_button(ButtonId::tessellate_inner);
    EXPECT_GT(state->mesh.face_count, faces) << "finer faces at the intersection";
    // Two boxes of 8 vertices make 16, so more than that means the finer faces brought new
    // vertices.
    EXPECT_GT(state->mesh.vertex_count, 16u);
    EXPECT_EQ(choice(state->panel, ButtonId::mark_inner_vertices), 0) << "the analyses are dropped";
    EXPECT_EQ(choice(state->panel, ButtonId::mark_collided_edges), 0);
    EXPECT_FALSE(state->mesh.inner_vertex_marks);
    run_pass(*state);
}

TEST_F(SurveyCommands, RemovalTakesTheInnerEndOfThePiercingBar) {
    load_piercing_bar();
    click_button(ButtonId::mark_inner_vertices);
    click_button(ButtonId::mark_collided_edges);
    // Taken after both analyses, so the difference below is due to the removal alone.
    const uint32_t faces = state->mesh.face_count;
    click_button(ButtonId::remove_inner_not_on_edges);
    EXPECT_EQ(state->mesh.face_count, faces - 2) << "the end's two faces, up to the first face with a collided edge";
    EXPECT_EQ(choice(state->panel, ButtonId::mark_inner_vertices), 0);
    run_pass(*state);
}

TEST_F(SurveyCommands, CropFrontKeepsWhatFacesTheViewer) {
    // A sphere of latitude and longitude quads.
    std::vector<float> xyz;
    std::vector<uint32_t> abc;
    const int rings = 24, sides = 48;
    // The rows run from pole to pole inclusive, so there are 25 of them with 48 vertices each,
    // 1200 in all; each pole is 48 vertices at one place.
    for (int i = 0; i <= rings; ++i)
        for (int j = 0; j < sides; ++j) {
            double u = M_PI * i / rings, v = 2 * M_PI * j / sides;
            xyz.insert(xyz.end(), {static_cast<float>(std::sin(u) * std::cos(v)),
                                   static_cast<float>(std::sin(u) * std::sin(v)), static_cast<float>(std::cos(u))});
        }
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < sides; ++j) {
            // The remainder closes the last quad of a ring onto its first vertex. At a pole two
            // corners of a quad coincide, so the triangle that would have no area is left out
            // there: 2 * 24 * 48 - 2 * 48 = 2208 triangles.
            uint32_t a = i * sides + j, b = i * sides + (j + 1) % sides, c = a + sides, d = b + sides;
            if (i != 0) abc.insert(abc.end(), {a, c, b});
            if (i != rings - 1) abc.insert(abc.end(), {b, c, d});
        }
    testing::load_triangles(*state, xyz, abc);
    set_choice(state->panel, ButtonId::run_stop, 0);
    state->rotation.steps[0] = 30;
    // Has to run before the depths are read and the crop is made, because the frame fills the view
    // positions both work from.
    run_pass(*state);
    uint32_t before = state->mesh.face_count;
    std::vector<float> centre_depth;
    // Subtracting the depth of the view's centre makes the depths relative to the middle of the
    // sphere; negative ones are nearer the viewer.
    const float middle = static_cast<float>(state->layout.view_centre[2]);
    for (uint32_t f = 0; f < before; ++f) {
        const Face& face = state->mesh.faces[f];
        centre_depth.push_back((state->mesh.view_positions[face.a].z + state->mesh.view_positions[face.b].z +
                                state->mesh.view_positions[face.c].z) / 3.0f - middle);
    }
    // A copy, because the crop replaces the mesh's own face list and the old one is needed to tell
    // which faces stayed.
    std::vector<Face> faces(state->mesh.faces.data(), state->mesh.faces.data() + before);
    // Called directly rather than by its button: the button's command also drops vertices, which
    // could renumber the corners that the comparison below relies on.
    ASSERT_TRUE(crop_front(state->mesh, state->pool, {}));
    EXPECT_LT(state->mesh.face_count, before * 3 / 4);
    // The kept faces, in order, among the old ones: every face well in front stays, every
    // face well behind the rim is gone.
    std::vector<uint8_t> kept(before, 0);
    // Walks both lists once, moving k on only at a match, which works because the crop keeps the
    // order. If faces 0 and 2 of three stay, face 0 matches k = 0, face 1 matches nothing and face
    // 2 matches k = 1.
    for (uint32_t f = 0, k = 0; f < before && k < state->mesh.face_count; ++f) {
        const Face& g = state->mesh.faces[k];
        if (g.a == faces[f].a && g.b == faces[f].b && g.c == faces[f].c) kept[f] = 1, ++k;
    }
    // The sphere was loaded with radius 1, so the zoom scale is its radius in view units.
    const float radius = state->zoom_scale;
    for (uint32_t f = 0; f < before; ++f) {
        // Between -0.4 and 0.7 of the radius nothing is asserted, since faces near the rim may go
        // either way.
        if (centre_depth[f] < -0.4f * radius) {
            EXPECT_EQ(kept[f], 1) << f;
        }
        if (centre_depth[f] > 0.7f * radius) {  // the views turn by up to 24 degrees about two axes at once
            EXPECT_EQ(kept[f], 0) << f;
        }
    }
    click_button(ButtonId::crop_front);  // the command cleans up and prepares the smaller object
    EXPECT_GT(state->mesh.face_count, 0u);
    EXPECT_LT(state->mesh.vertex_count, static_cast<uint32_t>(xyz.size() / 3));
}

}  // namespace
}  // namespace veltrana
