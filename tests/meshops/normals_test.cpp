/*
 * Face and vertex normals from the single, threaded and sliced functions are compared bit for bit
 * with simple reference loops, over small special meshes, random ones and a grid. Further tests
 * pin down the slice borders, the direction given by winding, the inputs that must give zero
 * vectors, indices out of range and progress reports. Vertex normals are built from the stored
 * face normals, so each test that needs them fills the face normals first, across all slices.
 */
#include "meshops/normals.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

#include <bit>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "geometry/vector_math.h"

namespace veltrana {
namespace {

// Allocates just the four blocks the normal functions work on and builds no edge table. Each block
// gets spare bytes beyond its elements.
Mesh make_mesh(const std::vector<Float3>& positions, const std::vector<Face>& faces) {
    Mesh mesh;
    mesh.vertex_count = static_cast<uint32_t>(positions.size());
    mesh.face_count = static_cast<uint32_t>(faces.size());
    EXPECT_TRUE(allocate_block(mesh.positions, positions.size(), position_spare_bytes));
    EXPECT_TRUE(allocate_block(mesh.faces, faces.size(), wide_spare_bytes));
    EXPECT_TRUE(allocate_block(mesh.face_normals, faces.size(), wide_spare_bytes));
    EXPECT_TRUE(allocate_block(mesh.vertex_normals, positions.size(), wide_spare_bytes));
    for (std::size_t i = 0; i < positions.size(); ++i) mesh.positions[i] = positions[i];
    for (std::size_t i = 0; i < faces.size(); ++i) mesh.faces[i] = faces[i];
    return mesh;
}

// Comparing bit patterns is stricter than comparing floats: 0.0 and -0.0 differ here, and the
// smallest rounding difference shows. Each vector gives three words, in the order x, y, z.
std::vector<uint32_t> bits_of(const Float3* values, std::size_t count) {
    std::vector<uint32_t> bits;
    for (std::size_t i = 0; i < count; ++i) {
        for (float value : {values[i].x, values[i].y, values[i].z}) bits.push_back(std::bit_cast<uint32_t>(value));
    }
    return bits;
}
std::vector<uint32_t> bits_of(const Block<Float3>& block, uint32_t count) { return bits_of(block.data(), count); }
std::vector<uint32_t> bits_of(const std::vector<Float3>& values) { return bits_of(values.data(), values.size()); }

Float3 reference_unit(Float3 v) {
    // A zero vector has no direction, and dividing by its length would give NaN. Vectors so short
    // that their squares underflow to 0 take this way too.
    if (v.x * v.x + v.y * v.y + v.z * v.z == 0.0f) return {0.0f, 0.0f, 0.0f};
    normalize_vector(v);
    return v;
}

std::vector<Float3> reference_face_normals(const std::vector<Float3>& p, const std::vector<Face>& faces) {
    std::vector<Float3> normals;
    for (const Face& f : faces) {
        Float3 e1 = vector_subtract(p[f.b], p[f.a]);
        // The second edge runs from b to c, not from a to c, because the choice of edges affects
        // rounding. For (0,0,0), (1,0,0), (0,1,0) the edges are (1,0,0) and (-1,1,0), and their
        // cross product is (0,0,1).
        Float3 e2 = vector_subtract(p[f.c], p[f.b]);
        normals.push_back(reference_unit(cross_product(e1, e2)));
    }
    return normals;
}

// The whole index sequence searched once per vertex.
std::vector<Float3> reference_vertex_normals(uint32_t vertex_count, const std::vector<Face>& faces,
                                             const std::vector<Float3>& face_normals) {
    // Corners are listed three to a face, so entry i belongs to face i / 3: entry 7 is a corner of
    // face 2.
    std::vector<uint32_t> sequence;
    for (const Face& f : faces) sequence.insert(sequence.end(), {f.a, f.b, f.c});
    std::vector<Float3> normals;
    for (uint32_t v = 0; v < vertex_count; ++v) {
        Float3 sum = {0.0f, 0.0f, 0.0f};
        uint32_t count = 0;
        for (std::size_t i = 0; i < sequence.size(); ++i) {
            if (sequence[i] != v) continue;
            Float3 n = face_normals[i / 3];
            // Normals are added in face order, since another order could round differently. A face
            // naming the vertex twice is added and counted twice.
            sum = {sum.x + n.x, sum.y + n.y, sum.z + n.z};
            ++count;
        }
        // A vertex that no face names gets a zero vector and never reaches the reciprocal of 0.
        if (count == 0) {
            normals.push_back({0.0f, 0.0f, 0.0f});
            continue;
        }
        // The factor does not change the direction, but it does affect the last bits of the
        // result, so the reference scales with this function as well instead of dividing.
        float r = approximate_reciprocal(static_cast<float>(count));
        normals.push_back(reference_unit({sum.x * r, sum.y * r, sum.z * r}));
    }
    return normals;
}

struct MeshCase {
    std::string name;
    std::vector<Float3> positions;
    std::vector<Face> faces;
};
// GoogleTest finds this overload through the argument's namespace and prints the case's name
// instead of its contents.
void PrintTo(const MeshCase& c, std::ostream* out) { *out << c.name; }

// Few distinct positions and indices drawn from a small range: shared vertices, faces that
// name a vertex twice, coincident and collinear corners, vertices no face names.
MeshCase random_mesh(const char* name, uint32_t vertex_count, uint32_t face_count, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> grid(-4, 4);
    // vertex_count must be at least 1, or the upper bound wraps around.
    std::uniform_int_distribution<uint32_t> vertex(0, vertex_count - 1);
    MeshCase mesh{name, {}, {}};
    for (uint32_t v = 0; v < vertex_count; ++v) {
        mesh.positions.push_back({grid(random) * 0.25f, grid(random) * 0.125f, grid(random) * 0.3f});
    }
    for (uint32_t f = 0; f < face_count; ++f) mesh.faces.push_back({vertex(random), vertex(random), vertex(random)});
    return mesh;
}

// Makes (columns + 1) * (rows + 1) vertices row by row and two faces per cell, so 13 by 9 gives
// 140 vertices and 234 faces. The heights vary from 0 to 0.2 to keep neighbouring faces from all
// sharing one normal.
MeshCase grid_mesh(const char* name, uint32_t columns, uint32_t rows) {
    MeshCase mesh{name, {}, {}};
    for (uint32_t y = 0; y <= rows; ++y) {
        for (uint32_t x = 0; x <= columns; ++x) {
            mesh.positions.push_back({x * 0.1f, y * 0.07f, static_cast<float>((x * 7 + y * 3) % 5) * 0.05f});
        }
    }
    for (uint32_t y = 0; y < rows; ++y) {
        for (uint32_t x = 0; x < columns; ++x) {
            // With 13 columns, the cell at x = 2, y = 1 has i = 16 and the corners 16, 17, 31 and
            // 30. Both faces use the diagonal 16-31 and wind the same way.
            uint32_t i = y * (columns + 1) + x;
            mesh.faces.push_back({i, i + 1, i + columns + 2});
            mesh.faces.push_back({i, i + columns + 2, i + columns + 1});
        }
    }
    return mesh;
}

std::vector<MeshCase> mesh_cases() {
    std::vector<Float3> ten_points;
    for (int i = 0; i < 10; ++i) ten_points.push_back({i * 0.1f, (i * i % 7) * 0.2f, (i % 3) * 0.5f - 0.4f});
    return {
        {"single_triangle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}},
        {"zero_area_and_repeated",
         {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {0, 1, 0}},
         {{0, 1, 2}, {0, 0, 3}, {3, 1, 3}, {0, 1, 3}}},
        {"cancelling_pair", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 1}}},
        {"unnamed_vertices", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}, {0, 0, 1}}, {{0, 1, 2}, {0, 4, 1}}},
        {"edge_examples",
         ten_points,
         {{0, 1, 2}, {2, 1, 3}, {4, 4, 7}, {2, 4, 0}, {2, 3, 0}, {4, 2, 1}, {0, 9, 8}, {1, 5, 6}, {1, 6, 7}}},
        {"tetrahedron",
         {{1, 1, 1}, {-1, -1, 1}, {-1, 1, -1}, {1, -1, -1}},
         {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}}},
        random_mesh("random_dense", 12, 90, 1),
        random_mesh("random_sparse", 250, 210, 2),
        random_mesh("random_many_faces", 40, 700, 3),
        grid_mesh("grid", 13, 9),
    };
}

