/*
 * Checks the built-in teapot, teacup and teaspoon tables and the surfaces made from them. The
 * tables are first held against text files of the published numbers, then one patch is evaluated
 * from simple control points whose surface is known. The later tests run the whole path: a point
 * set is fitted, each patch is evaluated into its own block of vertices and faces, and the blocks
 * are stitched into one mesh. Patch k owns vertices from k * vertices_per_patch on and faces from
 * k * faces_per_patch on, and several checks rely on that order before stitching.
 */
#include "procedural/bezier_patches.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "meshops/edge_table.h"
#include "scene/object_model.h"

namespace veltrana {
namespace {

// ---- the compiled tables against the published files --------------------------------------

struct PublishedSet {
    // Sixteen point numbers per patch, counted from one as in the file.
    std::vector<std::vector<int>> patches;
    // Three coordinates per point, kept as double so that the rounding to float happens once, in
    // the comparison.
    std::vector<std::vector<double>> points;
};

// Splits a line at its commas. An empty item between two commas makes std::stod throw, which ends
// the test with an error; a comma at the end of the line adds nothing.
std::vector<double> numbers_of(const std::string& line) {
    std::vector<double> numbers;
    std::stringstream in(line);
    for (std::string item; std::getline(in, item, ',');) numbers.push_back(std::stod(item));
    return numbers;
}

// Reads a count line, that many patch lines, a second count line and that many point lines. A file
// that ends early gives shorter lists, which the caller's size checks catch; a missing count makes
// std::stoi throw.
PublishedSet read_published(const std::string& name) {
    std::ifstream in(std::string(VELTRANA_TEASET_DIR) + "/" + name);
    PublishedSet set;
    std::string line;
    std::getline(in, line);
    int patch_count = std::stoi(line);
    // The count is tested before the line is read. The other way round, the loop would swallow the
    // line after the last patch, which holds the point count.
    for (int i = 0; i < patch_count && std::getline(in, line); ++i) {
        std::vector<int> numbers;
        for (double n : numbers_of(line)) numbers.push_back(static_cast<int>(n));
        set.patches.push_back(numbers);
    }
    std::getline(in, line);
    int point_count = std::stoi(line);
    for (int i = 0; i < point_count && std::getline(in, line); ++i) set.points.push_back(numbers_of(line));
    return set;
}

struct TableCase {
    const char* name;
    const char* file;
    const TeasetTable* table;
    uint32_t patches, points;
};

// Test names may hold only letters, digits and underscores, which the names in the table keep to.
std::string table_case_name(const ::testing::TestParamInfo<TableCase>& info) { return info.param.name; }

class PublishedTable : public ::testing::TestWithParam<TableCase> {};

TEST_P(PublishedTable, HoldsThePublishedNumbersZeroBasedAndThePointsInOrder) {
    const TableCase& c = GetParam();
    // The counts are checked before the skip, so they are tested even where the published files
    // are absent.
    EXPECT_EQ(c.table->patch_count, c.patches);
    EXPECT_EQ(c.table->point_count, c.points);
    // This has to come before read_published, whose std::stoi would throw on the empty first line
    // of a file that did not open.
    if (!std::ifstream(std::string(VELTRANA_TEASET_DIR) + "/" + c.file)) GTEST_SKIP() << "no published teaset here";
    PublishedSet published = read_published(c.file);
    ASSERT_EQ(published.patches.size(), c.patches);
    ASSERT_EQ(published.points.size(), c.points);
    // The compiled tables count points from zero and the files from one, hence the + 1.
    for (uint32_t k = 0; k < c.patches; ++k)
        for (int i = 0; i < 16; ++i) ASSERT_EQ(c.table->patches[k][i] + 1, published.patches[k][i]) << k << " " << i;
    for (uint32_t j = 0; j < c.points; ++j) {
        const Float3& p = c.table->points[j];
        // The comparison is exact: the compiled float has to be the published decimal number
        // rounded to float, not merely close to it.
        EXPECT_EQ(p.x, static_cast<float>(published.points[j][0])) << j;
        EXPECT_EQ(p.y, static_cast<float>(published.points[j][1])) << j;
        EXPECT_EQ(p.z, static_cast<float>(published.points[j][2])) << j;
    }
}

INSTANTIATE_TEST_SUITE_P(Teaset, PublishedTable,
                         ::testing::Values(TableCase{"teapot", "teapot.txt", &teapot_table, 32, 306},
                                           TableCase{"teacup", "teacup.txt", &teacup_table, 26, 251},
                                           TableCase{"teaspoon", "teaspoon.txt", &teaspoon_table, 16, 256}),
                         table_case_name);

// ---- one patch ------------------------------------------------------------------------------

// A flat patch whose control points are spaced evenly: the surface is the plane z = 0 and
// the grid points lie evenly spaced on it.
void planar_controls(Float3 control[16]) {
    // Control point 4 * r + c lies at (c, r, 0), so x grows along a row and y from row to row.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) control[4 * r + c] = {static_cast<float>(c), static_cast<float>(r), 0.0f};
}

// Eight steps each way give 9 x 9 = 81 vertices and 8 x 8 x 2 = 128 faces. A cubic Bezier curve
// with controls 0, 1, 2, 3 is 3t, so grid step iu lies at 3 * iu / 8; iv moves fastest in the
// vertex order.
TEST(EvaluatePatch, WritesTheGridAlongRowsAndTwoFacesPerCell) {
    Float3 control[16];
    planar_controls(control);
    Float3 vertices[81];
    Face faces[128];
    PatchCounts counts = evaluate_patch(control, 8, 8, vertices, faces);
    EXPECT_EQ(counts.vertices, 81u);
    EXPECT_EQ(counts.faces, 128u);
    for (uint32_t iu = 0; iu <= 8; ++iu) {
        for (uint32_t iv = 0; iv <= 8; ++iv) {
            const Float3& p = vertices[iu * 9 + iv];
            EXPECT_NEAR(p.x, 3.0f * iu / 8.0f, 1e-6f) << iu << " " << iv;  // u runs along a row
            EXPECT_NEAR(p.y, 3.0f * iv / 8.0f, 1e-6f) << iu << " " << iv;
            EXPECT_EQ(p.z, 0.0f);
        }
    }
    // The first cell has corners 0, 1, 9 and 10 and is split along the diagonal from 9 to 1,
    // giving the faces (0, 9, 1) and (9, 10, 1).
    EXPECT_EQ(faces[0].a, 0u);
    EXPECT_EQ(faces[0].b, 9u);
    EXPECT_EQ(faces[0].c, 1u);
    EXPECT_EQ(faces[1].a, 9u);
    EXPECT_EQ(faces[1].b, 10u);
    EXPECT_EQ(faces[1].c, 1u);
    // The last cell starts at vertex 7 * 9 + 7 = 70, so its second face is (79, 80, 71).
    EXPECT_EQ(faces[127].a, 7u * 9 + 7 + 9);
    EXPECT_EQ(faces[127].b, 7u * 9 + 7 + 10);
    EXPECT_EQ(faces[127].c, 7u * 9 + 7 + 1);
}

TEST(EvaluatePatch, CornersAreTheCornerControlPoints) {
    Float3 control[16];
    for (int i = 0; i < 16; ++i) control[i] = {std::sin(1.0f + i), std::cos(2.0f * i), 0.1f * i * i};
    Float3 vertices[81];
    Face faces[128];
    evaluate_patch(control, 8, 8, vertices, faces);
    // Pairs of grid vertex and control point. Vertex 72 is iu = 8, iv = 0, the end of the first
    // control row (3); vertex 8 is iu = 0, iv = 8, the start of the last row (12).
    const int corners[4][2] = {{0, 0}, {8 * 9, 3}, {8, 12}, {80, 15}};
    for (const auto& corner : corners) {
        EXPECT_FLOAT_EQ(vertices[corner[0]].x, control[corner[1]].x);
        EXPECT_FLOAT_EQ(vertices[corner[0]].y, control[corner[1]].y);
        EXPECT_FLOAT_EQ(vertices[corner[0]].z, control[corner[1]].z);
    }
}

// ---- the whole surface ------------------------------------------------------------------------

// A Mesh with room for the set's unstitched surface.
Mesh patch_mesh(const PatchSet& set) {
    Mesh mesh;
    mesh.vertex_count = set.table->patch_count * vertices_per_patch;
    mesh.face_count = set.table->patch_count * faces_per_patch;
    // ASSERT cannot be used in a function that returns a value, so a failed allocation is only
    // recorded here and the mesh is still returned.
    EXPECT_TRUE(allocate_mesh_arrays(mesh, AllocationScope::whole, {}));
    return mesh;
}

// The points are fitted before evaluation because the stitch tolerance is an absolute distance,
// and the expected gap counts hold for this scale. The half size that comes back is not needed
// here.
PatchSet fitted_set(PatchObject object) {
    BezierObjects objects = make_bezier_objects();
    PatchSet set = patch_set(objects, object);
    float half_size = 0.0f;
    fit_to_unit_cube(set.points.data(), set.table->point_count, half_size);
    return set;
}

// 32 patches of 81 vertices and 128 faces give 2592 and 4096. Each face may name only vertices
// from the block of its own patch.
TEST(PatchSurface, TeapotHas2592VerticesAnd4096FacesBeforeStitching) {
    PatchSet set = fitted_set(PatchObject::pot);
    Mesh mesh = patch_mesh(set);
    evaluate_patch_set(set, nullptr, mesh);
    EXPECT_EQ(mesh.vertex_count, 2592u);
    EXPECT_EQ(mesh.face_count, 4096u);
    for (uint32_t f = 0; f < mesh.face_count; ++f) {
        uint32_t patch = f / faces_per_patch;
        for (uint32_t v : {mesh.faces[f].a, mesh.faces[f].b, mesh.faces[f].c}) ASSERT_EQ(v / vertices_per_patch, patch);
    }
}

// Every edge of the stitched surface and the faces that use it.
std::map<std::pair<uint32_t, uint32_t>, int> edge_uses(const Mesh& mesh) {
    std::map<std::pair<uint32_t, uint32_t>, int> uses;
    // Table edges start at zero uses. An edge that no face has therefore stays at 0, and a face
    // edge missing from the table adds a key, so the map grows larger than edge_count.
    for (uint32_t e = 0; e < mesh.edge_count; ++e) uses[{mesh.edges[e].first, mesh.edges[e].second}] = 0;
    for (uint32_t f = 0; f < mesh.face_count; ++f) {
        const Face& face = mesh.faces[f];
        const uint32_t corners[3] = {face.a, face.b, face.c};
        for (int i = 0; i < 3; ++i) {
            uint32_t a = corners[i], b = corners[(i + 1) % 3];
            // Two faces run along a shared edge in opposite directions, so the smaller index goes
            // first to give both the same key. The edge table has to store its pairs the same way
            // to match.
            ++uses[{std::min(a, b), std::max(a, b)}];
        }
    }
    return uses;
}

// Compares axis by axis, so the reach is a box and not a ball, and its limits count as near. A
// tolerance of zero asks for equal coordinates.
bool near(const Float3& a, const Float3& b, float tolerance) {
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance;
}

struct StitchCase {
    const char* name;
    PatchObject object;
    uint32_t patches;
    uint32_t published_gaps;  // border edges the data themselves leave further apart than the tolerance
};

class Stitching : public ::testing::TestWithParam<StitchCase> {};

// A crack is a patch border lying on another one without sharing its vertices: two edges
// used by one face each, end to end at the same places. The open borders of the object
// (the pot's rims and where the spout and handle meet the body) are edges used once with no
// such twin. The published spoon's two halves miss each other at the tip by about 0.001,
// a little more than the tolerance, over five edges.
TEST_P(Stitching, LeavesNoCracksAndEveryEdgeTheEdgeTableKnows) {
    PatchSet set = fitted_set(GetParam().object);
    Mesh mesh = patch_mesh(set);
    evaluate_patch_set(set, nullptr, mesh);
    ASSERT_TRUE(finish_patch_surface(mesh, TexProjection::xy, false, {}));
    // At least one vertex must have been merged away; how well the borders join is checked below.
    EXPECT_LT(mesh.vertex_count, GetParam().patches * vertices_per_patch);
    std::map<std::pair<uint32_t, uint32_t>, int> uses = edge_uses(mesh);
    EXPECT_EQ(uses.size(), mesh.edge_count) << "a face names an edge the edge table lacks";
    std::vector<std::pair<uint32_t, uint32_t>> borders;
    for (const auto& [edge, count] : uses) {
        EXPECT_GE(count, 1);
        // A third face on an edge would mean that stitching had joined surfaces which do not
        // continue each other.
        EXPECT_LE(count, 2) << edge.first << "-" << edge.second;
        if (count == 1) borders.push_back(edge);
    }
    const Float3* p = mesh.positions.data();
    uint32_t gaps = 0;
    for (std::size_t i = 0; i < borders.size(); ++i) {
        // Starting at i + 1 compares each pair of border edges once, so a crack adds one to the
        // count and not two.
        for (std::size_t j = i + 1; j < borders.size(); ++j) {
            auto [a, b] = borders[i];
            auto [c, d] = borders[j];
            // The ends are tried both ways round because the pairs are ordered by vertex index,
            // which says nothing about place. Twice the tolerance is allowed so that borders which
            // narrowly missed being merged still count as cracks.
            bool same_way = near(p[a], p[c], 2 * stitch_tolerance) && near(p[b], p[d], 2 * stitch_tolerance);
            bool other_way = near(p[a], p[d], 2 * stitch_tolerance) && near(p[b], p[c], 2 * stitch_tolerance);
            if (same_way || other_way) ++gaps;
        }
    }
    EXPECT_EQ(gaps, GetParam().published_gaps);
    for (uint32_t v = 0; v < mesh.vertex_count; ++v)
        for (uint32_t w = v + 1; w < mesh.vertex_count; ++w)
            ASSERT_FALSE(near(p[v], p[w], stitch_tolerance / 2)) << "unmerged twins " << v << " and " << w;
}

INSTANTIATE_TEST_SUITE_P(Teaset, Stitching,
                         ::testing::Values(StitchCase{"pot", PatchObject::pot, 32, 0},
                                           StitchCase{"cup", PatchObject::cup, 26, 0},
                                           StitchCase{"spoon", PatchObject::spoon, 16, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

// Careful merging asks for an edge between the two vertices and matching normals; the
// unstitched patches share no edges, so their borders stay apart, but the object it leaves
// is whole: every face names vertices that exist and the edge table is the faces' own.
TEST(PatchSurface, CarefulStitchingWorksOnTheSurfacesOwnNormalsAndEdges) {
    PatchSet set = fitted_set(PatchObject::pot);
    Mesh mesh = patch_mesh(set);
    evaluate_patch_set(set, nullptr, mesh);
    ASSERT_TRUE(finish_patch_surface(mesh, TexProjection::xy, true, {}));
    // At most 91 of the 2592 vertices may disappear.
    EXPECT_GT(mesh.vertex_count, 2500u);
    EXPECT_LE(mesh.vertex_count, 2592u);
    for (uint32_t f = 0; f < mesh.face_count; ++f)
        for (uint32_t v : {mesh.faces[f].a, mesh.faces[f].b, mesh.faces[f].c}) ASSERT_LT(v, mesh.vertex_count);
    EXPECT_EQ(edge_uses(mesh).size(), mesh.edge_count);
}

TEST(PatchSurface, ADraggedSharedPointMovesEveryPatchThatNamesIt) {
    PatchSet set = fitted_set(PatchObject::pot);
    const uint16_t shared = 3;  // the corner patches 0 and 1 of the rim share
    std::vector<uint32_t> naming;
    // Collects the patches that have the point among their sixteen, once each even if a patch
    // names it several times.
    for (uint32_t k = 0; k < set.table->patch_count; ++k)
        if (std::count(set.table->patches[k], set.table->patches[k] + 16, shared) != 0) naming.push_back(k);
    // With fewer than two such patches the test would show nothing about sharing.
    ASSERT_GE(naming.size(), 2u);
    Mesh plain = patch_mesh(set), dragged = patch_mesh(set);
    evaluate_patch_set(set, nullptr, plain);
    const Float3 before = set.points[shared];
    Float3 moved = before;
    moved.z += 0.25f;
    // The new place travels beside the set and is not written into it; the last check of the test
    // holds the set to that.
    DraggedPoint drag{shared, moved};
    evaluate_patch_set(set, &drag, dragged);
    for (uint32_t k = 0; k < set.table->patch_count; ++k) {
        bool changed = false;
        // Any difference at all counts as a change, so patches that do not name the point must
        // come out with exactly equal coordinates.
        for (uint32_t v = k * vertices_per_patch; v < (k + 1) * vertices_per_patch; ++v)
            changed = changed || !near(plain.positions[v], dragged.positions[v], 0.0f);
        bool names_it = std::find(naming.begin(), naming.end(), k) != naming.end();
        EXPECT_EQ(changed, names_it) << "patch " << k;
    }
    EXPECT_EQ(set.points[shared].z, before.z) << "the table stays as it was";
}

}  // namespace
}  // namespace veltrana
