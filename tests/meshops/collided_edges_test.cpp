/*
 * Collision detection, the smoothing that follows it and the face tree are checked here against
 * hand-worked meshes and against the slow loops in the plain namespace. A test turns listed or
 * seeded arrays into a mesh with an edge table, computes face normals if it will smooth, detects
 * collided edges and then smooths. That order matters, because smoothing works from the bits
 * detection left in the mesh. Smoothing also moves positions, so the inputs of the plain loops
 * come from the arrays or from copies made beforehand.
 */
#include "meshops/collided_edges.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "geometry/face_bvh.h"
#include "meshops/mesh_fixtures.h"
#include "meshops/normals.h"
#include "support/test_support.h"

namespace veltrana {
namespace {

using testing::arrays_of;
using testing::edges_of;
using testing::expect_same_arrays;
using testing::make_mesh;

// Unpacks the packed bits into one bool per edge, in edge table order, so that a whole result
// compares with the plain loop's vector. Bits past edge_count are not looked at.
std::vector<bool> bits_of(const Mesh& mesh) {
    std::vector<bool> bits;
    for (uint32_t e = 0; e < mesh.edge_count; ++e) bits.push_back(bit_is_set(mesh.collided_edge_bits.data(), e));
    return bits;
}

// Matches the pair only in the order stored, so callers name the ends as the edge table does. A
// missing edge fails the test and yields 0, which lets the caller run on with a valid-looking
// index.
uint32_t edge_position(const Mesh& mesh, uint32_t a, uint32_t b) {
    for (uint32_t e = 0; e < mesh.edge_count; ++e) {
        if (mesh.edges[e].first == a && mesh.edges[e].second == b) return e;
    }
    ADD_FAILURE() << "no edge " << a << "-" << b;
    return 0;
}

// The segment is given as start, unit direction and length.
struct SegmentCase {
    std::string name;
    Segment segment;
    bool hit;
};

TEST(SegmentTriangle, BordersCountAndThePlaneDoesNot) {
    const Float3 v0{0, 0, 0}, v1{1, 0, 0}, v2{0, 1, 0};
    const Float3 down{0, 0, -1};
    // The accepted distances exclude 0 and include the full length: from z = 1 downwards, length 1
    // reaches the plane and hits, 0.999 does not, and a start on the plane misses. A segment
    // running within the plane misses too, although it crosses the triangle's area.
    const std::vector<SegmentCase> cases = {
        {"Inside", {{0.25f, 0.25f, 1}, down, 2}, true},
        {"FromBelow", {{0.25f, 0.25f, -1}, {0, 0, 1}, 2}, true},
        {"Corner", {{0, 0, 1}, down, 2}, true},
        {"Hypotenuse", {{0.5f, 0.5f, 1}, down, 2}, true},
        {"JustOutside", {{-0.001f, 0.25f, 1}, down, 2}, false},
        {"EndsAtThePlane", {{0.25f, 0.25f, 1}, down, 1}, true},
        {"StopsShort", {{0.25f, 0.25f, 1}, down, 0.999f}, false},
        {"StartsOnThePlane", {{0.25f, 0.25f, 0}, down, 1}, false},
        {"InThePlane", {{-1, 0.25f, 0}, {1, 0, 0}, 3}, false},
    };
    for (const SegmentCase& c : cases) {
        EXPECT_EQ(segment_hits_triangle(c.segment, v0, v1, v2).hit, c.hit) << c.name;
    }
    EXPECT_EQ(segment_hits_triangle(cases[0].segment, v0, v1, v2).t, 1.0f);
}

TEST(CollidedEdges, FacesSharingAnEdgeDoNotCollide) {
    // The faces share edge 1-2, and vertex 3 is lifted to 0.5 so they are not coplanar. Edges 0-1
    // and 0-2 still touch the second face at corners 1 and 2, and such contact at a shared vertex
    // must not count.
    Mesh mesh = make_mesh({{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0.5f}}, {{0, 1, 2}, {2, 1, 3}}});
    // No workers are started for this pool, so detection has to finish without them.
    WorkerPool pool;
    testing::FeedbackLog log;
    ASSERT_TRUE(detect_collided_edges(mesh, pool, testing::logging_feedback(log)));
    EXPECT_EQ(mesh.collided_edge_count, 0u);
    EXPECT_EQ(log.progress, std::vector<std::string>{"Collided edges detecting .."});
}

TEST(CollidedEdges, AnEdgeThroughAnotherTrianglesCornerCollides) {
    // The edge 3-4 runs through the corner (0, 0, 0) of the triangle 0-1-2.
    Mesh mesh = make_mesh({{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, -0.5f}, {0, 0, 0.5f}, {-0.5f, -0.3f, 0.5f}},
                           {{0, 1, 2}, {3, 4, 5}}});
    WorkerPool pool;
    ASSERT_TRUE(detect_collided_edges(mesh, pool, {}));
    EXPECT_TRUE(bit_is_set(mesh.collided_edge_bits.data(), edge_position(mesh, 3, 4)));
    // Edges 0-1 and 0-2 start on the border of the second triangle, so the complete bit set is
    // settled by the plain loop.
    EXPECT_EQ(bits_of(mesh), plain::collided_edges(arrays_of(mesh), edges_of(mesh)));
}

