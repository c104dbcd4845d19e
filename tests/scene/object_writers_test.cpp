/*
 * Checks the ASC and 3DS writers and the saving of an object's files, mostly by turning an
 * in-memory mesh into bytes and reading those bytes back. Small builders make meshes on both sides
 * of what a 16-bit count or index can hold, and the read-back helpers scan an image for its
 * counts, size their buffers from them and then decode. A second path sends a 3DS image through
 * the loader and compares the prepared object with one filled straight from the same view
 * positions. The last tests save into a temporary folder and check both the returned report and
 * what is left on disk.
 */
#include "scene/object_writers.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "bench/generated_meshes.h"
#include "meshops/prepare_object.h"
#include "scene/object_model.h"
#include "scene/object_readers.h"
#include "support/test_support.h"

namespace veltrana {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

using Triple = std::array<uint32_t, 3>;

// `std::array` brings `==` and a lexicographic `<`, which the face comparisons and sorts below
// rely on. Corner order is kept, so {0, 2, 1} and {0, 1, 2} count as different faces.
std::vector<Triple> triples(const std::vector<Face>& faces) {
    std::vector<Triple> out;
    for (const Face& face : faces) out.push_back({face.a, face.b, face.c});
    return out;
}

// An object in its on-screen form: the writers take `view_positions`.
Mesh make_view_mesh(const std::vector<Float3>& points, const std::vector<Face>& faces, uint32_t chunk_count = 0) {
    Mesh mesh;
    mesh.vertex_count = static_cast<uint32_t>(points.size());
    mesh.face_count = static_cast<uint32_t>(faces.size());
    mesh.chunk_count = chunk_count;
    // The counts have to be set before this call, because the mesh is what tells it how large the
    // arrays must be; the copies below then fill them. `EXPECT_` is used because the `ASSERT_`
    // macros cannot stand in a function that returns a value.
    EXPECT_TRUE(allocate_mesh_arrays(mesh, AllocationScope::whole, {}));
    std::copy(points.begin(), points.end(), mesh.view_positions.data());
    std::copy(faces.begin(), faces.end(), mesh.faces.data());
    return mesh;
}

// Low byte first, as 3DS stores its numbers: the bytes 0x4D 0x3D read as 0x3D4D. The caller must
// keep `at + 1` inside the image, since the index is not checked.
uint16_t read16(const Bytes& image, std::size_t at) { return static_cast<uint16_t>(image[at] | image[at + 1] << 8); }

// Each byte is widened to `uint32_t` before its shift; as a plain `int`, a top byte of 0x80 or
// more would be shifted into the sign bit.
uint32_t read32(const Bytes& image, std::size_t at) {
    return uint32_t{image[at]} | uint32_t{image[at + 1]} << 8 | uint32_t{image[at + 2]} << 16 |
           uint32_t{image[at + 3]} << 24;
}

// For a rejected image both vectors stay empty, so `counts.accepted` must be checked before
// indexing them.
struct ReadBack {
    ObjectCounts counts;
    std::vector<Float3> positions;
    std::vector<Face> faces;
};

// Reading takes two passes: the scan yields the counts, the vectors are sized from them, and
// `read_3ds` then writes through raw pointers that carry no size. Resizing must therefore come
// before the read.
ReadBack read_back_3ds(const Bytes& image) {
    ReadBack back;
    back.counts = pre_scan_3ds(image.data(), image.size(), true);
    if (!back.counts.accepted) return back;
    back.positions.resize(back.counts.vertex_count);
    back.faces.resize(back.counts.face_count);
    EXPECT_TRUE(read_3ds(image.data(), image.size(), back.faces.data(), back.positions.data(), nullptr));
    return back;
}

// Follows the same two passes as `read_back_3ds`, so both formats hand the tests the same
// structure.
ReadBack read_back_asc(const Bytes& image) {
    ReadBack back;
    back.counts = pre_scan_asc(image.data(), image.size());
    if (!back.counts.accepted) return back;
    back.positions.resize(back.counts.vertex_count);
    back.faces.resize(back.counts.face_count);
    EXPECT_TRUE(read_asc(image.data(), image.size(), back.faces.data(), back.positions.data()));
    return back;
}

// Compares by value, not by bits: 0.0 equals -0.0, and a NaN coordinate never matches. `PointKey`
// below makes the opposite choice.
bool same_point(const Float3& p, const Float3& q) { return p.x == q.x && p.y == q.y && p.z == q.z; }

// The read-back object equals `mesh` up to one renumbering of the vertices: every vertex
// once, faces in order with the same winding, each vertex at its own position.
void expect_same_object_up_to_renumbering(const Mesh& mesh, const ReadBack& back) {
    ASSERT_TRUE(back.counts.accepted);
    ASSERT_EQ(back.counts.vertex_count, mesh.vertex_count);
    ASSERT_EQ(back.counts.face_count, mesh.face_count);
    // The largest index marks a vertex not yet paired. It cannot clash with a real index, because
    // a mesh with at most 2^32 - 1 vertices has its last one at 2^32 - 2.
    constexpr uint32_t unknown = std::numeric_limits<uint32_t>::max();
    // Two maps, one for each direction, are needed to prove the renumbering is one to one. With
    // `renumbered` alone, two mesh vertices could both land on the same read-back vertex
    // unnoticed.
    std::vector<uint32_t> renumbered(mesh.vertex_count, unknown), original(mesh.vertex_count, unknown);
    for (uint32_t f = 0; f < mesh.face_count; ++f) {
        const Face& face = mesh.faces[f];
        const Face& read = back.faces[f];
        uint32_t from[3] = {face.a, face.b, face.c};
        uint32_t to[3] = {read.a, read.b, read.c};
        for (int k = 0; k < 3; ++k) {
            // A pair is recorded only when both ends are still free. If mesh vertex 7 was paired
            // with 2 and a later face shows it as 5, nothing is recorded and the checks below
            // fail, because 7 still maps to 2.
            if (renumbered[from[k]] == unknown && original[to[k]] == unknown) {
                renumbered[from[k]] = to[k];
                original[to[k]] = from[k];
            }
            ASSERT_EQ(renumbered[from[k]], to[k]) << "face " << f;
            ASSERT_EQ(original[to[k]], from[k]) << "face " << f;
        }
    }
    for (uint32_t v = 0; v < mesh.vertex_count; ++v) {
        // A vertex that no face uses never gets a pair, so its position is not compared; the
        // vertex count checked at the top is what covers it.
        if (renumbered[v] == unknown) continue;
        ASSERT_TRUE(same_point(back.positions[renumbered[v]], mesh.view_positions[v])) << "vertex " << v;
    }
}

void write_file(const std::string& path, const std::string& content) {
    // Binary mode keeps the bytes exactly as given. The stream closes when the function returns,
    // so the content is on disk before the test goes on to save over it.
    std::ofstream out(path, std::ios::binary);
    out << content;
}

std::string file_text(const std::string& path) {
    Bytes bytes = testing::read_file(path);
    return {bytes.begin(), bytes.end()};
}

// ---- ASC ----

TEST(AscNumberText, WritesTruncatedDigitsAndStopsWhenNothingIsLeft) {
    const float infinity = std::numeric_limits<float>::infinity();
    // Digits stop once the remainder is zero, with at least one and at most six after the point.
    // So 0.25 ends after two digits, while 0.1f, which is slightly above 0.1, still has a
    // remainder after six and shows its zeros. Negative zero loses its sign, and NaN and the
    // infinities become "0.0".
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {2.0f, "2.0"},
        {1.5f, "1.5"},
        {0.25f, "0.25"},
        {0.1f, "0.100000"},  // 0.100000001490116...
        {-3.5f, "-3.5"},
        {200.0f, "200.0"},
        {-0.3f, "-0.300000"},  // 0.300000011920928...
        {1.0f / 3.0f, "0.333333"},
        {123.456f, "123.456001"},  // 123.456001281738...
        {0.9999999f, "0.999999"},  // truncated, never rounded up
        {-0.0f, "0.0"},
        {1e30f, "1000000015047466219876688855040.0"},
        {std::nanf(""), "0.0"},
        {infinity, "0.0"},
        {-infinity, "0.0"},
    };
    for (const auto& c : cases) EXPECT_EQ(asc_number_text(c.value), c.text) << c.value;
}

