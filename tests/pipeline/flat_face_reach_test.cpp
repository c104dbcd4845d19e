// The binning's reach of modes 1, 2, 15 and 16: a face's usual reach, or none exactly where the
// flat, the Gouraud or the float depth walk would draw no pixel of it anywhere in the view. Sub-pixel faces, faces on the view's edges, huge
// corners and corners that are not numbers take part.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "pipeline/frame_tiles.h"
#include "pipeline/vertex_inputs.h"
#include "scene/object_model.h"

namespace veltrana {
namespace {

// Compares the row reach that each of three face-reach functions gives with what the matching
// triangle walk really draws. The same faces go through both: the reach says whether a face has
// rows to visit, and the walk draws that face alone on a fresh 37 by 23 view to show whether any
// pixel changes. Short faces must agree in both directions, while taller ones must simply be kept.
// The view size here feeds the random corners, the walk's buffers and the band inputs, so the two
// sides judge the same view.
constexpr int view_width = 37, view_height = 23;
constexpr uint32_t far = 0x7FFFFFFFu;

enum class Member { flat, gouraud, float_depths };

// Draws one face over the whole view and reports whether the buffers kept their starting values.
// They are made anew on each call, so no earlier face can hide this one behind a nearer depth.
bool walk_draws_nothing(Member member, const Mesh& mesh, uint32_t face_index) {
    const Face& face = mesh.faces[face_index];
    std::vector<uint32_t> pixels(view_width * view_height, 0), depth(view_width * view_height, far);
    const Float3* view = mesh.view_positions.data();
    TriangleCorners c{{screen_point(view[face.a]), screen_point(view[face.b]), screen_point(view[face.c])}, {}};
    const Band rows{0, view_height, 0, view_width};
    const PixelTarget target{pixels.data(), depth.data(), view_width, view_height};
    if (member == Member::flat) {
        draw_flat_triangle(c.p[0], c.p[1], c.p[2], 0, 0, 0, 0xFFFFFFFFu, rows, target);
    } else if (member == Member::float_depths) {
        std::vector<uint32_t> owners(depth.size(), far);
        // The bits of far, read as a float, are a NaN, and ordered comparisons with a NaN are
        // false, so the float walk starts from a finite depth instead.
        std::fill(depth.begin(), depth.end(), 0x7F000000u);  // a large positive float
        keep_nearest_depths({{c.p[0], c.p[1], c.p[2]}, {}, {}, {}}, rows, 0, target, owners.data());
        // Here the owners tell whether a pixel was taken, since the depths no longer start at far.
        return std::all_of(owners.begin(), owners.end(), [](uint32_t owner) { return owner == far; });
    } else {
        const VertexColour colours[3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
        draw_gouraud_triangle(c, colours, rows, target);
    }
    return std::all_of(depth.begin(), depth.end(), [](uint32_t d) { return d == far; });
}

// Returns three corners per face: five fixed faces first, so faces 0 to 4 in a failure message are
// the hand-picked ones, then the random ones. The fixed seed repeats the same faces on every run.
std::vector<Float3> tiny_and_odd_corners(uint32_t faces, uint32_t seed) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<Float3> corners = {{0.4f, 0.4f, 0}, {0.6f, 0.4f, 0}, {0.5f, 0.6f, 0},  // inside one pixel
                                   {-0.5f, 3, 0},   {0.49f, 3, 0},   {0, 4, 0},        // on column 0's edge
                                   {36.6f, 22, 0},  {37.4f, 22, 0},  {37, 23, 0},      // past the last row and column
                                   {1e9f, 1e9f, 0}, {-1e9f, 5, 0},   {3, 6, 0},        // saturating
                                   {nan, 2, 0},     {4, nan, 0},     {5, 3, 0}};
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> x(-3.0f, view_width + 3.0f), y(-3.0f, view_height + 3.0f), step(-2.5f, 2.5f);
    for (uint32_t f = 0; f < faces; ++f) {
        Float3 first{x(random), y(random), 0.0f};
        corners.push_back(first);
        // Each step is at most 2.5, so a first corner at y = 10 keeps the others between 7.5 and
        // 12.5 and the face stays few rows high.
        for (int k = 0; k < 2; ++k) corners.push_back({first.x + step(random), first.y + step(random), 0.0f});
    }
    return corners;
}

struct ReachCase {
    Member member;
    ReachOf reach;
};

std::string reach_name(const ::testing::TestParamInfo<ReachCase>& info) {
    if (info.param.member == Member::flat) return "flat";
    return info.param.member == Member::gouraud ? "gouraud" : "float_depths";
}

class DrawnFaceReach : public ::testing::TestWithParam<ReachCase> {};

TEST_P(DrawnFaceReach, LeavesOutExactlyTheFacesTheWalkDrawsNothingOf) {
    std::vector<Float3> corners = tiny_and_odd_corners(50'000, 1488);
    Mesh mesh;
    // The counts must be set before the arrays are allocated, as the allocation takes only the
    // mesh to size them from.
    mesh.vertex_count = static_cast<uint32_t>(corners.size());
    mesh.face_count = mesh.vertex_count / 3;
    ASSERT_TRUE(allocate_mesh_arrays(mesh, AllocationScope::whole, {}));
    for (uint32_t v = 0; v < mesh.vertex_count; ++v) mesh.view_positions[v] = corners[v];
    for (uint32_t f = 0; f < mesh.face_count; ++f) mesh.faces[f] = {3 * f, 3 * f + 1, 3 * f + 2};
    SurfaceMaps maps;
    Lights lights{};
    const float plane[4] = {0, 0, 0, 0};
    BandInputs inputs{mesh, maps, lights, plane, false, view_width, view_height};
    uint32_t left_out = 0;
    for (uint32_t f = 0; f < mesh.face_count; ++f) {
        ElementReach usual = face_reach(inputs, f), drawn = GetParam().reach(inputs, f);
        ASSERT_EQ(drawn.y_first, usual.y_first) << "face " << f;
        ASSERT_EQ(drawn.x_first, usual.x_first) << "face " << f;
        ASSERT_EQ(drawn.x_last, usual.x_last) << "face " << f;
        // A left-out face is marked by an empty row range: with usual rows 4 to 6, a drawn reach
        // of 4 to 4 leaves it out, 4 to 6 keeps it, and 4 to 5 fails the next check.
        bool none = drawn.y_end == drawn.y_first;
        ASSERT_TRUE(none || drawn.y_end == usual.y_end) << "face " << f;
        int32_t rows = usual.y_end - usual.y_first;
        if (rows <= tiny_triangle_rows) ASSERT_EQ(none, walk_draws_nothing(GetParam().member, mesh, f)) << "face " << f;
        else ASSERT_FALSE(none) << "face " << f;
        // Faces whose usual reach is already empty don't count, as leaving them out proves nothing
        // about the reach under test.
        left_out += none && rows > 0;
    }
    EXPECT_GT(left_out, 5'000u) << "faces of some rows that fall between the pixels";
}

INSTANTIATE_TEST_SUITE_P(Members, DrawnFaceReach,
                         ::testing::Values(ReachCase{Member::flat, flat_face_reach},
                                           ReachCase{Member::gouraud, gouraud_face_reach},
                                           ReachCase{Member::float_depths, float_face_reach}),
                         reach_name);

}  // namespace
}  // namespace veltrana