TEST(CollidedEdges, OnePiercingEdgeIsCountedAndSmoothedFlush) {
    // The vertical triangle's edge 3-4 pierces the flat one at (0, -0.2, 0).
    plain::MeshArrays arrays{{{-1, -1, 0}, {1, -1, 0}, {0, 1, 0}, {0, -0.2f, -0.5f}, {0, -0.2f, 0.5f}, {0, 2, 0}},
                             {{0, 1, 2}, {3, 4, 5}}};
    Mesh mesh = make_mesh(arrays);
    // Must precede smoothing, which needs the normals to tell the front of a face from its back.
    compute_face_normals(mesh, all_slices, {});
    WorkerPool pool;
    ASSERT_TRUE(detect_collided_edges(mesh, pool, {}));
    EXPECT_EQ(mesh.collided_edge_count, 1u);
    EXPECT_TRUE(bit_is_set(mesh.collided_edge_bits.data(), edge_position(mesh, 3, 4)));

    testing::FeedbackLog log;
    bool ok = false;
    EXPECT_EQ(smooth_inside_edges(mesh, pool, testing::logging_feedback(log), &ok), 1u);
    EXPECT_TRUE(ok);
    EXPECT_EQ(log.progress, std::vector<std::string>{"Smooth inside edges.."});
    // The face normal points up, so vertex 3 below is the one behind the face: it ends just below it.
    EXPECT_FLOAT_EQ(mesh.positions[3].z, -inside_edge_offset);
    // Vertex 4 lies in front of the face and keeps its place.
    EXPECT_FLOAT_EQ(mesh.positions[4].z, 0.5f);
}

// Blobs of random triangles in a small cube, interpenetrating everywhere, and random
// triangles close to one tilted plane, where grazing edges occur.
plain::MeshArrays random_tangle(uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> coordinate(-0.5f, 0.5f), noise(-0.001f, 0.001f);
    // Draws from 0 to n - 1. n must be at least 1, since n - 1 would wrap around at 0.
    auto pick = [&random](uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(random); };
    plain::MeshArrays mesh;
    // Gives 4 to 53 vertices. Fewer than three would leave the face loop below without an
    // acceptable triple, and it would never end.
    const uint32_t vertex_count = 4 + pick(50);
    const bool planar = seed % 3 == 0;
    for (uint32_t v = 0; v < vertex_count; ++v) {
        float x = coordinate(random), y = coordinate(random);
        mesh.positions.push_back(planar ? Float3{x, y, 0.3f * x - 0.7f * y + noise(random)}
                                        : Float3{x, y, coordinate(random)});
    }
    const uint32_t face_count = 1 + pick(2 * vertex_count);
    while (mesh.faces.size() < face_count) {
        // A braced list is evaluated left to right, so the three draws keep a fixed order. Triples
        // that repeat a vertex are drawn again, while the same face may occur twice.
        Face f{pick(vertex_count), pick(vertex_count), pick(vertex_count)};
        if (f.a != f.b && f.a != f.c && f.b != f.c) mesh.faces.push_back(f);
    }
    return mesh;
}

TEST(CollidedEdges, RandomTanglesCollideAndSmoothLikeThePlainLoops) {
    WorkerPool pool;
    start_worker_pool(pool, 3);
    uint32_t collided = 0;
    for (uint32_t seed = 0; seed < 300; ++seed) {
        const plain::MeshArrays arrays = random_tangle(seed);
        Mesh mesh = make_mesh(arrays);
        compute_face_normals(mesh, all_slices, {});
        // Edges and normals are copied before smoothing, so both versions start from the same
        // state.
        const std::vector<Edge> edges = edges_of(mesh);
        const std::vector<Float3> normals(mesh.face_normals.data(), mesh.face_normals.data() + mesh.face_count);
        SCOPED_TRACE("seed " + std::to_string(seed));
        ASSERT_TRUE(detect_collided_edges(mesh, pool, {}));
        const std::vector<bool> expected = plain::collided_edges(arrays, edges);
        ASSERT_EQ(bits_of(mesh), expected);
        uint32_t expected_count = 0;
        for (bool bit : expected) expected_count += bit;
        EXPECT_EQ(mesh.collided_edge_count, expected_count);
        collided += expected_count;
        smooth_inside_edges(mesh, pool, {});
        expect_same_arrays(arrays_of(mesh), plain::smooth_inside_edges(arrays, edges, normals));
    }
    // Keeps the comparison from passing on meshes that hardly collide.
    EXPECT_GT(collided, 1000u);
    stop_worker_pool(pool);
}

