/*
 * Checks the numbering of faces by connected piece against a plain flood from the test support,
 * then the two edits that use those numbers. mesh_of() turns a list of faces into a Mesh;
 * detected() runs the code under test on it and reference_chunks() the plain one, and both return
 * a Numbering, so the results compare directly. Deletion and inversion need numbered_mesh() first,
 * because it stores in the mesh the numbers that tell which faces belong to a chunk.
 */
#include "meshops/chunks.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/plain_split_and_chunks.h"
#include "support/test_support.h"

namespace veltrana {
namespace {

// Fills in only the faces and the two counts. The vertex count is the highest index plus one, so
// {0, 1, 2} with {5, 6, 7} gives 8, and an empty list gives 0.
Mesh mesh_of(const std::vector<Face>& faces) {
    Mesh mesh;
    mesh.face_count = static_cast<uint32_t>(faces.size());
    for (const Face& f : faces) mesh.vertex_count = std::max({mesh.vertex_count, f.a + 1, f.b + 1, f.c + 1});
    EXPECT_TRUE(allocate_block(mesh.faces, faces.size(), wide_spare_bytes));
    std::copy(faces.begin(), faces.end(), mesh.faces.data());
    return mesh;
}

using Numbering = plain::ChunkNumbering;

Numbering reference_chunks(const std::vector<Face>& faces) { return plain::chunk_numbers(faces.data(), faces.size()); }

Numbering detected(const std::vector<Face>& faces) {
    Mesh mesh = mesh_of(faces);
    ChunkNumbers numbers;
    EXPECT_TRUE(detect_chunks(mesh, numbers, {}));
    // Copied out by value, because the block that holds the numbers goes when this function
    // returns.
    return {std::vector<uint16_t>(numbers.face_chunk.data(), numbers.face_chunk.data() + faces.size()),
            numbers.chunk_count};
}

// The expected numbers stand in face order. Chunks count from 1 in the order of their first faces,
// so a later face can carry a lower number, as in {1, 2, 1}.
struct ChunkCase {
    std::string name;
    std::vector<Face> faces;
    std::vector<uint16_t> expected;
};

class ChunkCases : public ::testing::TestWithParam<ChunkCase> {};

// Both results are held against numbers written by hand, so a mistake shared by the fast and the
// plain code does not pass.
TEST_P(ChunkCases, NumbersAsTheFloodDoes) {
    const ChunkCase& c = GetParam();
    Numbering fast = detected(c.faces);
    Numbering plain = reference_chunks(c.faces);
    EXPECT_EQ(fast.face_chunk, c.expected);
    EXPECT_EQ(plain.face_chunk, c.expected);
    EXPECT_EQ(fast.chunk_count, plain.chunk_count);
}

// One common vertex is enough to reach another face, but a face that holds all vertices of the
// reaching one is passed over. So {2, 0, 1} is not reached from {0, 1, 2} and becomes chunk 2,
// unless a third face such as {2, 3, 4} leads to it. This makes reaching one-way, and the order of
// the faces matters.
INSTANTIATE_TEST_SUITE_P(
    Chunks, ChunkCases,
    ::testing::Values(
        ChunkCase{"TwoSeparateTriangles", {{0, 1, 2}, {3, 4, 5}}, {1, 2}},
        ChunkCase{"ClosedTetrahedron", {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}}, {1, 1, 1, 1}},
        ChunkCase{"SharedVertexOnly", {{0, 1, 2}, {2, 3, 4}}, {1, 1}},
        ChunkCase{"FirstJoinsThirdNotSecond", {{0, 1, 2}, {5, 6, 7}, {2, 3, 4}}, {1, 2, 1}},
        ChunkCase{"DuplicatedTriangle", {{0, 1, 2}, {2, 0, 1}}, {1, 2}},
        ChunkCase{"DuplicateJoinedThroughAThirdFace", {{0, 1, 2}, {1, 2, 0}, {2, 3, 4}}, {1, 1, 1}},
        ChunkCase{"LaterSeedReachesOnlyLaterFaces", {{0, 1, 2}, {7, 8, 9}, {0, 1, 2}, {2, 5, 6}}, {1, 2, 1, 1}},
        // A face naming a vertex twice reaches no face that holds all of its vertices,
        // but such a face reaches it.
        ChunkCase{"DoubledVertexSeedStopsAtItsSuperset", {{0, 0, 1}, {0, 1, 2}}, {1, 2}},
        ChunkCase{"DoubledVertexIsReachedFromItsSuperset", {{0, 1, 2}, {0, 0, 1}}, {1, 1}},
        ChunkCase{"DoubledVertexReachesAFaceOnOneOfItsVertices", {{0, 0, 1}, {1, 5, 6}}, {1, 1}},
        ChunkCase{"SingleVertexFaceReachesNothing", {{3, 3, 3}, {3, 4, 5}}, {1, 2}},
        ChunkCase{"Empty", {}, {}}),
    [](const auto& info) { return info.param.name; });

// Small random meshes: sparse vertex picks make several chunks; copies, rotations of earlier
// faces and faces naming a vertex twice are mixed in.
std::vector<Face> random_faces(std::mt19937& random) {
    // From 3 to 62 vertices and from 0 to 69 faces, so the empty mesh can come up too.
    uint32_t vertices = 3 + random() % 60, count = random() % 70;
    std::vector<Face> faces;
    auto pick = [&] { return static_cast<uint32_t>(random() % vertices); };
    for (uint32_t f = 0; f < count; ++f) {
        uint32_t kind = random() % 10;
        if (kind == 0 && !faces.empty()) {
            Face g = faces[random() % faces.size()];
            // {0, 1, 2} becomes {2, 0, 1}, with the winding kept, or {1, 0, 2}, with it reversed.
            // Both hold the same vertices as the original, so neither is reached from it directly.
            faces.push_back(random() % 2 ? Face{g.c, g.a, g.b} : Face{g.b, g.a, g.c});
        } else if (kind == 1) {
            uint32_t v = pick();
            faces.push_back({v, v, pick()});
        } else {
            faces.push_back({pick(), pick(), pick()});
        }
    }
    return faces;
}

TEST(Chunks, MatchesTheFloodOnRandomMeshes) {
    // The fixed seed gives the same 400 meshes on every run, so the round number in a failure is
    // enough to find its mesh again.
    std::mt19937 random(7321);
    for (int round = 0; round < 400; ++round) {
        std::vector<Face> faces = random_faces(random);
        Numbering plain = reference_chunks(faces);
        Numbering fast = detected(faces);
        ASSERT_EQ(fast.chunk_count, plain.chunk_count) << "round " << round;
        ASSERT_EQ(fast.face_chunk, plain.face_chunk) << "round " << round;
    }
}

TEST(Chunks, ShowsItsProgressText) {
    Mesh mesh = mesh_of({{0, 1, 2}});
    testing::FeedbackLog log;
    ChunkNumbers numbers;
    ASSERT_TRUE(detect_chunks(mesh, numbers, testing::logging_feedback(log)));
    EXPECT_EQ(log.progress, std::vector<std::string>{"Chunks detecting .."});
    EXPECT_TRUE(log.failures.empty());
}

TEST(Chunks, NumbersWrapInTheirSixteenBitsPastTheLastOne) {
    std::vector<Face> faces;
    // No two triangles share a vertex, so each is its own chunk and face f gets f + 1 cut to 16
    // bits: face 65535 gets 0, and face 65536 gets 1 like face 0. The chunk count itself does not
    // wrap.
    for (uint32_t f = 0; f < 65537; ++f) faces.push_back({3 * f, 3 * f + 1, 3 * f + 2});
    Numbering fast = detected(faces);
    EXPECT_EQ(fast.chunk_count, 65537u);
    EXPECT_EQ(fast.face_chunk[65534], 65535);
    EXPECT_EQ(fast.face_chunk[65535], 0);
    EXPECT_EQ(fast.face_chunk[65536], 1);
}

Mesh numbered_mesh(const std::vector<Face>& faces) {
    Mesh mesh = mesh_of(faces);
    ChunkNumbers numbers;
    EXPECT_TRUE(detect_chunks(mesh, numbers, {}));
    mesh.face_chunk = std::move(numbers.face_chunk);
    mesh.chunk_count = numbers.chunk_count;
    return mesh;
}

// The order of the indices counts, so {6, 5, 7} differs from {5, 6, 7} and a changed winding is
// seen.
bool same(const Face& p, const Face& q) { return p.a == q.a && p.b == q.b && p.c == q.c; }

// Faces 0 and 2 share vertex 2 and form chunk 1. A deleted face keeps its place as {0, 0, 0}, so
// face 1 is still found at index 1.
TEST(Chunks, DeletingEmptiesOnlyTheFacesOfThatChunk) {
    Mesh mesh = numbered_mesh({{0, 1, 2}, {5, 6, 7}, {2, 3, 4}});
    delete_chunk(mesh, 1);
    EXPECT_TRUE(same(mesh.faces[0], {0, 0, 0}));
    EXPECT_TRUE(same(mesh.faces[1], {5, 6, 7}));
    EXPECT_TRUE(same(mesh.faces[2], {0, 0, 0}));
}

TEST(Chunks, InvertingSwapsTheFirstTwoIndicesAndTwiceGivesTheWindingBack) {
    Mesh mesh = numbered_mesh({{0, 1, 2}, {5, 6, 7}, {2, 3, 4}});
    // Chunk 2 is face 1 alone. Its number is still valid after the first inversion, so the same
    // call finds the face again and swaps it back.
    invert_chunk(mesh, 2);
    EXPECT_TRUE(same(mesh.faces[1], {6, 5, 7}));
    EXPECT_TRUE(same(mesh.faces[0], {0, 1, 2}));
    invert_chunk(mesh, 2);
    EXPECT_TRUE(same(mesh.faces[1], {5, 6, 7}));
}

}  // namespace
}  // namespace veltrana