TEST(AscWriter, WritesTheKeywordTextWithSignsInPlaceOfTheLabelSpace) {
    // The values cover both signs in each line of the list: "X: -3.5" and "X:  1.5" have the same
    // width before the digits, because the minus takes the place of the second space. The face
    // names vertex 1 twice and is still written out.
    Mesh mesh = make_view_mesh({{-3.5f, 200.0f, 0.1f}, {1.5f, -0.25f, -2.0f}}, {{0, 1, 1}});
    Bytes text = assemble_asc(mesh);
    const std::string expected =
        "Ambient light color: Red=0.3 Green=0.3 Blue=0.3\r\n"
        "Named Object: \"Object01\"\r\n"
        "Tri-mesh, Vertices:  2  Faces:  1  \r\n"
        "Vertex list: \r\n"
        "Vertex  0 :  X: -3.5 Y:  200.0 Z:  0.100000\r\n"
        "Vertex  1 :  X:  1.5 Y: -0.25 Z: -2.0\r\n"
        "Face list: \r\n"
        "Face 0 :    A: 0  B:  1 C: 1  AB:1 BC:1 CA:1  \r\n"
        "Material:\"r0g0b255a255\"\r\n";
    EXPECT_EQ(std::string(text.begin(), text.end()), expected);
}

