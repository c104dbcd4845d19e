// Objects in the exchange formats, read through the import library: what each sample file gives
// or why it is refused, and small generated files for the cases the samples leave out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scene/mesh_import.h"
#include "support/test_support.h"

namespace veltrana {
namespace {

namespace fs = std::filesystem;
using testing::models_dir;

// The string's own length sets the size, so zero bytes inside binary text are kept.
std::vector<uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// The name serves to choose the format by its extension, and no file of that name has to exist.
// The bytes live in a local vector, which stays alive for the whole import, and twenty seconds is
// the most a reader may take.
ImportReport import_text(const std::string& name, const std::string& text, ImportedObject& object) {
    std::vector<uint8_t> image = bytes_of(text);
    return import_object_image(image, name, ImportFiles::image_only, object, std::chrono::seconds(20));
}

// ---- the sample files ----

struct SampleFile {
    // For a refused file only the fault matters, and the counts and the flag stay at zero.
    const char* file;
    ImportFault fault;
    uint32_t vertices, faces, objects;
    bool tex_coords;
};

SampleFile refused(const char* file, ImportFault fault) { return {file, fault, 0, 0, 0, false}; }

void PrintTo(const SampleFile& sample, std::ostream* out) { *out << sample.file; }

// gtest allows letters, digits and underscores in test names, so box.obj becomes box_obj. Two
// files that differ in punctuation alone would clash.
std::string case_name(const std::string& file) {
    std::string name;
    for (char c : file) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

class SampleFiles : public ::testing::TestWithParam<SampleFile> {};

TEST_P(SampleFiles, GiveTheirCountsOrTheReason) {
    fs::path path = models_dir() / "formats" / GetParam().file;
    // A missing folder and a single missing sample both skip, so a partial collection still runs
    // for the files it has.
    if (models_dir().empty() || !fs::exists(path)) GTEST_SKIP() << "no sample formats here";
    std::vector<uint8_t> image;
    ImportedObject object;
    ImportReport report = import_object_file(path.string(), image, object);
    // This has to end the test on a mismatch, since the counts below mean nothing when the import
    // took another course.
    ASSERT_EQ(report.fault, GetParam().fault) << import_fault_text(report);
    if (report.fault != ImportFault::none) {
        // A refusal must leave the object empty, not half filled.
        EXPECT_EQ(object.vertex_count, 0u);
        return;
    }
    EXPECT_EQ(object.vertex_count, GetParam().vertices);
    EXPECT_EQ(object.face_count, GetParam().faces);
    EXPECT_EQ(object.object_count, GetParam().objects);
    EXPECT_EQ(static_cast<bool>(object.file_tex_coords), GetParam().tex_coords);
    for (const Face& f : object.faces) {
        // Every corner must name an existing vertex, and the largest of the three indices is
        // enough to show it. The first bad face stops the test, which avoids one failure line per
        // face.
        ASSERT_LT(std::max({f.a, f.b, f.c}), object.vertex_count);
    }
    for (const Float3& p : object.positions) ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    // Objects are numbered from zero and the last face belongs to the last of them. A file without
    // faces was refused earlier as no_faces, so there is a last face to look at.
    EXPECT_EQ(object.face_object[object.face_count - 1], object.object_count - 1);
}

// The numbers are vertices, faces and objects in that order. A cube of 12 triangles comes out with
// 8 vertices when its corners are shared, and with 24, four for each of six sides, in the textured
// samples. The ASCII and binary spider must give the same 722 vertices and 1368 faces, since the
// encoding may not change the object.
INSTANTIATE_TEST_SUITE_P(
    Formats, SampleFiles,
    ::testing::Values(SampleFile{"2CylinderEngine.glb", ImportFault::none, 84657, 121496, 115, false},
                      SampleFile{"3DSMaxExport.STL", ImportFault::none, 1042, 2000, 1, false},
                      SampleFile{"BoxTextured.glb", ImportFault::none, 24, 12, 1, true},
                      SampleFile{"BoxTextured-glTF/BoxTextured.gltf", ImportFault::none, 24, 12, 1, true},
                      refused("BoxWithInfinites.glb", ImportFault::damaged),
                      SampleFile{"Cube.off", ImportFault::none, 8, 12, 1, false},
                      refused("IndexOutOfRange.gltf", ImportFault::damaged),
                      SampleFile{"Spider_ascii.stl", ImportFault::none, 722, 1368, 1, false},
                      SampleFile{"Spider_binary.stl", ImportFault::none, 722, 1368, 1, false},
                      SampleFile{"Wuson.off", ImportFault::none, 3205, 3732, 1, false},
                      SampleFile{"Wuson.ply", ImportFault::none, 11184, 3732, 1, true},
                      SampleFile{"WusonOBJ.obj", ImportFault::none, 2117, 3732, 1, true},
                      SampleFile{"box.obj", ImportFault::none, 8, 12, 1, false},
                      SampleFile{"concave_polygon.obj", ImportFault::none, 64, 64, 1, false},
                      SampleFile{"cube_binary.ply", ImportFault::none, 8, 12, 1, false},
                      SampleFile{"cube_uv.ply", ImportFault::none, 24, 12, 1, true},
                      SampleFile{"cube_with_vertexcolors.obj", ImportFault::none, 8, 12, 1, false},
                      SampleFile{"float-color.ply", ImportFault::none, 3, 1, 1, false},
                      refused("invalid.off", ImportFault::damaged),
                      SampleFile{"number_formats.obj", ImportFault::none, 3, 1, 1, false},
                      refused("point_cloud.obj", ImportFault::no_faces),
                      refused("points.ply", ImportFault::no_faces),
                      refused("pond.0.ply", ImportFault::no_faces),
                      SampleFile{"sphereWithHole.stl", ImportFault::none, 146, 285, 1, false},
                      SampleFile{"spider.obj", ImportFault::none, 894, 1368, 19, true},
                      refused("spider.mtl", ImportFault::not_an_object),
                      SampleFile{"triangle_with_two_solids.stl", ImportFault::none, 6, 2, 2, false},
                      refused("SOURCES.md", ImportFault::not_an_object)),
    [](const auto& info) { return case_name(info.param.file); });

// ---- generated files ----

// A cube of 12 triangles as an ASCII STL: every corner written once per face.
std::string cube_stl() {
    // A corner's number holds its position, one bit per axis: bit 0 is x, bit 1 is y and bit 2 is
    // z. Corner 5 is binary 101 and so stands at (1, 0, 1).
    const std::array<std::array<int, 3>, 12> faces = {{{0, 1, 3}, {0, 3, 2}, {4, 6, 7}, {4, 7, 5}, {0, 4, 5}, {0, 5, 1},
                                                       {2, 3, 7}, {2, 7, 6}, {0, 2, 6}, {0, 6, 4}, {1, 5, 7}, {1, 7, 3}}};
    std::string text = "solid cube\n";
    for (const auto& face : faces) {
        text += " facet normal 0 0 0\n  outer loop\n";
        // The shift binds tighter than the mask, so corner >> 1 & 1 takes bit 1. For corner 6 the
        // three terms give 0, 1 and 1.
        for (int corner : face)
            text += "   vertex " + std::to_string(corner & 1) + " " + std::to_string(corner >> 1 & 1) + " " +
                    std::to_string(corner >> 2 & 1) + "\n";
        text += "  endloop\n endfacet\n";
    }
    return text + "endsolid cube\n";
}

TEST(MeshImport, StlCornersAtTheSamePositionAreOneVertex) {
    ImportedObject object;
    ASSERT_EQ(import_text("cube.stl", cube_stl(), object).fault, ImportFault::none);
    // The text writes 12 times 3, or 36, corners, and merging equal positions must bring them down
    // to the cube's 8.
    EXPECT_EQ(object.vertex_count, 8u);
    EXPECT_EQ(object.face_count, 12u);
}

TEST(MeshImport, ObjPolygonsAreTriangulatedAndGroupsAreObjects) {
    // The first face lists vertices 1, 2, 3, 5, 4, which walks round the outline of the house with
    // its tip between the two upper corners. The second face has no texture coordinates, so the
    // file mixes faces with and without them.
    const std::string text =
        "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0.5 1.5 0\nv 5 5 5\nv 6 5 5\nv 5 6 5\n"
        "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvt 0.5 1\n"
        "o house\nf 1/1 2/2 3/3 5/5 4/4\ng roof\nf 6 7 8\n";
    ImportedObject object;
    ASSERT_EQ(import_text("house.obj", text, object).fault, ImportFault::none);
    // A pentagon splits into three triangles, and the roof adds the fourth.
    EXPECT_EQ(object.face_count, 4u);  // a pentagon and a triangle
    EXPECT_EQ(object.vertex_count, 8u);
    EXPECT_EQ(object.object_count, 2u);
    ASSERT_TRUE(object.file_tex_coords);
    // The three triangles of the pentagon come first and share object 0, which puts the roof at
    // index 3 as object 1.
    EXPECT_EQ(object.face_object[0], 0u);
    EXPECT_EQ(object.face_object[3], 1u);
    for (uint32_t i = 0; i < object.vertex_count; ++i) {
        const Float3& p = object.positions[i];
        // The vertex is found by position because the order after import is not taken for granted.
        // The point (1, 1) is paired with the third texture coordinate, whose u is 1.
        if (p.x == 1.0f && p.y == 1.0f) {
            EXPECT_EQ(object.file_tex_coords[i].u, 1.0f);
        }
    }
}

// A PLY with three vertices and one triangle, in the named encoding.
std::string ply_triangle(const std::string& format) {
    // One header serves all three encodings; what follows end_header is either text or packed
    // values in this order. The properties s and t are the ones that must arrive as texture
    // coordinates.
    std::string text = "ply\nformat " + format + " 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                       "property float z\nproperty float s\nproperty float t\nelement face 1\n"
                       "property list uchar int vertex_indices\nend_header\n";
    if (format == "ascii") return text + "0 0 0 0 0\n2 0 0 1 0\n0 3 0 0 1\n3 0 1 2\n";
    bool big = format == "binary_big_endian";
    auto put = [&](const void* data, std::size_t size) {
        std::string bytes(static_cast<const char*>(data), size);
        // Each value is reversed on its own, which turns the host's bytes into big-endian order on
        // a little-endian machine. Reversing a whole vertex at once would also swap its five
        // fields.
        if (big) std::reverse(bytes.begin(), bytes.end());
        text += bytes;
    };
    const float vertices[3][5] = {{0, 0, 0, 0, 0}, {2, 0, 0, 1, 0}, {0, 3, 0, 0, 1}};
    for (const auto& vertex : vertices)
        for (float value : vertex) put(&value, 4);
    // The list length is declared as uchar, a single byte, so it has no byte order and does not go
    // through the helper. The three indices after it are 4 bytes each.
    text += '\3';
    for (int32_t index : {0, 1, 2}) put(&index, 4);
    return text;
}

class PlyEncodings : public ::testing::TestWithParam<const char*> {};

TEST_P(PlyEncodings, GiveTheSameTriangleAndTextureCoordinates) {
    ImportedObject object;
    ImportReport report = import_text("triangle.ply", ply_triangle(GetParam()), object);
    ASSERT_EQ(report.fault, ImportFault::none) << import_fault_text(report);
    ASSERT_EQ(object.face_count, 1u);
    EXPECT_EQ(object.faces[0].a, 0u);
    EXPECT_EQ(object.faces[0].c, 2u);
    // The numbers used are small whole values that a float holds exactly, so equality is safe to
    // ask for in each encoding.
    EXPECT_EQ(object.positions[1].x, 2.0f);
    EXPECT_EQ(object.positions[2].y, 3.0f);
    ASSERT_TRUE(object.file_tex_coords);
    EXPECT_EQ(object.file_tex_coords[1].u, 1.0f);
    EXPECT_EQ(object.file_tex_coords[2].v, 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Formats, PlyEncodings, ::testing::Values("ascii", "binary_little_endian", "binary_big_endian"),
                         [](const auto& info) { return std::string(info.param); });

// Takes three bytes at a time as one 24-bit group and writes it as four digits of 6 bits, the
// highest bits first.
std::string base64(const std::vector<uint8_t>& bytes) {
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::size_t left = std::min<std::size_t>(3, bytes.size() - i);
        uint32_t group = 0;
        // Missing bytes at the end count as zero, so the group is always 24 bits wide and the
        // shifts below need no special case.
        for (std::size_t k = 0; k < 3; ++k) group = group << 8 | (k < left ? bytes[i + k] : 0u);
        // With n bytes left, n + 1 digits carry data and the rest are padding. The 44-byte buffer
        // below ends in a group of two bytes, which gives three digits and one equals sign.
        for (std::size_t k = 0; k < 4; ++k) out += k <= left ? digits[group >> (18 - 6 * k) & 63] : '=';
    }
    return out;
}

// One triangle in a node moved by `translation`, its buffer embedded.
std::string gltf_triangle(const std::array<uint16_t, 3>& indices, const char* translation) {
    const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    // 36 bytes of positions, 6 bytes of indices and 2 zero bytes bring the buffer to 44, a
    // multiple of four. The same 44, 36 and 6 are written out in the JSON below, so the two have
    // to change together.
    std::vector<uint8_t> buffer(sizeof positions + 6 + 2);
    std::memcpy(buffer.data(), positions, sizeof positions);
    // The indices start at byte 36, where the second buffer view expects them.
    std::memcpy(buffer.data() + sizeof positions, indices.data(), 6);
    return std::string(R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],)") +
           R"("nodes":[{"mesh":0,"translation":)" + translation + "}]," +
           R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}],)" +
           R"("buffers":[{"byteLength":44,"uri":"data:application/octet-stream;base64,)" + base64(buffer) + R"("}],)" +
           R"("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":6}],)" +
           R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]},)" +
           R"({"bufferView":1,"componentType":5123,"count":3,"type":"SCALAR"}]})";
}

