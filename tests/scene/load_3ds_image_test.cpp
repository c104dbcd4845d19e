/*
 * Feeds 3DS images built in memory to load_3ds_image and checks the mesh after a replace, a merge
 * and a rejected load. Every test starts from make_old_mesh, an unfitted object with its own
 * source image and text flag, so that both a change and the lack of one are visible. Expected
 * positions come from passing the same points through fit_to_unit_cube, which allows exact
 * comparison. Merged parts are fitted separately, and a rejected load must leave counts, blocks
 * and contents as they were.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "meshops/prepare_object.h"
#include "scene/object_model.h"
#include "scene/object_readers.h"
#include "support/test_support.h"

namespace veltrana {
namespace {

using testing::make_3ds_image;
using testing::TestObject;

const std::vector<Float3> old_positions = {{0, 0, 0}, {10, 0, 0}, {0, 5, 0}, {0, 0, 2}};
const std::vector<Face> old_faces = {{0, 1, 2}, {0, 2, 3}};
const std::vector<uint8_t> old_source = {'o', 'l', 'd'};

// An object that is not yet fitted, so that a fit of the old part shows in its positions.
Mesh make_old_mesh() {
    Mesh mesh;
    // The counts must be set before allocating, because the arrays are sized from them.
    mesh.vertex_count = static_cast<uint32_t>(old_positions.size());
    mesh.face_count = static_cast<uint32_t>(old_faces.size());
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(allocate_mesh_arrays(mesh, AllocationScope::whole, {}));
    std::memcpy(mesh.positions.data(), old_positions.data(), old_positions.size() * sizeof(Float3));
    std::memcpy(mesh.faces.data(), old_faces.data(), old_faces.size() * sizeof(Face));
    mesh.source_image = old_source;
    mesh.source_is_text = true;
    return mesh;
}

// Far from the origin and 4 wide in x, so its fit (centre 102, 100.5, 100 and half size 2) is
// clearly different from the old object's.
const TestObject small_triangle{{100, 100, 100, 104, 100, 100, 100, 101, 100}, {0, 1, 2}};
// The indices run backwards, so a loader that numbered vertices in sequence instead of reading the
// face would be caught.
const TestObject second_triangle{{0, 0, 0, 0, 3, 0, 0, 0, 1}, {2, 1, 0}};

// Takes the points by value, so the caller's unfitted list survives for further use.
std::vector<Float3> fitted(std::vector<Float3> points) {
    float half_size = 0.0f;
    fit_to_unit_cube(points.data(), static_cast<uint32_t>(points.size()), half_size);
    return points;
}

// Joins the vertices of all objects into one list, in file order. That is also the order in which
// they are expected to be appended to the mesh.
std::vector<Float3> file_positions(const std::vector<TestObject>& objects) {
    std::vector<Float3> points;
    for (const TestObject& object : objects) {
        for (std::size_t i = 0; i + 2 < object.xyz.size(); i += 3) {
            points.push_back({object.xyz[i], object.xyz[i + 1], object.xyz[i + 2]});
        }
    }
    return points;
}

// expected[0] is compared with mesh position first, so a merged part can be checked at its offset.
void expect_positions(const Mesh& mesh, uint32_t first, const std::vector<Float3>& expected) {
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(first + i);
        EXPECT_EQ(mesh.positions[first + i].x, expected[i].x);
        EXPECT_EQ(mesh.positions[first + i].y, expected[i].y);
        EXPECT_EQ(mesh.positions[first + i].z, expected[i].z);
    }
}

using Triple = std::array<uint32_t, 3>;

// Turns faces into arrays, which have ==, so that whole face lists compare in one step.
std::vector<Triple> triples(const Face* faces, std::size_t count) {
    std::vector<Triple> out;
    for (std::size_t f = 0; f < count; ++f) out.push_back({faces[f].a, faces[f].b, faces[f].c});
    return out;
}

std::vector<Triple> faces_of(const Mesh& mesh) { return triples(mesh.faces.data(), mesh.face_count); }
std::vector<Triple> triples(const std::vector<Face>& faces) { return triples(faces.data(), faces.size()); }

struct LoadCase {
    const char* name;
    LoadMode mode;
    std::vector<TestObject> file;
    std::vector<Face> faces;  // the whole object after the load
};

TEST(Load3dsImage, ReplaceAndMergeBuildTheCountsFacesPositionsAndSourceImage) {
    // Added indices are shifted by the vertices before them. With 4 old vertices, (0, 1, 2)
    // becomes (4, 5, 6); the second object follows 4 + 3 = 7 vertices, so its (2, 1, 0) becomes
    // (9, 8, 7).
    const std::vector<LoadCase> cases = {
        {"replace", LoadMode::replace, {small_triangle}, {{0, 1, 2}}},
        {"merge one object", LoadMode::merge, {small_triangle}, {{0, 1, 2}, {0, 2, 3}, {4, 5, 6}}},
        {"merge two objects",
         LoadMode::merge,
         {small_triangle, second_triangle},
         {{0, 1, 2}, {0, 2, 3}, {4, 5, 6}, {9, 8, 7}}},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh mesh = make_old_mesh();
        std::vector<uint8_t> image = make_3ds_image(c.file);
        // The image is moved into the loader below, so a copy is kept to compare with
        // mesh.source_image.
        const std::vector<uint8_t> image_copy = image;
        std::vector<Float3> added_positions = file_positions(c.file);
        uint32_t added_vertices = static_cast<uint32_t>(added_positions.size());
        uint32_t added_faces = 0;
        for (const TestObject& object : c.file) added_faces += static_cast<uint32_t>(object.abc.size() / 3);
        uint32_t kept_vertices = c.mode == LoadMode::merge ? 4 : 0;

        LoadResult result = load_3ds_image(mesh, std::move(image), c.mode, {});

        ASSERT_EQ(result.status, LoadStatus::loaded);
        EXPECT_EQ(result.added_vertices, added_vertices);
        EXPECT_EQ(result.added_faces, added_faces);
        ASSERT_EQ(mesh.vertex_count, kept_vertices + added_vertices);
        ASSERT_EQ(mesh.face_count, c.faces.size());
        EXPECT_EQ(faces_of(mesh), triples(c.faces));
        // Each part is fitted on its own.
        if (c.mode == LoadMode::merge) expect_positions(mesh, 0, fitted(old_positions));
        // The objects of one file are fitted together as a single part; they are not scaled one by
        // one.
        expect_positions(mesh, kept_vertices, fitted(added_positions));
        EXPECT_EQ(mesh.source_image, image_copy);
        EXPECT_FALSE(mesh.source_is_text);
        EXPECT_EQ(mesh.chunk_count, 0u);
        EXPECT_FALSE(mesh.face_chunk);
        EXPECT_EQ(mesh.view_positions.records, mesh.vertex_count);
        EXPECT_EQ(mesh.tex_coords.records, mesh.vertex_count);
        EXPECT_EQ(mesh.face_normals.records, mesh.face_count);
        // Room for three edges per face of the whole object: the last case has 2 + 2 faces and so
        // 12 records.
        EXPECT_EQ(mesh.edges.records, 3u * mesh.face_count);
        // A loaded mesh must be ready for the preparation step without any further allocation by
        // the caller.
        EXPECT_TRUE(prepare_object(mesh, TexProjection::xy, false, {}));
    }
}

TEST(Load3dsImage, MergedPartKeepsItsOwnScale) {
    Mesh mesh = make_old_mesh();
    // Fitted jointly, x would span 0..104 and old vertex 1 would land at (10 - 52) / 52, about
    // -0.81, instead of at 1.
    ASSERT_EQ(load_3ds_image(mesh, make_3ds_image({small_triangle}), LoadMode::merge, {}).status, LoadStatus::loaded);
    // The old part spans 0..10 in x and the new one 100..104; each reaches both ends of the cube.
    EXPECT_EQ(mesh.positions[0].x, -1.0f);
    EXPECT_NEAR(mesh.positions[1].x, 1.0f, 1e-6f);
    EXPECT_EQ(mesh.positions[4].x, -1.0f);
    EXPECT_NEAR(mesh.positions[5].x, 1.0f, 1e-6f);
}

struct RejectCase {
    const char* name;
    LoadMode mode;
    std::vector<uint8_t> image;
    uint32_t old_vertex_count;  // 0: the ordinary old object
};

// The length stored in the main chunk still counts the removed byte, so it reaches one past the
// end.
std::vector<uint8_t> one_byte_short() {
    std::vector<uint8_t> image = make_3ds_image({small_triangle});
    image.pop_back();
    return image;
}

TEST(Load3dsImage, RejectedLoadChangesNothing) {
    const std::string text = "Tri-mesh, Vertices: 3 Faces: 1";
    const std::vector<RejectCase> cases = {
        {"text file", LoadMode::replace, {text.begin(), text.end()}, 0},
        {"empty file", LoadMode::merge, {}, 0},
        {"main chunk one byte longer than the file", LoadMode::merge, one_byte_short(), 0},
        {"merge past 32-bit vertex totals", LoadMode::merge, make_3ds_image({small_triangle}), 0xFFFFFFFEu},
    };
    for (const RejectCase& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh mesh = make_old_mesh();
        // Raises the count alone; the arrays still hold 4 vertices. The loader therefore has to
        // reject the total before it walks the old positions, or it would run past the block.
        if (c.old_vertex_count != 0) mesh.vertex_count = c.old_vertex_count;
        const uint32_t vertex_count = mesh.vertex_count;
        // Kept to show that the blocks themselves survive: equal contents in a new allocation
        // would not be enough.
        const Float3* positions = mesh.positions.data();
        const Face* faces = mesh.faces.data();
        const Float3* view_positions = mesh.view_positions.data();

        LoadResult result = load_3ds_image(mesh, std::vector<uint8_t>(c.image), c.mode, {});

        EXPECT_EQ(result.status, LoadStatus::rejected);
        EXPECT_EQ(result.added_vertices, 0u);
        EXPECT_EQ(result.added_faces, 0u);
        EXPECT_EQ(mesh.vertex_count, vertex_count);
        EXPECT_EQ(mesh.face_count, 2u);
        EXPECT_EQ(mesh.positions.data(), positions);
        EXPECT_EQ(mesh.faces.data(), faces);
        EXPECT_EQ(mesh.view_positions.data(), view_positions);
        // These are the raw positions. Had the old part been fitted before the rejection, the
        // vertex at x = 10 would have moved to 1.
        expect_positions(mesh, 0, old_positions);
        EXPECT_EQ(faces_of(mesh), triples(old_faces));
        EXPECT_EQ(mesh.source_image, old_source);
        EXPECT_TRUE(mesh.source_is_text);
    }
}

}  // namespace
}  // namespace veltrana