TEST(AscWriter, ReadsBackToTheSameCountsFacesAndPositions) {
    std::vector<Float3> points;
    std::vector<Face> faces;
    for (uint32_t i = 0; i < 150; ++i) {
        // Coordinates are multiples of a quarter, such as -295.75, 0.5 and 12.0 for i = 1. They
        // are exact both as floats and in six decimals, so the test can demand equal positions; a
        // value like 0.1f would be cut short in the text.
        points.push_back({-300.0f + 4.25f * i, 0.5f * i, i % 2 == 0 ? -0.75f : 12.0f});
    }
    // The highest index is 119 + 29 = 148, so vertex 149 belongs to no face and must still be
    // counted and read back.
    for (uint32_t f = 0; f < 120; ++f) faces.push_back({f, f + 11, f + 29});
    Mesh mesh = make_view_mesh(points, faces);
    ReadBack back = read_back_asc(assemble_asc(mesh));
    ASSERT_TRUE(back.counts.accepted);
    ASSERT_EQ(back.counts.vertex_count, 150u);
    ASSERT_EQ(back.counts.face_count, 120u);
    EXPECT_EQ(triples(back.faces), triples(faces));
    for (uint32_t i = 0; i < 150; ++i) EXPECT_TRUE(same_point(back.positions[i], points[i])) << i;
}

// ---- 3DS ----

TEST(Writer3ds, SingleTriangleIsOneObjectOfTheFixedLayout) {
    std::vector<Float3> points = {{-3.5f, 200.0f, 0.1f}, {10, 20, 30}, {5, -6, 7}};
    Mesh mesh = make_view_mesh(points, {{0, 2, 1}});
    Bytes image = assemble_3ds(mesh);
    // The size adds up as 6 + 6 + 7 + 6 bytes of nested headers, the 7 including the name's
    // terminator, then 44 for the vertex list and 16 for the face list. A chunk's length counts
    // its own header and everything nested in it, so 85 - 6 = 79 and 79 - 6 = 73. The vertex list
    // is 6 + 2 + 3 × 12 = 44 and the face list 6 + 2 + 8 = 16.
    ASSERT_EQ(image.size(), 85u);
    const struct {
        std::size_t at;
        uint16_t id;
        uint32_t length;
    } chunks[] = {
        {0, 0x4D4D, 85}, {6, 0x3D3D, 79}, {12, 0x4000, 73}, {19, 0x4100, 66}, {25, 0x4110, 44}, {69, 0x4120, 16},
    };
    for (const auto& chunk : chunks) {
        SCOPED_TRACE(chunk.at);
        EXPECT_EQ(read16(image, chunk.at), chunk.id);
        EXPECT_EQ(read32(image, chunk.at + 2), chunk.length);
    }
    EXPECT_EQ(image[18], 0u);  // empty name
    // Both 16-bit counts follow directly on their 6-byte chunk header: 25 + 6 = 31 for the
    // vertices and 69 + 6 = 75 for the faces.
    EXPECT_EQ(read16(image, 31), 3u);
    EXPECT_EQ(read16(image, 75), 1u);
    EXPECT_EQ(read16(image, 83), 0u);  // flags

    ReadBack back = read_back_3ds(image);
    ASSERT_TRUE(back.counts.accepted);
    EXPECT_EQ(back.counts.object_count, 1u);
    EXPECT_EQ(triples(back.faces), (std::vector<Triple>{{0, 2, 1}}));
    // Positions are compared at the same index, without a renumbering map, so an object that fits
    // in one piece must keep its vertex order. Even 0.1f has to survive exactly here, since the
    // coordinates are stored as binary floats.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(same_point(back.positions[i], points[i]));
}