TEST(MeshImport, GltfNodeTransformsAreApplied) {
    ImportedObject object;
    ImportReport report = import_text("moved.gltf", gltf_triangle({0, 1, 2}, "[10,0,-2]"), object);
    ASSERT_EQ(report.fault, ImportFault::none) << import_fault_text(report);
    ASSERT_EQ(object.vertex_count, 3u);
    // The node's shift of (10, 0, -2) is added to each corner, so x = 1 becomes 11. These are the
    // file's own coordinates, before any fitting.
    EXPECT_EQ(object.positions[0].x, 10.0f);
    EXPECT_EQ(object.positions[1].x, 11.0f);
    EXPECT_EQ(object.positions[2].z, -2.0f);
}

struct RefusedFile {
    const char* name;
    // Held as a string because some entries are put together at run time by gltf_triangle.
    std::string text;
    ImportFault fault;
};

void PrintTo(const RefusedFile& file, std::ostream* out) { *out << file.name; }

class RefusedFiles : public ::testing::TestWithParam<RefusedFile> {};

TEST_P(RefusedFiles, GiveTheirReasonAndNoObject) {
    ImportedObject object;
    EXPECT_EQ(import_text(GetParam().name, GetParam().text, object).fault, GetParam().fault);
    // No position array may be left behind, whichever stage of the import refused the file.
    EXPECT_FALSE(object.positions);
}