class NormalsAgainstScan : public ::testing::TestWithParam<MeshCase> {};

TEST_P(NormalsAgainstScan, EveryFormMatchesTheFullScanBitForBit) {
    const MeshCase& c = GetParam();
    std::vector<Float3> face_expected = reference_face_normals(c.positions, c.faces);
    // Built from the reference face normals, so nothing computed by the tested functions enters
    // the expected values.
    std::vector<uint32_t> vertex_expected =
        bits_of(reference_vertex_normals(static_cast<uint32_t>(c.positions.size()), c.faces, face_expected));

    // Each form works on a mesh of its own, so it cannot pass on values another form stored.
    Mesh single = make_mesh(c.positions, c.faces);
    compute_face_normals(single, all_slices, {});
    compute_vertex_normals(single, all_slices, {});
    EXPECT_EQ(bits_of(single.face_normals, single.face_count), bits_of(face_expected));
    EXPECT_EQ(bits_of(single.vertex_normals, single.vertex_count), vertex_expected);

    Mesh threaded = make_mesh(c.positions, c.faces);
    compute_face_normals_threaded(threaded, {});
    compute_vertex_normals_threaded(threaded, {});
    EXPECT_EQ(bits_of(threaded.face_normals, threaded.face_count), bits_of(face_expected));
    EXPECT_EQ(bits_of(threaded.vertex_normals, threaded.vertex_count), vertex_expected);

    Mesh sliced = make_mesh(c.positions, c.faces);
    // All four face slices finish before the first vertex slice, because a vertex can belong to
    // faces from any slice.
    for (int k = 0; k < 4; ++k) compute_face_normals(sliced, k, {});
    for (int k = 0; k < 4; ++k) compute_vertex_normals(sliced, k, {});
    EXPECT_EQ(bits_of(sliced.face_normals, sliced.face_count), bits_of(face_expected));
    EXPECT_EQ(bits_of(sliced.vertex_normals, sliced.vertex_count), vertex_expected);
}