// The last two faces wrap round: with 70,000 vertices the final one is {69999, 0, 1}, which joins
// the two ends of the vertex order. Cutting the vertices into consecutive runs would therefore not
// be enough.
Mesh make_ring(uint32_t count) {
    std::vector<Float3> points;
    std::vector<Face> faces;
    for (uint32_t i = 0; i < count; ++i) {
        points.push_back({static_cast<float>(i), static_cast<float>(i % 7), 0.5f});
        faces.push_back({i, (i + 1) % count, (i + 2) % count});
    }
    return make_view_mesh(points, faces);
}

// The result has `face_count` + 2 vertices, the centre plus `face_count` + 1 on the rim, as each
// face takes two neighbouring rim points. 70,000 faces thus give 70,002 vertices, and the centre
// is needed in each object the faces are split over.
Mesh make_fan(uint32_t face_count) {
    std::vector<Float3> points = {{0, 0, 0}};
    std::vector<Face> faces;
    for (uint32_t i = 0; i <= face_count; ++i) points.push_back({static_cast<float>(i), 1, 2});
    for (uint32_t f = 0; f < face_count; ++f) faces.push_back({0, f + 1, f + 2});
    return make_view_mesh(points, faces);
}

// The corner indices are fixed, so `vertex_count` must be at least 70,000. The first face spans 5
// to 69999, further than a 16-bit index reaches, while nearly all other vertices are in no face
// and must still be stored.
Mesh make_sparse(uint32_t vertex_count) {
    std::vector<Float3> points;
    for (uint32_t i = 0; i < vertex_count; ++i) points.push_back({static_cast<float>(i), -1, 0});
    return make_view_mesh(points, {{69999, 5, 40000}, {3, 4, 5}, {69998, 69997, 69999}});
}

// Only the face count outgrows 16 bits here. The three vertices serve several objects, yet the
// read-back must still report three.
Mesh make_repeated_triangle(uint32_t face_count) {
    return make_view_mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, std::vector<Face>(face_count, Face{0, 1, 2}));
}

// Gives `vertex_count` - 2 faces, each on three consecutive vertices. Writing the loop test as `i
// + 2 < vertex_count` avoids the unsigned wrap that `vertex_count - 2` would suffer for fewer than
// two vertices.
Mesh make_strip(uint32_t vertex_count) {
    std::vector<Float3> points;
    std::vector<Face> faces;
    for (uint32_t i = 0; i < vertex_count; ++i) points.push_back({static_cast<float>(i), static_cast<float>(i & 1), 3});
    for (uint32_t i = 0; i + 2 < vertex_count; ++i) faces.push_back({i, i + 1, i + 2});
    return make_view_mesh(points, faces);
}

TEST(Writer3ds, ObjectsPastSixteenBitsReadBackToTheSameCountsAndFaces) {
    const struct {
        const char* name;
        Mesh (*make)(uint32_t);
        uint32_t size;
    } cases[] = {
        {"strip of 70,000 vertices", make_strip, 70000},
        {"ring of 70,000 vertices and faces", make_ring, 70000},
        {"fan of 70,000 faces around one centre", make_fan, 70000},
        {"70,000 vertices, most of them in no face", make_sparse, 70000},
        {"70,000 faces over three vertices", make_repeated_triangle, 70000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh mesh = c.make(c.size);
        Bytes image = assemble_3ds(mesh);
        ASSERT_FALSE(image.empty());
        // The outermost chunk spans the whole image, so its 32-bit length must equal the image
        // size however many objects lie inside.
        EXPECT_EQ(read32(image, 2), image.size());
        ReadBack back = read_back_3ds(image);
        // More than one object proves that the split really took place; otherwise the comparison
        // below could pass without exercising it.
        EXPECT_GT(back.counts.object_count, 1u);
        expect_same_object_up_to_renumbering(mesh, back);
    }
}

TEST(Writer3ds, ObjectThatNoSplitCanHoldGivesNoImage) {
    // The centre shares a face with each of the other 140,001 vertices, so in any order they
    // would all have to lie within 65,535 of it on either side.
    EXPECT_TRUE(assemble_3ds(make_fan(140000)).empty());
    // Three vertices allow the indices 0 to 2, so the 3 is out of range. `make_view_mesh` copies
    // faces unchecked, which lets the bad index reach the writer.
    Mesh mesh = make_view_mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 3}});
    EXPECT_TRUE(assemble_3ds(mesh).empty());  // an index past the vertices
}