TEST(FaceBvh, LowestPiercedFaceIsTheFirstInFaceOrder) {
    // A stack of parallel squares of two triangles each; a vertical segment pierces all of them.
    plain::MeshArrays arrays;
    for (uint32_t layer = 0; layer < 40; ++layer) {
        // 17 and 40 have no common factor, so the 40 layers get 40 different heights in shuffled
        // order: layer 0 lies at 0.9, layer 1 at 0.22.
        const float z = 0.9f - 0.04f * static_cast<float>((layer * 17) % 40);
        const uint32_t v = static_cast<uint32_t>(arrays.positions.size());
        arrays.positions.insert(arrays.positions.end(), {{-1, -1, z}, {1, -1, z}, {1, 1, z}, {-1, 1, z}});
        arrays.faces.insert(arrays.faces.end(), {{v, v + 1, v + 2}, {v, v + 2, v + 3}});
    }
    Mesh mesh = make_mesh(arrays);
    FaceBvh bvh;
    ASSERT_TRUE(build_face_bvh(object_faces(mesh), bvh));
    const Segment down{{0.3f, 0.2f, 1.0f}, {0, 0, -1}, 2.0f};
    float t = 0.0f;
    EXPECT_EQ(lowest_pierced_face(bvh, object_faces(mesh), down, [](uint32_t) { return false; }, t), 0u);
    EXPECT_FLOAT_EQ(t, 0.1f);
    // At (0.3, 0.2) the segment meets the first triangle of each square, which are the even faces.
    // Skipping 0 to 6 leaves 8 as the lowest index, although face 66 at z = 0.86 is nearer to the
    // start.
    EXPECT_EQ(lowest_pierced_face(bvh, object_faces(mesh), down, [](uint32_t f) { return f < 7; }, t), 8u);
}

// Rays as the shadow pass casts them: from a light far off towards points of a
// view-sized object, stopping short of the point, with the drawn face skipped.
TEST(FaceBvh, RaysInViewSpaceFindThePlainLoopsFirstFace) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(0.0f, 800.0f), near(-120.0f, 120.0f);
    uint32_t shadowed = 0;
    for (uint32_t round = 0; round < 20; ++round) {
        plain::MeshArrays arrays;
        for (uint32_t v = 0; v < 300; ++v) {
            // The first corner of each triple is placed freely, and the other two scatter around
            // it by up to 120 per axis. The copy keeps centre valid when push_back reallocates.
            const Float3 centre = v % 3 == 0 ? Float3{coordinate(random), coordinate(random), coordinate(random)}
                                             : arrays.positions[v - v % 3];
            arrays.positions.push_back({centre.x + near(random), centre.y + near(random), centre.z + near(random)});
        }
        for (uint32_t f = 0; f < 100; ++f) arrays.faces.push_back({3 * f, 3 * f + 1, 3 * f + 2});
        Mesh mesh = make_mesh(arrays);
        FaceBvh bvh;
        ASSERT_TRUE(build_face_bvh(object_faces(mesh), bvh));
        const Float3 light{-1000.0f - 1000.0f * (round % 2), 200.0f, -215.0f};
        for (uint32_t ray = 0; ray < 200; ++ray) {
            const uint32_t drawn = ray % 100;
            // Each face is drawn twice with a different corner: ray 0 aims at corner 0 of face 0,
            // ray 100 at its corner 1.
            const Float3 target = arrays.positions[3 * drawn + ray % 3];
            const Float3 v = {target.x - light.x, target.y - light.y, target.z - light.z};
            const float distance = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
            const float inv = 1.0f / distance;
            // The direction has unit length, so the segment ends one unit before the target.
            const Segment s{light, {v.x * inv, v.y * inv, v.z * inv}, distance - 1.0f};
            uint32_t expected = no_face;
            // Stops at the first hit in face order, which need not be the nearest one.
            for (uint32_t f = 0; f < 100 && expected == no_face; ++f) {
                const Face& face = arrays.faces[f];
                if (f != drawn && segment_hits_triangle(s, arrays.positions[face.a], arrays.positions[face.b],
                                                        arrays.positions[face.c]).hit) {
                    expected = f;
                }
            }
            float t = 0.0f;
            EXPECT_EQ(lowest_pierced_face(bvh, object_faces(mesh), s, [drawn](uint32_t f) { return f == drawn; }, t),
                      expected)
                << "round " << round << " ray " << ray;
            shadowed += expected != no_face;
        }
    }
    // Of 4000 rays, more than 200 must hit something, or agreeing on no_face would prove little.
    EXPECT_GT(shadowed, 200u);
}

}  // namespace
}  // namespace veltrana