// Several cases look sound at first. In huge.off each coordinate fits a float, but the distance of
// 6e38 between them does not. In short.off the header announces two faces and one follows. The
// text of notes.txt is valid OBJ, yet its extension is not a known one. And beside.gltf needs a
// buffer from a second file, which an import of the image alone does not have.
INSTANTIATE_TEST_SUITE_P(
    Files, RefusedFiles,
    ::testing::Values(RefusedFile{"empty.obj", "", ImportFault::empty},
                      RefusedFile{"index_past_the_vertices.gltf", gltf_triangle({0, 1, 7}, "[0,0,0]"), ImportFault::damaged},
                      RefusedFile{"nan.off", "OFF\n3 1 0\n0 0 0\n1 nan 0\n0 1 0\n3 0 1 2\n", ImportFault::damaged},
                      RefusedFile{"huge.off", "OFF\n3 1 0\n-3e38 0 0\n3e38 0 0\n0 1 0\n3 0 1 2\n", ImportFault::damaged},
                      RefusedFile{"short.off", "OFF\n3 2 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", ImportFault::damaged},
                      RefusedFile{"lines.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nl 1 2 3\n", ImportFault::no_faces},
                      RefusedFile{"notes.txt", "v 0 0 0\n", ImportFault::not_an_object},
                      RefusedFile{"beside.gltf",
                                  R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":4,"uri":"beside.bin"}]})",
                                  ImportFault::damaged}),
    [](const auto& info) { return case_name(info.param.name); });