// ---- 3DS round trip through the loader ----

// The object as "N" on the saved object.3ds leaves it: loaded and prepared.
Mesh load_saved_3ds(const Mesh& saved) {
    Mesh loaded;
    Bytes image = assemble_3ds(saved);
    EXPECT_FALSE(image.empty());
    EXPECT_EQ(load_3ds_image(loaded, std::move(image), LoadMode::replace, {}).status, LoadStatus::loaded);
    // `prepare_object` gets the same projection and flags as in `load_exactly`. Change them in
    // both places or in neither, or the texture coordinates will differ for reasons unrelated to
    // the file.
    EXPECT_TRUE(prepare_object(loaded, TexProjection::xy, false, {}));
    return loaded;
}

// The saved object's on-screen form loaded without any file in between.
Mesh load_exactly(const Mesh& saved) {
    Mesh loaded;
    loaded.vertex_count = saved.vertex_count;
    loaded.face_count = saved.face_count;
    EXPECT_TRUE(allocate_mesh_arrays(loaded, AllocationScope::whole, {}));
    // View positions become the loaded object's model positions, because those are the coordinates
    // the 3DS image carries.
    std::copy_n(saved.view_positions.data(), saved.vertex_count, loaded.positions.data());
    std::copy_n(saved.faces.data(), saved.face_count, loaded.faces.data());
    // Fitting must happen before `prepare_object` and give the same bits as the loader's own
    // result, since vertices are later matched by exact bit pattern.
    fit_to_unit_cube(loaded.positions.data(), loaded.vertex_count, loaded.object_half_size);
    EXPECT_TRUE(prepare_object(loaded, TexProjection::xy, false, {}));
    return loaded;
}

// The bits of a position, used as a map key. Comparing integers gives a strict order for any
// float, NaN included, but that order has no geometric meaning, and 0.0 and -0.0 are different
// keys.
struct PointKey {
    uint32_t x, y, z;
    bool operator==(const PointKey&) const = default;
    auto operator<=>(const PointKey&) const = default;
};

PointKey point_key(const Float3& p) {
    PointKey key;
    // `memcpy` is the well-defined way to read a float's bits; a pointer cast would break the
    // aliasing rules.
    std::memcpy(&key.x, &p.x, 4);
    std::memcpy(&key.y, &p.y, 4);
    std::memcpy(&key.z, &p.z, 4);
    return key;
}

// Vertex of `from` -> vertex of `to` at the same position; the objects' positions are distinct.
std::vector<uint32_t> match_by_position(const Mesh& from, const Mesh& to) {
    std::map<PointKey, uint32_t> index_of;
    for (uint32_t v = 0; v < to.vertex_count; ++v) {
        // `emplace` does not replace an existing key, so a false `second` reveals two vertices at
        // one position, for which the match would be ambiguous.
        EXPECT_TRUE(index_of.emplace(point_key(to.positions[v]), v).second) << "two vertices at one place";
    }
    std::vector<uint32_t> match(from.vertex_count);
    for (uint32_t v = 0; v < from.vertex_count; ++v) {
        auto found = index_of.find(point_key(from.positions[v]));
        if (found == index_of.end()) {
            ADD_FAILURE() << "vertex " << v << " has no counterpart";
            // The empty result signals failure; the caller compares its size with the vertex count
            // before using it as an index table.
            return {};
        }
        match[v] = found->second;
    }
    return match;
}

// Rewrites the faces in the other object's vertex numbers, so that faces from two differently
// numbered objects can be compared directly. `match` needs an entry for each vertex a face names.
std::vector<Triple> renumbered_faces(const Mesh& mesh, const std::vector<uint32_t>& match) {
    std::vector<Triple> out;
    for (uint32_t f = 0; f < mesh.face_count; ++f) {
        const Face& face = mesh.faces[f];
        out.push_back({match[face.a], match[face.b], match[face.c]});
    }
    return out;
}