// The case name becomes part of the test name, so names must be unique and consist of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Meshes, NormalsAgainstScan, ::testing::ValuesIn(mesh_cases()),
                         [](const auto& info) { return info.param.name; });

TEST(Normals, SingleAndThreadedAgreeEitherSideOfTheThreshold) {
    for (uint32_t face_count : {threaded_normals_threshold - 1, threaded_normals_threshold}) {
        // One number serves as vertex count, face count and seed, which is why face_count also
        // bounds the vertex normals compared below.
        MeshCase c = random_mesh("threshold", face_count, face_count, face_count);
        Mesh single = make_mesh(c.positions, c.faces);
        Mesh threaded = make_mesh(c.positions, c.faces);
        compute_face_normals(single, all_slices, {});
        compute_vertex_normals(single, all_slices, {});
        compute_face_normals_threaded(threaded, {});
        compute_vertex_normals_threaded(threaded, {});
        EXPECT_EQ(bits_of(single.face_normals, face_count), bits_of(threaded.face_normals, face_count));
        EXPECT_EQ(bits_of(single.vertex_normals, face_count), bits_of(threaded.vertex_normals, face_count));
    }
}

TEST(Normals, VertexSlicesOf203SplitAs50_50_50_53) {
    MeshCase c = random_mesh("slices", 203, 400, 7);
    // One more face starts at each vertex, wrapping at 203, so every vertex is named at least
    // three times.
    for (uint32_t v = 0; v < 203; ++v) c.faces.push_back({v, (v + 1) % 203, (v + 2) % 203});
    Mesh mesh = make_mesh(c.positions, c.faces);
    compute_face_normals(mesh, all_slices, {});
    // Components of a unit or zero vector stay within -1 to 1, so -7 marks an entry the call did
    // not write.
    const Float3 untouched = {-7.0f, -7.0f, -7.0f};
    uint32_t first = 0;
    for (int k = 0; k < 4; ++k) {
        // Refilled before each slice, so only the writes of worker k show up.
        for (uint32_t v = 0; v < 203; ++v) mesh.vertex_normals[v] = untouched;
        compute_vertex_normals(mesh, k, {});
        std::vector<uint32_t> written;
        for (uint32_t v = 0; v < 203; ++v) {
            if (mesh.vertex_normals[v].x != untouched.x) written.push_back(v);
        }
        // 203 / 4 is 50 with 3 left over, and the last slice takes the rest: the slices start at
        // 0, 50, 100 and 150.
        uint32_t expected_count = k == 3 ? 53 : 50;
        // Stops here on a wrong count, since front and back need a non-empty list. The indices are
        // collected in rising order, so the right count with the right first and last entries
        // leaves no gaps.
        ASSERT_EQ(written.size(), expected_count) << "worker " << k;
        EXPECT_EQ(written.front(), first);
        EXPECT_EQ(written.back(), first + expected_count - 1);
        first += expected_count;
    }
}

