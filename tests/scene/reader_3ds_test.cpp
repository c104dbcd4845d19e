/*
 * Checks the binary object reader and the mesh building on top of it, mostly with images assembled
 * from small chunk helpers. The helpers nest from the inside out: vertex and face lists go into a
 * mesh chunk, that into a named object, objects into the editor chunk, and that into the main
 * chunk. Well-formed images mostly go through read_whole, which scans for the totals and then
 * reads into arrays of that size. The malformed ones in hostile_images serve both the reader test
 * and the test that a failed build leaves a mesh unchanged. The last test compares sample models
 * on disk with a table of totals.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "scene/object_readers.h"
#include "support/test_support.h"

namespace veltrana {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::make_3ds_image;
using testing::TestObject;

void put16(Bytes& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

// Low byte first, the same order as put16: the value 3 becomes the bytes 3, 0, 0, 0.
void put32(Bytes& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// A chunk around `content`; `length_change` is added to the length written in its header.
Bytes chunk(uint16_t id, const Bytes& content, int64_t length_change = 0) {
    Bytes out;
    put16(out, id);
    // The written length includes the 6 header bytes, so an empty chunk says 6 and a change of -6
    // makes it say 0. The sum is made in signed 64 bits so that a negative change works before the
    // value is narrowed. Only the header changes; the content bytes stay the same.
    put32(out, static_cast<uint32_t>(static_cast<int64_t>(content.size() + 6) + length_change));
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

// Keeps the terminating zero, because the name of an object is followed directly by its sub-chunks
// and only that zero marks where they begin.
Bytes text(const char* s) { return Bytes(s, s + std::strlen(s) + 1); }

// The count comes from the coordinates, three to a vertex, and `count_change` alters only the
// count. The 24 floats of a cube give 8; with a change of 1 the list claims 9 vertices but still
// carries the bytes of 8, while the chunk length stays correct.
Bytes vertex_list(const std::vector<float>& xyz, int count_change = 0) {
    Bytes out;
    put16(out, static_cast<uint16_t>(xyz.size() / 3 + count_change));
    for (float value : xyz) {
        // Copying the bits keeps the exact float pattern, including a negative zero, and put32
        // then fixes the byte order.
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        put32(out, bits);
    }
    return chunk(0x4110, out);
}

// Each face takes 8 bytes: three 16-bit indices and a flags word. `sub_chunks` goes behind the
// last face but inside the same chunk, so the chunk length covers it and the face count does not.
Bytes face_list(const std::vector<uint16_t>& abc, int count_change = 0, const Bytes& sub_chunks = {}) {
    Bytes out;
    put16(out, static_cast<uint16_t>(abc.size() / 3 + count_change));
    // Comparing i + 2 with the size, rather than i with the size minus 2, keeps an empty list from
    // wrapping around below zero.
    for (std::size_t i = 0; i + 2 < abc.size(); i += 3) {
        for (std::size_t k = 0; k < 3; ++k) put16(out, abc[i + k]);
        put16(out, 7);  // flags
    }
    return chunk(0x4120, cat({out, sub_chunks}));
}

Bytes mesh_object(const Bytes& lists, const char* name = "box") {
    return chunk(0x4000, cat({text(name), chunk(0x4100, lists)}));
}

// Has the same outer chunk id and name as a mesh object but holds 0x4700 instead of 0x4100, so
// only the inner chunk tells the two apart.
Bytes camera_object() {
    Bytes camera(32, 0);
    return chunk(0x4000, cat({text("Camera01"), chunk(0x4700, camera)}));
}

// `after_editor` lands inside the main chunk but behind the editor chunk. That is the place for
// data which must not be taken for part of the editor, or which gives an overlong editor child
// something to run into.
Bytes file_around(const Bytes& editor_content, const Bytes& after_editor = {}) {
    Bytes version;
    put32(version, 3);
    return chunk(0x4D4D, cat({chunk(0x0002, version), chunk(0x3D3D, editor_content), after_editor}));
}

// The three low bits of the corner number choose x, y and z in that order. Corner 5 is binary 101,
// so with offset 5 it becomes (6, 5, 6), and corner 7 has 1 added on every axis.
std::vector<float> cube_corners(float offset) {
    std::vector<float> xyz;
    for (int i = 0; i < 8; ++i) {
        xyz.insert(xyz.end(), {offset + (i & 1), offset + (i >> 1 & 1), offset + (i >> 2 & 1)});
    }
    return xyz;
}

const std::vector<uint16_t> triangle_abc = {0, 1, 2};

struct ReadResult {
    bool ok = false;
    std::vector<Face> faces;
    std::vector<Float3> positions;
    std::vector<uint16_t> face_chunk;
};

// The reader takes bare pointers without sizes, so the arrays must be sized from the scan of the
// same image before the read. If the scan refuses the image, `ok` stays false and the arrays stay
// empty.
ReadResult read_whole(const Bytes& image) {
    ReadResult result;
    ObjectCounts counts = pre_scan_3ds(image.data(), image.size(), true);
    if (!counts.accepted) return result;
    result.faces.resize(counts.face_count);
    result.positions.resize(counts.vertex_count);
    result.face_chunk.resize(counts.face_count);
    result.ok =
        read_3ds(image.data(), image.size(), result.faces.data(), result.positions.data(), result.face_chunk.data());
    return result;
}

TEST(Reader3ds, SecondObjectsFacesReferToItsVerticesAfterTheFirst) {
    TestObject first{cube_corners(0.0f), {0, 1, 2, 7, 6, 5}};
    std::vector<float> six = cube_corners(5.0f);
    // 18 floats keep the first six corners, so the objects differ in size and a wrong vertex base
    // shows up. The second object starts at vertex 8: its face 5, 4, 3 must come out as 13, 12,
    // 11, and the vertex total is 8 + 6 = 14.
    six.resize(18);
    TestObject second{six, {0, 1, 2, 5, 4, 3, 1, 3, 5}};
    Bytes image = make_3ds_image({first, second});

    ObjectCounts counts = pre_scan_3ds(image.data(), image.size(), true);
    ASSERT_TRUE(counts.accepted);
    EXPECT_EQ(counts.vertex_count, 14u);
    EXPECT_EQ(counts.face_count, 5u);
    EXPECT_EQ(counts.object_count, 2u);
    // With the last argument false the scan still checks the image but reports no objects.
    EXPECT_EQ(pre_scan_3ds(image.data(), image.size(), false).object_count, 0u);

    ReadResult read = read_whole(image);
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.faces[1].a, 7u);
    EXPECT_EQ(read.faces[1].c, 5u);
    EXPECT_EQ(read.faces[2].a, 8u);
    EXPECT_EQ(read.faces[3].a, 13u);
    EXPECT_EQ(read.faces[3].c, 11u);
    EXPECT_EQ(read.faces[4].b, 11u);
    EXPECT_EQ(read.face_chunk, (std::vector<uint16_t>{0, 0, 1, 1, 1}));
    EXPECT_EQ(read.positions[7].z, 1.0f);
    EXPECT_EQ(read.positions[8].x, 5.0f);
    EXPECT_EQ(read.positions[13].y, 5.0f);
}

TEST(Reader3ds, PositionsAreCopiedBitForBit) {
    std::vector<float> xyz = {-0.0f, 1e-30f, -3.25f, 123456.789f, 0.1f, -7e20f, 1.0f, 2.0f, 3.0f};
    Bytes image = make_3ds_image({{xyz, triangle_abc}});
    ReadResult read = read_whole(image);
    ASSERT_TRUE(read.ok);
    ASSERT_EQ(read.positions.size(), 3u);
    // A comparison of bytes is stricter than one of floats, which would take -0.0 and 0.0 as
    // equal. It covers all 36 bytes in one go, so it also needs Float3 to be three floats without
    // padding.
    EXPECT_EQ(std::memcmp(read.positions.data(), xyz.data(), xyz.size() * sizeof(float)), 0);
}

// Passing null for the chunk numbers is allowed and must not disturb the faces and positions.
TEST(Reader3ds, ReadingWithoutChunkNumbersLeavesThemAlone) {
    Bytes image = make_3ds_image({{cube_corners(0.0f), triangle_abc}});
    std::vector<Face> faces(1);
    std::vector<Float3> positions(8);
    ASSERT_TRUE(read_3ds(image.data(), image.size(), faces.data(), positions.data(), nullptr));
    EXPECT_EQ(faces[0].b, 1u);
}

struct AcceptedCase {
    const char* name;
    Bytes image;
    uint32_t vertices, faces, objects;
};

// Chunks the subset does not use are stepped over by their lengths wherever they stand.
TEST(Reader3ds, WalksPastEverythingOutsideTheSubset) {
    Bytes smoothing = chunk(0x4150, Bytes(4, 0));
    Bytes material = chunk(0x4130, cat({text("red"), Bytes{0, 0}}));
    Bytes matrix = chunk(0x4160, Bytes(48, 0));
    Bytes box = vertex_list(cube_corners(0.0f));
    // A complete mesh object placed outside the editor chunk. If the walk entered the keyframer,
    // the case using it would give 24 vertices, 3 faces and 3 objects instead of 16, 2 and 2.
    Bytes keyframer =
        chunk(0xB000, cat({chunk(0xB00A, Bytes(8, 0)), mesh_object(cat({box, face_list(triangle_abc)}))}));
    // An object counts once a face list follows its vertex list, even if that list has zero faces.
    // Without a face list, or with the two in the wrong order, its 8 vertices are left out of the
    // totals as well. An image with all totals zero is still accepted and read successfully.
    const std::vector<AcceptedCase> cases = {
        {"camera between two mesh objects",
         file_around(cat({mesh_object(cat({box, face_list(triangle_abc)})), camera_object(),
                          mesh_object(cat({box, face_list(triangle_abc)}))})),
         16, 2, 2},
        {"face list of zero faces", file_around(mesh_object(cat({box, face_list({})}))), 8, 0, 1},
        {"sub-chunks after the face data, an object hidden in the keyframer",
         file_around(cat({chunk(0x3D3E, Bytes(4, 0)),
                          mesh_object(cat({box, face_list(triangle_abc, 0, cat({material, smoothing}))})),
                          mesh_object(cat({box, matrix, face_list(triangle_abc, 0, smoothing)}))}),
                     keyframer),
         16, 2, 2},
        {"mesh chunk without a face list", file_around(mesh_object(cat({box, matrix}))), 0, 0, 0},
        {"face list before the vertex list", file_around(mesh_object(cat({face_list({}), box}))), 0, 0, 0},
        {"editor holding no object", file_around({}), 0, 0, 0},
        {"empty object name", file_around(mesh_object(cat({box, face_list(triangle_abc)}), "")), 8, 1, 1},
    };
    for (const AcceptedCase& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectCounts counts = pre_scan_3ds(c.image.data(), c.image.size(), true);
        ASSERT_TRUE(counts.accepted);
        EXPECT_EQ(counts.vertex_count, c.vertices);
        EXPECT_EQ(counts.face_count, c.faces);
        EXPECT_EQ(counts.object_count, c.objects);
        EXPECT_TRUE(read_whole(c.image).ok);
    }
}

// Objects are numbered by the meshes found, so the camera between them leaves no gap: the second
// mesh gets number 1, not 2. Its vertices start at 8, which turns index 1 into 9 and index 6 into
// 14.
TEST(Reader3ds, CameraObjectIsNotAChunk) {
    Bytes box = vertex_list(cube_corners(0.0f));
    Bytes image = file_around(cat({mesh_object(cat({box, face_list(triangle_abc)})), camera_object(),
                                   mesh_object(cat({box, face_list({1, 2, 3, 4, 5, 6})}))}));
    ReadResult read = read_whole(image);
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.face_chunk, (std::vector<uint16_t>{0, 1, 1}));
    EXPECT_EQ(read.faces[1].a, 9u);
    EXPECT_EQ(read.faces[2].c, 14u);
}

struct RejectedCase {
    const char* name;
    Bytes image;
};

Bytes with_trailing_byte(Bytes image) {
    image.push_back(0);
    return image;
}

// The lengths in the headers stay as they were, so the main chunk now claims one byte more than
// the image has.
Bytes without_last_byte(Bytes image) {
    image.pop_back();
    return image;
}

// Overwrites the four length bytes behind the 2-byte id with the real image size plus `change`.
// The image must hold at least those 6 bytes.
Bytes main_length_changed(Bytes image, int change) {
    uint32_t length = static_cast<uint32_t>(image.size() + change);
    std::memcpy(image.data() + 2, &length, 4);
    return image;
}

// `count` mesh objects, each but the last holding the next in a sub-chunk of its face list.
Bytes objects_nested_in_face_lists(int count) {
    // Built from the innermost object outwards: the first round wraps an empty `inner`, so the
    // deepest face list has no sub-chunk, and each later round puts the previous object behind its
    // own face.
    Bytes inner;
    for (int k = 0; k < count; ++k) {
        inner = mesh_object(cat({vertex_list(cube_corners(0.0f)), face_list(triangle_abc, 0, inner)}));
    }
    return inner;
}

std::vector<RejectedCase> hostile_images() {
    Bytes box = vertex_list(cube_corners(0.0f));
    // 16 bytes long: header 6, count 2 and one face of 8. Some cases below depend on this size. A
    // vertex list lengthened by 20 swallows these 16 bytes and ends 4 bytes beyond its mesh chunk.
    Bytes good_faces = face_list(triangle_abc);
    Bytes good_object = mesh_object(cat({box, good_faces}));
    Bytes good = file_around(good_object);
    Bytes version;
    put32(version, 3);
    // Several cases put valid data behind an overlong inner chunk. The false end then still lies
    // inside the image, so a check against the image size alone would pass it and only the
    // comparison with the enclosing chunk can refuse it. Where a list gets a new length, its first
    // 6 bytes are dropped so that the old header is not wrapped a second time.
    return {
        {"empty image", {}},
        {"shorter than a chunk header", {0x4D, 0x4D, 5, 0, 0}},
        {"other first chunk", cat({Bytes{0x4D, 0x4C}, Bytes(good.begin() + 2, good.end())})},
        {"main chunk one byte short of the file", main_length_changed(good, -1)},
        {"main chunk one byte past the file", main_length_changed(good, 1)},
        {"file cut short", without_last_byte(good)},
        {"stray byte after the main chunk", with_trailing_byte(good)},
        {"no editor chunk", chunk(0x4D4D, chunk(0x0002, version))},
        {"chunk of length zero", file_around(cat({chunk(0x1100, {}, -6), mesh_object(cat({box, good_faces}))}))},
        {"chunk of length five", file_around(cat({chunk(0x1100, {}, -1), mesh_object(cat({box, good_faces}))}))},
        {"chunk of length zero before the editor",
         chunk(0x4D4D, cat({chunk(0x0002, version, -10), chunk(0x3D3D, good_object)}))},
        {"main chunk of length zero", main_length_changed(Bytes{0x4D, 0x4D, 0, 0, 0, 0}, -6)},
        {"editor chunk past the main chunk", chunk(0x4D4D, chunk(0x3D3D, mesh_object(cat({box, good_faces})), 1))},
        {"object past the editor chunk",
         file_around(chunk(0x4000, cat({text("o"), chunk(0x4100, cat({box, good_faces}))}), 1),
                     chunk(0x0001, Bytes(4, 0)))},
        {"mesh chunk past its object",
         file_around(cat({chunk(0x4000, cat({text("o"), chunk(0x4100, cat({box, good_faces}), 2)})), good_object}))},
        {"vertex list past the mesh chunk",
         file_around(
             cat({mesh_object(cat({chunk(0x4110, Bytes(box.begin() + 6, box.end()), 20), good_faces})), good_object}))},
        {"face list past the mesh chunk",
         file_around(cat({mesh_object(cat({box, chunk(0x4120, Bytes(good_faces.begin() + 6, good_faces.end()), 6)})),
                          good_object}))},
        {"vertex count past its chunk",
         file_around(mesh_object(cat({vertex_list(cube_corners(0.0f), 1), good_faces})))},
        {"face count past its chunk", file_around(mesh_object(cat({box, face_list(triangle_abc, 1)})))},
        {"vertex list too short for its count",
         file_around(mesh_object(cat({chunk(0x4110, Bytes{1, 0}), good_faces})))},
        {"face list without its count", file_around(mesh_object(cat({box, chunk(0x4120, Bytes{1})})))},
        {"object name without its end", file_around(chunk(0x4000, Bytes{'n', 'a', 'm', 'e'}))},
        {"header cut by the end of the editor",
         file_around(cat({mesh_object(cat({box, good_faces})), Bytes{0x00, 0x40, 6}}))},
        {"face index at the vertex total", file_around(mesh_object(cat({box, face_list({0, 8, 1})})))},
        {"face index far beyond", file_around(mesh_object(cat({box, face_list({0, 1, 2, 65535, 0, 1})})))},
        {"stray bytes after the face data",
         file_around(mesh_object(cat({box, face_list(triangle_abc, 0, Bytes{1, 2, 3})})))},
        {"objects nested in face lists 21 deep", file_around(objects_nested_in_face_lists(21))},
    };
}

TEST(Reader3ds, HostileImagesAreRejectedWhole) {
    for (const RejectedCase& c : hostile_images()) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(pre_scan_3ds(c.image.data(), c.image.size(), true).accepted);
        EXPECT_FALSE(pre_scan_3ds(c.image.data(), c.image.size(), false).accepted);
        std::vector<Face> faces(64);
        std::vector<Float3> positions(64);
        std::vector<uint16_t> face_chunk(64);
        // Called although the scan has refused the image, so the read has to reject it by its own
        // checks and not rely on the caller having scanned first.
        EXPECT_FALSE(read_3ds(c.image.data(), c.image.size(), faces.data(), positions.data(), face_chunk.data()));
    }
}

// Whatever one damaged byte turns a length, count or index into, the image is either
// rejected or read whole inside itself (the sanitizer build catches any read past it).
TEST(Reader3ds, NoSingleDamagedByteLeadsOutsideTheImage) {
    const Bytes good = make_3ds_image({{cube_corners(0.0f), {0, 1, 2, 7, 6, 5}}, {cube_corners(1.0f), triangle_abc}});
    int rejected = 0;
    for (std::size_t at = 0; at < good.size(); ++at) {
        // Adding 1 gives small errors, such as an index one too high, while 0x00 and 0xFF give
        // large ones; 0xFF plus 1 wraps to 0. A value may equal the byte already there, and damage
        // to a coordinate may do no harm, so an accepted image is not a failure here.
        for (uint8_t value : {uint8_t{0x00}, uint8_t{0xFF}, static_cast<uint8_t>(good[at] + 1)}) {
            Bytes image = good;
            image[at] = value;
            Mesh mesh;
            if (!build_mesh_from_image(image, false, true, mesh, {})) {
                ++rejected;
                continue;
            }
            SCOPED_TRACE("byte " + std::to_string(at) + " set to " + std::to_string(value));
            // In the image a vertex takes 12 bytes and a face 8, so totals that need more than the
            // image size cannot have come from it. The undamaged 16 vertices and 3 faces need 216
            // bytes. The sum uses 64 bits because huge counts would wrap in 32 and look small.
            EXPECT_LE(12 * uint64_t{mesh.vertex_count} + 8 * uint64_t{mesh.face_count}, image.size());
            for (uint32_t f = 0; f < mesh.face_count; ++f) {
                const Face& face = mesh.faces[f];
                ASSERT_TRUE(face.a < mesh.vertex_count && face.b < mesh.vertex_count && face.c < mesh.vertex_count);
            }
        }
    }
    // Keeps the test from passing without a single image having been refused.
    EXPECT_GT(rejected, 0);
}

// Indices are checked against the vertex total of the whole image, not of their own object. The
// first object has 8 vertices, yet its index 9 is valid because the total is 16; it names corner 1
// of the second object.
TEST(Reader3ds, AFaceMayNameAVertexOfALaterObject) {
    Bytes image = file_around(cat({mesh_object(cat({vertex_list(cube_corners(0.0f)), face_list({0, 1, 9})})),
                                   mesh_object(cat({vertex_list(cube_corners(1.0f)), face_list({})}))}));
    ReadResult read = read_whole(image);
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.faces[0].c, 9u);
}

// Each object in a face list is three chunk levels deeper; the walk keeps 64 open chunks.
TEST(Reader3ds, ObjectsNestedInFaceListsAreReadUpToTheWalksDepth) {
    // Main and editor chunk take 2 levels and 20 objects take 60, which makes 62 and fits. With 21
    // objects it would be 65, which is why that depth stands among the hostile images.
    ReadResult read = read_whole(file_around(objects_nested_in_face_lists(20)));
    ASSERT_TRUE(read.ok);
    ASSERT_EQ(read.faces.size(), 20u);
    // Outer objects come before the ones nested in them, so the innermost is number 19 and its
    // vertices start behind 19 * 8 = 152 others.
    EXPECT_EQ(read.faces[19].a, 19u * 8u);
    EXPECT_EQ(read.face_chunk[19], 19u);
}

// Both id bytes must be present and match for an image to count as binary. An empty image or a
// lone 0x4D is therefore text.
TEST(ObjectImage, TextUnlessItStartsWithTheMainChunkId) {
    EXPECT_TRUE(image_is_text({}));
    EXPECT_TRUE(image_is_text({0x4D}));
    EXPECT_TRUE(image_is_text({0x4D, 0x4C, 0, 0}));
    EXPECT_TRUE(image_is_text({'V', 'e', 'r'}));
    EXPECT_FALSE(image_is_text({0x4D, 0x4D}));
    EXPECT_FALSE(image_is_text(make_3ds_image({{cube_corners(0.0f), triangle_abc}})));
}

TEST(BuildMesh, CountsObjectsIntoChunkNumbersOnlyWhenAsked) {
    TestObject first{cube_corners(0.0f), {0, 1, 2, 7, 6, 5}};
    TestObject second{cube_corners(3.0f), {0, 1, 2}};
    Bytes image = make_3ds_image({first, second});

    Mesh counted;
    ASSERT_TRUE(build_mesh_from_image(image, false, true, counted, {}));
    EXPECT_EQ(counted.vertex_count, 16u);
    EXPECT_EQ(counted.face_count, 3u);
    EXPECT_EQ(counted.chunk_count, 2u);
    ASSERT_TRUE(counted.face_chunk);
    EXPECT_EQ(counted.face_chunk[1], 0u);
    EXPECT_EQ(counted.face_chunk[2], 1u);
    EXPECT_EQ(counted.faces[2].a, 8u);
    EXPECT_EQ(counted.positions[15].x, 4.0f);
    // The arrays that the readers do not fill must exist after a build too.
    EXPECT_TRUE(counted.edges && counted.face_normals && counted.view_positions && counted.tex_coords);

    Mesh plain;
    ASSERT_TRUE(build_mesh_from_image(image, false, false, plain, {}));
    EXPECT_EQ(plain.chunk_count, 0u);
    EXPECT_FALSE(plain.face_chunk);
    EXPECT_EQ(plain.faces[2].a, 8u);
}

// A rebuild resets the counts derived from the old geometry and drops the old chunk numbers when
// none are asked for. The kept source image and its text flag belong to the caller and must
// survive.
TEST(BuildMesh, ReplacesTheObjectButNotTheKeptFileImage) {
    Bytes image = make_3ds_image({{cube_corners(0.0f), {0, 1, 2, 3, 4, 5}}});
    Mesh mesh;
    ASSERT_TRUE(build_mesh_from_image(make_3ds_image({{cube_corners(2.0f), triangle_abc}}), false, true, mesh, {}));
    mesh.source_image = {1, 2, 3};
    mesh.source_is_text = true;
    mesh.merged_vertex_count = 5;
    mesh.edge_count = 9;

    ASSERT_TRUE(build_mesh_from_image(image, false, false, mesh, {}));
    EXPECT_EQ(mesh.face_count, 2u);
    EXPECT_EQ(mesh.faces[1].c, 5u);
    EXPECT_EQ(mesh.chunk_count, 0u);
    EXPECT_FALSE(mesh.face_chunk);
    EXPECT_EQ(mesh.merged_vertex_count, 0u);
    EXPECT_EQ(mesh.edge_count, 0u);
    EXPECT_EQ(mesh.source_image, (Bytes{1, 2, 3}));
    EXPECT_TRUE(mesh.source_is_text);
}

// The image passed in is a field of the mesh being rebuilt, so the build must not empty that
// field. The last check would notice, since an empty image counts as text.
TEST(BuildMesh, RebuildsFromItsOwnKeptImage) {
    Mesh mesh;
    mesh.source_image = make_3ds_image({{cube_corners(1.0f), triangle_abc}});
    ASSERT_TRUE(build_mesh_from_image(mesh.source_image, false, true, mesh, {}));
    EXPECT_EQ(mesh.vertex_count, 8u);
    EXPECT_EQ(mesh.positions[0].x, 1.0f);
    EXPECT_FALSE(image_is_text(mesh.source_image));
}

TEST(BuildMesh, ARejectedImageLeavesTheMeshAsItWas) {
    Mesh mesh;
    ASSERT_TRUE(build_mesh_from_image(make_3ds_image({{cube_corners(0.0f), triangle_abc}}), false, true, mesh, {}));
    // The address is kept as well as the counts, so a failed build that replaced the array with an
    // equal one would also be noticed.
    const Float3* positions = mesh.positions.data();
    for (const RejectedCase& c : hostile_images()) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(build_mesh_from_image(c.image, false, true, mesh, {}));
        EXPECT_EQ(mesh.positions.data(), positions);
        EXPECT_EQ(mesh.vertex_count, 8u);
        EXPECT_EQ(mesh.face_count, 1u);
        EXPECT_EQ(mesh.chunk_count, 1u);
        EXPECT_TRUE(mesh.face_chunk);
    }
}

// Totals found by walking each file's chunk tree by hand; a zero vertex total marks a rejected file.
struct ModelTotals {
    uint32_t vertices, faces, objects;
};

// Keys are compared with the exact file name, including the case of the extension. A new sample
// needs an entry here, and an entry without its file makes the final count fail.
const std::map<std::string, ModelTotals> model_totals = {
    {"CameraRollAnim.3ds", {26, 12, 1}},
    {"CameraRollAnimWithChildObject.3ds", {52, 24, 2}},
    {"Granate.3DS", {192, 376, 2}},
    {"RotatingCube.3DS", {26, 12, 1}},
    {"TargetCameraAnim.3ds", {26, 12, 1}},
    {"cart_wheel.3DS", {720, 1400, 13}},
    {"cube_with_diffuse_texture.3DS", {32, 12, 1}},
    {"cube_with_specular_texture.3DS", {32, 12, 1}},
    {"cubes_with_alpha.3DS", {130, 60, 5}},
    {"empty.3ds", {0, 0, 0}},
    {"fels.3ds", {386, 768, 1}},
    {"jeep1.3ds", {1948, 2032, 7}},
    {"mar_rifle.3ds", {421, 572, 1}},
    {"mp5_sil.3ds", {256, 366, 1}},
    {"pyramob.3DS", {18876, 31460, 1}},
    {"test1.3ds", {288, 108, 9}},
};

TEST(Reader3dsModels, EverySampleParsesWithItsTotalsOrIsRejected) {
    std::filesystem::path dir = testing::models_dir();
    if (dir.empty()) GTEST_SKIP() << "no sample models";
    int checked = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        std::string extension = entry.path().extension().string();
        if (extension != ".3ds" && extension != ".3DS") continue;
        SCOPED_TRACE(name);
        auto totals = model_totals.find(name);
        ASSERT_NE(totals, model_totals.end()) << "a sample without expected totals";
        const ModelTotals& expected = totals->second;
        Bytes image = testing::read_file(entry.path());

        ObjectCounts counts = pre_scan_3ds(image.data(), image.size(), true);
        Mesh mesh;
        bool built = build_mesh_from_image(image, image_is_text(image), true, mesh, {});
        // Counted before the branch for rejected files, because the table lists those too and the
        // total at the end is compared with its full size.
        ++checked;
        if (expected.vertices == 0) {
            EXPECT_FALSE(counts.accepted);
            EXPECT_FALSE(built);
            continue;
        }
        ASSERT_TRUE(counts.accepted);
        EXPECT_EQ(counts.vertex_count, expected.vertices);
        EXPECT_EQ(counts.face_count, expected.faces);
        EXPECT_EQ(counts.object_count, expected.objects);
        ASSERT_TRUE(built);
        EXPECT_EQ(mesh.chunk_count, expected.objects);
        // Objects are numbered from 0 in reading order, so the last face carries the highest
        // number: 12 for a file with 13 objects. This needs the last object of each sample to have
        // at least one face.
        EXPECT_EQ(mesh.face_chunk[mesh.face_count - 1], expected.objects - 1);
        for (uint32_t f = 0; f < mesh.face_count; ++f) {
            const Face& face = mesh.faces[f];
            ASSERT_TRUE(face.a < mesh.vertex_count && face.b < mesh.vertex_count && face.c < mesh.vertex_count);
        }
    }
    EXPECT_EQ(checked, static_cast<int>(model_totals.size()));
}

}  // namespace
}  // namespace veltrana