// `make` is a function pointer so that a mesh is built only when its case runs; a skipped case
// costs nothing. `name` becomes part of the test name, so it must be unique and hold just letters,
// digits and underscores.
struct RoundTripCase {
    const char* name;
    Mesh (*make)();
    bool keeps_face_order;
    bool large = false;  // skipped in the slow checking builds
};

#ifdef NDEBUG
constexpr bool checking_build = false;
#else
constexpr bool checking_build = true;
#endif

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// `RoundTripCase`. Without it, a failure would print the raw bytes of the struct.
void PrintTo(const RoundTripCase& c, std::ostream* out) { *out << c.name; }

Mesh single_triangle() { return make_view_mesh({{-3.5f, 200.0f, 0.1f}, {10, 20, 30}, {5, -6, 7}}, {{0, 2, 1}}); }
// 65,536 vertices are one more than the 65,535 a 16-bit count can state.
Mesh strip_just_past_16_bit_vertices() { return make_strip(65536); }
Mesh fan_just_past_16_bit_faces() { return make_fan(65536); }

// A torus in its on-screen form, the view 300 pixels across.
Mesh view_torus(void (*make)(Mesh&, uint32_t, uint32_t, float), uint32_t rings, uint32_t sides) {
    Mesh mesh;
    make(mesh, rings, sides, 0.0003f);
    for (uint32_t v = 0; v < mesh.vertex_count; ++v) {
        const Float3& p = mesh.positions[v];
        // Scales and shifts the model into view space: (0.5, -0.5, 0.1) becomes (550, 150, 30).
        // The writers read this array, so it has to be filled before the mesh is saved.
        mesh.view_positions[v] = {300.0f * p.x + 400.0f, 300.0f * p.y + 300.0f, 300.0f * p.z};
    }
    return mesh;
}

// Drops the unused last argument so that `make_torus` fits the function pointer type `view_torus`
// takes, the one `make_seamed_torus` already has.
void make_closed_torus(Mesh& mesh, uint32_t rings, uint32_t sides, float) { make_torus(mesh, rings, sides); }

// Past two 16-bit reaches of vertices, the most a closed surface can have with its faces in order.
Mesh closed_torus_of_270000_faces() { return view_torus(make_closed_torus, 300, 450); }
// The same torus with its vertices renumbered and its faces in a seeded random order.
Mesh shuffled_closed_torus_of_270000_faces() {
    Mesh mesh = closed_torus_of_270000_faces();
    // The fixed seed repeats the same shuffle on each run with a given standard library, so a
    // failure can be reproduced.
    std::mt19937 random(12);
    std::vector<uint32_t> new_index(mesh.vertex_count);
    std::iota(new_index.begin(), new_index.end(), 0u);
    std::shuffle(new_index.begin(), new_index.end(), random);
    std::vector<Float3> points(mesh.vertex_count);
    // `new_index` maps old to new, so the point moves to slot `new_index[v]` and the faces below
    // go through the same table. Using it the other way round in one of the two places would
    // scramble the surface.
    for (uint32_t v = 0; v < mesh.vertex_count; ++v) points[new_index[v]] = mesh.view_positions[v];
    std::copy(points.begin(), points.end(), mesh.view_positions.data());
    Face* faces = mesh.faces.data();
    for (uint32_t f = 0; f < mesh.face_count; ++f) {
        faces[f] = {new_index[faces[f].a], new_index[faces[f].b], new_index[faces[f].c]};
    }
    std::shuffle(faces, faces + mesh.face_count, random);
    return mesh;
}

Mesh closed_torus_of_a_million_faces() { return view_torus(make_closed_torus, 500, 1000); }
Mesh seamed_torus_of_a_million_faces() { return view_torus(make_seamed_torus, 500, 1000); }

class Saved3dsReadBack : public ::testing::TestWithParam<RoundTripCase> {};