// Files the library itself breaks down or loops on, found by fuzzing: each costs one refusal.
TEST(MeshImport, AReaderThatBreaksDownOrLoopsCostsOneRefusal) {
    // The length is given because the bytes include zeros; without it the string would end at the
    // first one.
    const std::string cut_header("\x70\x6c\x79\x0a\x66\x6f\x72\x6d\x61\x74\x20\x62\x69\x6e\x61\x72\x79\x5f\x62\x69\x67\x5f\x65\x6e\x64\x69\x61\x6e\x20\x31\x2e\x30\x0a\x65\x6c\x65\x6d\x65\x6e\x74\x20\x76\x65\x72\x74\x65\x78\x20\x34\x0a\x70\x72\x6f\x70\x65\x72\x74\x79\x20\x66\x6c\x6f\x61\x74\x20\x78\x0a\x70\x72\x6f\x70\x65\x72\x74\x79\x20\x66\x6c\x6f\x61\x74\x20\x79\x0a\x70\x72\x6f\x70\x65\x72\x74\x00\x00\x00\x3f\x80\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x3f\x00\x00\x00\x3f\x00\x00\x00\x00\x00\x00\x00\x3f\x80\x00\x00\x00\x00\x00\x00\x3f\x00\x00\x00\x3f\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x3f\x80\x00\x00\x3f\x00\x00\x00\x3f\x00\x00\x00\x03\x00\x00\x00\x00\x00\x00\x00\x02\x00\x00\x00\x01\x03\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x03\x03\x00\x00\x00\x00\x00\x00\x00\x03\x00\x00\x00\x02\x03\x00\x00\x00\x01\x00\x00\x00\x02\x00\x00\x00\x03", 206);
    // The header announces more vertices than 32 bits can count and then stops, so a reader that
    // trusts the number keeps going with no data.
    const std::string endless = "ply\nformat ascii 1.0\nelement vertex 99999999999\n";
    for (const std::string& text : {cut_header, endless}) {
        // A new object for each file, so the check for no positions cannot be met or spoiled by
        // the file before it.
        ImportedObject object;
        std::vector<uint8_t> image = bytes_of(text);
        // One second replaces the usual twenty, so a reader that loops is given up quickly and the
        // test stays short.
        ImportReport report = import_object_image(image, "bad.ply", ImportFiles::image_only, object, std::chrono::seconds(1));
        EXPECT_EQ(report.fault, ImportFault::damaged) << import_fault_text(report);
        EXPECT_FALSE(object.positions);
    }
}