TEST(Normals, WindingDecidesTheFaceNormalDirection) {
    std::vector<Float3> positions = {{0.1f, -0.3f, 0.2f}, {0.9f, 0.2f, -0.4f}, {-0.5f, 0.7f, 0.6f},
                                     {0, 0, 0},           {1, 0, 0},           {0, 1, 0}};
    Mesh mesh = make_mesh(positions, {{0, 1, 2}, {2, 1, 0}, {3, 4, 5}, {5, 4, 3}});
    compute_face_normals(mesh, all_slices, {});
    const Block<Float3>& n = mesh.face_normals;
    // Reversing the winding swaps the two edges and negates both, which turns the cross product
    // round without changing its rounding, so exact equality is expected.
    EXPECT_EQ(n[1].x, -n[0].x);
    EXPECT_EQ(n[1].y, -n[0].y);
    EXPECT_EQ(n[1].z, -n[0].z);
    EXPECT_NEAR(n[0].x * n[0].x + n[0].y * n[0].y + n[0].z * n[0].z, 1.0f, 1e-6f);
    // Counter-clockwise seen from +z points to +z.
    EXPECT_EQ(n[2].x, 0.0f);
    EXPECT_EQ(n[2].y, 0.0f);
    EXPECT_EQ(n[2].z, 1.0f);
    EXPECT_EQ(n[3].z, -1.0f);
}

TEST(Normals, NoNumberCasesStoreZeroVectors) {
    // Face 1 has zero area, vertex 4 is named by no face, vertex 5 only by the zero-area face,
    // and faces 2 and 3 cancel at vertices 6 to 8.
    std::vector<Float3> positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {3, 3, 3},
                                     {2, 2, 2}, {0, 0, 0}, {1, 0, 1}, {0, 1, 1}};
    // Vertices 0 and 6 have the same position but are separate indices, so the cancelling faces at
    // 6 leave the normal of 0 alone. The cross products of faces 2 and 3 are (-1,-1,1) and
    // (1,1,-1), whose normals add up to exactly zero.
    Mesh mesh = make_mesh(positions, {{0, 1, 2}, {3, 5, 5}, {6, 7, 8}, {6, 8, 7}});
    compute_face_normals(mesh, all_slices, {});
    compute_vertex_normals(mesh, all_slices, {});
    EXPECT_TRUE(mesh.face_normals[1].x == 0.0f && mesh.face_normals[1].y == 0.0f && mesh.face_normals[1].z == 0.0f);
    for (uint32_t vertex : {4u, 5u, 6u, 7u, 8u}) {
        const Float3& n = mesh.vertex_normals[vertex];
        EXPECT_TRUE(n.x == 0.0f && n.y == 0.0f && n.z == 0.0f) << "vertex " << vertex;
    }
    EXPECT_EQ(mesh.vertex_normals[0].z, 1.0f);
}

TEST(Normals, IndicesPastTheLastVertexAreReadNowhere) {
    // With three vertices, 0xFFFFFFFF and 7 are both out of range. The faces holding them must get
    // zero normals, with no position read for those corners.
    Mesh mesh = make_mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 1, 0xFFFFFFFFu}, {7, 2, 1}});
    compute_face_normals(mesh, all_slices, {});
    compute_vertex_normals_threaded(mesh, {});
    EXPECT_EQ(mesh.face_normals[1].z, 0.0f);
    EXPECT_EQ(mesh.face_normals[2].z, 0.0f);
    // Vertex 2 is named by the valid face 0 and by face 2. The zero normal of face 2 adds nothing
    // to the sum, and scaling to unit length makes up for the larger count.
    EXPECT_EQ(mesh.vertex_normals[2].z, 1.0f);
}

TEST(Normals, ProgressOncePerCallOnTheCallingThread) {
    MeshCase c = grid_mesh("progress", 20, 10);
    Mesh mesh = make_mesh(c.positions, c.faces);
    testing::FeedbackLog log;
    Feedback feedback = testing::logging_feedback(log);
    compute_face_normals_threaded(mesh, feedback);
    compute_vertex_normals_threaded(mesh, feedback);
    compute_face_normals(mesh, 2, feedback);
    compute_vertex_normals(mesh, all_slices, feedback);
    // Four calls give four entries, whether a call is threaded, covers everything or does only
    // slice 2. A report from each worker would give more.
    EXPECT_EQ(log.progress, std::vector<std::string>(4, "Calculating normals .."));
}

}  // namespace
}  // namespace veltrana