// Read back, the object has the same vertices with the same texture coordinates and the same
// faces with their corners in their order; the faces keep their order too where the split can.
TEST_P(Saved3dsReadBack, HasTheSameVerticesFacesAndTexCoords) {
    // The skip comes before `make()`, so a checking build does not even generate the large mesh.
    if (GetParam().large && checking_build) GTEST_SKIP() << "a million faces run in the optimised build";
    Mesh saved = GetParam().make();
    Mesh expected = load_exactly(saved);
    Mesh loaded = load_saved_3ds(saved);
    ASSERT_EQ(loaded.vertex_count, expected.vertex_count);
    ASSERT_EQ(loaded.face_count, expected.face_count);
    // Runs from loaded to expected, the direction both uses below need: `match[v]` picks the
    // expected vertex for a loaded one, and the loaded faces are rewritten in expected numbers.
    std::vector<uint32_t> match = match_by_position(loaded, expected);
    ASSERT_EQ(match.size(), loaded.vertex_count);
    for (uint32_t v = 0; v < loaded.vertex_count; ++v) {
        const TexCoord& read = loaded.tex_coords[v];
        const TexCoord& own = expected.tex_coords[match[v]];
        ASSERT_TRUE(read.u == own.u && read.v == own.v) << "vertex " << v;
    }
    std::vector<Triple> read_faces = renumbered_faces(loaded, match);
    std::vector<Triple> own_faces = triples({expected.faces.data(), expected.faces.data() + expected.face_count});
    if (GetParam().keeps_face_order) {
        EXPECT_EQ(read_faces, own_faces);
    } else {
        // Sorting both lists removes the face order but leaves the corners within each face alone.
        // Duplicates count as well, so a face written twice or dropped still shows up as a
        // difference.
        std::sort(read_faces.begin(), read_faces.end());
        std::sort(own_faces.begin(), own_faces.end());
        EXPECT_EQ(read_faces, own_faces);
    }
}

// The flag before the optional `large` is `keeps_face_order`. Both closed tori give it up, whereas
// the seamed torus keeps its order even at a million faces.
const RoundTripCase round_trip_cases[] = {
    {"SingleTriangle", single_triangle, true},
    {"Strip_65536_Vertices", strip_just_past_16_bit_vertices, true},
    {"Fan_65536_Faces", fan_just_past_16_bit_faces, true},
    {"ClosedTorus_270000_Faces", closed_torus_of_270000_faces, false},
    {"ShuffledClosedTorus_270000_Faces", shuffled_closed_torus_of_270000_faces, false},
    {"ClosedTorus_1000000_Faces", closed_torus_of_a_million_faces, false, true},
    {"SeamedTorus_1000000_Faces", seamed_torus_of_a_million_faces, true, true},
};

INSTANTIATE_TEST_SUITE_P(Objects, Saved3dsReadBack, ::testing::ValuesIn(round_trip_cases),
                         [](const ::testing::TestParamInfo<RoundTripCase>& info) { return info.param.name; });

// ---- files ----

TEST(SaveObjectFiles, WritesTheThreeFilesWithChunkNumbers) {
    testing::TempFolder folder;
    Mesh mesh = make_view_mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {1, 3, 2}}, 2);
    mesh.face_chunk[0] = 1;
    // The two bytes differ, so the expected 2, 3 at the end of chunks.bin pins the order to low
    // byte first, two bytes per face.
    mesh.face_chunk[1] = 0x0302;
    SaveReport report = save_object_files(mesh, folder.path.string(), {});
    EXPECT_EQ(report.asc_file.outcome, SaveOutcome::written);
    EXPECT_EQ(report.file_3ds.outcome, SaveOutcome::written);
    EXPECT_EQ(report.chunk_file.outcome, SaveOutcome::written);
    EXPECT_EQ(testing::read_file(folder.file("object.asc")), assemble_asc(mesh));
    EXPECT_EQ(testing::read_file(folder.file("object.3ds")), assemble_3ds(mesh));
    EXPECT_EQ(testing::read_file(folder.file("chunks.bin")), (Bytes{1, 0, 2, 3}));
}

TEST(SaveObjectFiles, WithoutChunkNumbersAnExistingChunkFileStaysAsItWas) {
    testing::TempFolder folder;
    write_file(folder.file("chunks.bin"), "old chunks");
    Mesh mesh = make_view_mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    SaveReport report = save_object_files(mesh, folder.path.string(), {});
    EXPECT_EQ(report.chunk_file.outcome, SaveOutcome::not_needed);
    EXPECT_EQ(file_text(folder.file("chunks.bin")), "old chunks");
    // Three entries are the old chunks.bin and the new object.asc and object.3ds, which also shows
    // that no temporary file stays behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator{}), 3);
}