TEST(MeshImport, FileFaultsNameTheReason) {
    fs::path dir = testing::scratch_dir("mesh_import_faults");
    std::vector<uint8_t> image;
    ImportedObject object;
    // The scratch folder exists but this file was not made in it, so the fault is about the file
    // and not its folder.
    EXPECT_EQ(import_object_file((dir / "gone.obj").string(), image, object).fault, ImportFault::missing);
    // The trailing slash makes the path plainly name a folder.
    EXPECT_EQ(import_object_file(dir.string() + "/", image, object).fault, ImportFault::folder);
    EXPECT_EQ(import_fault_text({ImportFault::folder, {}}), "a folder");
    // The detail follows the fault after a colon, and the line before shows that an empty detail
    // adds nothing.
    EXPECT_EQ(import_fault_text({ImportFault::damaged, "cut short"}), "damaged: cut short");
    fs::remove_all(dir);
}

TEST(MeshImport, FormatsGoByExtensionInEitherLetterCase) {
    // The last name has a dot in its folder as well, and only the part after the final dot of the
    // file name may decide.
    for (const char* name : {"a.obj", "b.PLY", "c.Stl", "d.off", "e.gltf", "f.GLB", "dir.x/g.3mf"})
        EXPECT_TRUE(is_imported_format(name)) << name;
    // 3DS and ASC are object formats too, but they are not read through the import library, so the
    // answer here is no. In dir.obj/file the extension sits on the folder and does not count.
    for (const char* name : {"a.3ds", "b.asc", "c.txt", "noextension", "dir.obj/file"})
        EXPECT_FALSE(is_imported_format(name)) << name;
}

}  // namespace
}  // namespace veltrana