TEST(SaveObjectFiles, AnObjectPastTheSubsetStillGetsItsAscFile) {
    testing::TempFolder folder;
    testing::FeedbackLog log;
    // The same fan that `assemble_3ds` turns down above; 140,000 faces mean 140,002 vertices. The
    // 3DS refusal must not stop the ASC file, and it is logged exactly once.
    Mesh mesh = make_fan(140000);
    SaveReport report = save_object_files(mesh, folder.path.string(), testing::logging_feedback(log));
    EXPECT_EQ(report.asc_file.outcome, SaveOutcome::written);
    EXPECT_EQ(report.file_3ds.outcome, SaveOutcome::not_representable);
    EXPECT_EQ(log.failures, (std::vector<std::string>{object_3ds_not_written_text}));
    EXPECT_FALSE(fs::exists(folder.file("object.3ds")));
    ReadBack back = read_back_asc(testing::read_file(folder.file("object.asc")));
    EXPECT_EQ(back.counts.vertex_count, 140002u);
    EXPECT_EQ(back.counts.face_count, 140000u);
}

TEST(SaveObjectFiles, MissingFolderReportsEveryWriteAsFailed) {
    testing::TempFolder folder;
    // A chunk count of 1 makes the chunk file necessary; with 0 its outcome would be `not_needed`
    // and not a failed write.
    Mesh mesh = make_view_mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, 1);
    testing::FeedbackLog log;
    SaveReport report = save_object_files(mesh, (folder.path / "missing").string(), testing::logging_feedback(log));
    EXPECT_EQ(report.asc_file.outcome, SaveOutcome::write_failed);
    EXPECT_EQ(report.file_3ds.outcome, SaveOutcome::write_failed);
    EXPECT_EQ(report.chunk_file.outcome, SaveOutcome::write_failed);
    // A failed write appears in the report alone, unlike an object 3DS cannot hold, which also
    // logs a message.
    EXPECT_TRUE(log.failures.empty());
    EXPECT_FALSE(fs::exists(folder.path / "missing"));
}

TEST(SaveObjectFiles, PositionsThatAreNotFiniteWriteNoFile) {
    for (float bad : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                      std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(bad);
        testing::TempFolder folder;
        write_file(folder.file("object.asc"), "old object");
        // `asc_number_text` would print such a coordinate as "0.0", so the text would look valid;
        // the refusal has to come before any file is touched. One bad value blocks all three
        // files, and the message is logged once.
        Mesh mesh = make_view_mesh({{0, 0, 0}, {1, 0, bad}, {0, 1, 0}}, {{0, 1, 2}}, 1);
        testing::FeedbackLog log;
        SaveReport report = save_object_files(mesh, folder.path.string(), testing::logging_feedback(log));
        EXPECT_EQ(report.asc_file.outcome, SaveOutcome::not_finite);
        EXPECT_EQ(report.file_3ds.outcome, SaveOutcome::not_finite);
        EXPECT_EQ(report.chunk_file.outcome, SaveOutcome::not_finite);
        EXPECT_EQ(log.failures, (std::vector<std::string>{positions_not_finite_text}));
        EXPECT_EQ(file_text(folder.file("object.asc")), "old object");
        EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator{}), 1);
    }
}

// A write that fails part-way (here at the file-size limit) leaves the old file whole.
TEST(SaveObjectFiles, FailedWriteLeavesTheExistingFileUntouched) {
    testing::TempFolder folder;
    write_file(folder.file("object.asc"), "old object");
    Mesh mesh = make_view_mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});

    rlimit old_limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    rlimit small_limit = old_limit;
    // Only the soft limit is lowered, so the process may raise it again afterwards. 32 bytes is
    // less than the first line of the ASC text and less than the 85 bytes of a one-triangle 3DS
    // image, so both writes hit it.
    small_limit.rlim_cur = 32;
    // Going over the limit raises SIGXFSZ, whose default action ends the process. With the signal
    // ignored, the write returns an error that the saving code can report.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small_limit), 0);
    SaveReport report = save_object_files(mesh, folder.path.string(), {});
    // The limit applies to the whole process, so it is lifted before the checks; otherwise test
    // output sent to a file could be cut off too.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_EQ(report.asc_file.outcome, SaveOutcome::write_failed);
    EXPECT_EQ(report.file_3ds.outcome, SaveOutcome::write_failed);
    EXPECT_EQ(file_text(folder.file("object.asc")), "old object");
    // The single entry is the old object.asc: neither a partial object.3ds nor a temporary file
    // may remain.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator{}), 1);
}

}  // namespace
}  // namespace veltrana
