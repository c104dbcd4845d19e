/*
 * Checks the text object reader: which keywords and numbers it accepts, what it ignores, and that
 * incomplete text is refused. read_text does the normal two steps, a scan for the totals and then
 * a read into arrays of that size. triangle_text is the smallest complete object, and most
 * malformed texts are cut or edited from it. These go straight to scan and read, and also to
 * build_mesh_from_image, which must leave the mesh unchanged when it fails.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "scene/object_readers.h"

namespace veltrana {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

struct AscRead {
    bool ok = false;
    ObjectCounts counts;
    std::vector<Float3> positions;
    std::vector<Face> faces;
};

// The read gets no array sizes, so it runs only after an accepted scan has sized the arrays. On a
// refusal the counts are still returned and `ok` stays false.
AscRead read_text(const std::string& text) {
    AscRead result;
    Bytes image = bytes_of(text);
    result.counts = pre_scan_asc(image.data(), image.size());
    if (!result.counts.accepted) return result;
    result.positions.resize(result.counts.vertex_count);
    result.faces.resize(result.counts.face_count);
    result.ok = read_asc(image.data(), image.size(), result.faces.data(), result.positions.data());
    return result;
}

// Other tests find places in this text by the first match of a marker, so changing it can move
// their cuts. For example, "A:0" must first occur as the index and not in the later "CA:0", and
// "-2.5" must occur only as the last Z.
const std::string triangle_text =
    "Named object: \"Tri\"\n"
    "Tri-mesh, Vertices: 3     Faces: 1\n"
    "Vertex list:\n"
    "Vertex 0:  X:-1.0     Y:-1.0     Z:1.0\n"
    "Vertex 1:  X:1.0     Y:-1.0     Z:1.0\n"
    "Vertex 2:  X:1.0     Y:1.0     Z:-2.5\n"
    "Face list:\n"
    "Face 0:    A:0 B:1 C:2 AB:1 BC:1 CA:0\n"
    "Smoothing:  1\n";

TEST(ReaderAsc, TriangleFileGivesOneFace) {
    AscRead read = read_text(triangle_text);
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.counts.vertex_count, 3u);
    EXPECT_EQ(read.counts.face_count, 1u);
    EXPECT_EQ(read.faces[0].a, 0u);
    EXPECT_EQ(read.faces[0].b, 1u);
    EXPECT_EQ(read.faces[0].c, 2u);
    EXPECT_EQ(read.positions[0].x, -1.0f);
    EXPECT_EQ(read.positions[1].x, 1.0f);
    EXPECT_EQ(read.positions[2].y, 1.0f);
    EXPECT_EQ(read.positions[2].z, -2.5f);
}

// Lines as the object writer lays them out, a minus sign standing in a label's last space.
TEST(ReaderAsc, ReadsTheWritersLayout) {
    const std::string text =
        "Ambient light color: Red=0.3 Green=0.3 Blue=0.3\r\n"
        "Named Object: \"Object01\"\r\n"
        "Tri-mesh, Vertices:  4  Faces:  2  \r\n"
        "Vertex list: \r\n"
        "Vertex  0 :  X:  3.5 Y:  200.0 Z:  0.100000\r\n"
        "Vertex  1 :  X: -3.5 Y: -0.25 Z: -1.0\r\n"
        "Vertex  2 :  X:  0.0 Y:  1.0 Z:  2.0\r\n"
        "Vertex  3 :  X:  1.5 Y:  2.5 Z:  3.5\r\n"
        "Face list: \r\n"
        "Face 0 :    A: 0  B:  1 C: 2  AB:1 BC:1 CA:1  \r\n"
        "Material:\"r0g0b255a255\"\r\n"
        "Face 1 :    A: 3  B:  2 C: 1  AB:1 BC:1 CA:1  \r\n"
        "Material:\"r0g0b255a255\"\r\n";
    AscRead read = read_text(text);
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.positions[0].x, 3.5f);
    EXPECT_EQ(read.positions[0].y, 200.0f);
    EXPECT_EQ(read.positions[0].z, 0.1f);
    EXPECT_EQ(read.positions[1].x, -3.5f);
    EXPECT_EQ(read.positions[1].y, -0.25f);
    EXPECT_EQ(read.positions[1].z, -1.0f);
    EXPECT_EQ(read.faces[1].a, 3u);
    EXPECT_EQ(read.faces[1].b, 2u);
    EXPECT_EQ(read.faces[1].c, 1u);
}

struct NumberCase {
    const char* written;
    float expected;
};

TEST(ReaderAsc, RealNumbersOfTheSubset) {
    // A number ends at the first character that does not fit, so "1.25e3" is 1.25 and "5-3" is 5.
    // Decimals after the seventh are dropped, not rounded: 3.14159265 becomes 3.1415926, and
    // 0.00000019 becomes 0.0000001, where rounding would give 0.0000002.
    const NumberCase cases[] = {
        {"-.5", -0.5f},
        {"1.25e3", 1.25f},
        {"3.14159265", static_cast<float>(3.1415926L)},
        {"0.00000019", static_cast<float>(0.0000001L)},
        {"+2.5", 2.5f},
        {"-3", -3.0f},
        {"7.", 7.0f},
        {".25", 0.25f},
        {"5-3", 5.0f},
        {"123456789012", 123456789012.0f},
        {"-0.000", -0.0f},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.written);
        AscRead read =
            read_text(std::string("Vertices: 1 Faces: 0\nVertex list:\nVertex 0: X:") + c.written + " Y: 2 Z: 3\n");
        ASSERT_TRUE(read.ok);
        EXPECT_EQ(read.positions[0].x, c.expected);
        // The equality above holds between 0.0 and -0.0, so the sign kept from "-0.000" needs a
        // check of its own.
        EXPECT_EQ(std::signbit(read.positions[0].x), std::signbit(c.expected));
        // Y and Z show that leftovers of the X number, such as "e3" or "-3", do not upset the
        // search for the next label.
        EXPECT_EQ(read.positions[0].y, 2.0f);
        EXPECT_EQ(read.positions[0].z, 3.0f);
    }
}

// 2 to the power of 32 is 4294967296, so the counts 4294967299 and 4294967297 wrap to 3 and 1, and
// the index 4294967298 wraps to 2. The range check on the index thus sees the wrapped value.
TEST(ReaderAsc, UnsignedIntegersWrapModulo2To32) {
    AscRead read = read_text(
        "Vertices: 4294967299 Faces: 4294967297\n"
        "Vertex list:\nVertex 0: X: 0 Y: 0 Z: 0\nVertex 1: X: 1 Y: 0 Z: 0\nVertex 2: X: 0 Y: 1 Z: 0\n"
        "Face list:\nFace 0: A:4294967298 B:0 C:1\n");
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.counts.vertex_count, 3u);
    EXPECT_EQ(read.counts.face_count, 1u);
    EXPECT_EQ(read.faces[0].a, 2u);
}

TEST(ReaderAsc, ANulByteEndsADigitRun) {
    std::string text =
        "Vertices: 3?Faces: 1?\nVertex list:\nVertex 0: X: 1? Y: 0 Z: 0\n"
        "Vertex 1: X: 0 Y: 1 Z: 0\nVertex 2: X: 0 Y: 0 Z: 1\nFace list:\nFace 0: A:2?B:0?C:1?\n";
    // The question marks stand in for zero bytes, since a string built from a plain literal would
    // end at the first real one. The zero byte ends a number but not the text, as the later lines
    // are still read.
    for (char& c : text) {
        if (c == '?') c = '\0';
    }
    AscRead read = read_text(text);
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.counts.vertex_count, 3u);
    EXPECT_EQ(read.positions[0].x, 1.0f);
    EXPECT_EQ(read.faces[0].a, 2u);
    EXPECT_EQ(read.faces[0].b, 0u);
    EXPECT_EQ(read.faces[0].c, 1u);
}

// The second object has other counts and coordinates, so any of its lines leaking into the result
// would change a checked value.
TEST(ReaderAsc, OnlyTheFirstObjectIsRead) {
    std::string second =
        "Named object: \"Quad\"\nTri-mesh, Vertices: 4 Faces: 2\nVertex list:\n"
        "Vertex 0: X: 9 Y: 9 Z: 9\nVertex 1: X: 8 Y: 9 Z: 9\nVertex 2: X: 9 Y: 8 Z: 9\nVertex 3: X: 8 Y: 8 Z: 9\n"
        "Face list:\nFace 0: A:0 B:1 C:2\nFace 1: A:1 B:3 C:2\n";
    AscRead read = read_text(triangle_text + second);
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.counts.vertex_count, 3u);
    EXPECT_EQ(read.counts.face_count, 1u);
    EXPECT_EQ(read.positions[2].z, -2.5f);
    EXPECT_EQ(read.faces[0].c, 2u);
}

// Keywords are found anywhere, also inside other words and without spaces around them.
TEST(ReaderAsc, KeywordsNeedNoSeparators) {
    // After the two counts, the first "Vert" serves as the list heading and each further one
    // starts a vertex; "Face" works the same way. The vertices carry no numbers here, so their
    // place in the array follows from their order in the text.
    AscRead read = read_text("Vertices3Faces1VertVertX1Y2Z3VertX4Y5Z6VertX7Y8Z9FaceFace0 A:2 B:1 C:0");
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.positions[1].y, 5.0f);
    EXPECT_EQ(read.positions[2].z, 9.0f);
    EXPECT_EQ(read.faces[0].a, 2u);
    EXPECT_EQ(read.faces[0].c, 0u);
}

TEST(ReaderAsc, AnObjectWithoutFacesNeedsNoFaceList) {
    AscRead read =
        read_text("Tri-mesh, Vertices: 2 Faces: 0\nVertex list:\nVertex 0: X: 1 Y: 2 Z: 3\nVertex 1: X: 4 Y: 5 Z: 6\n");
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.counts.face_count, 0u);
    EXPECT_EQ(read.positions[1].x, 4.0f);
}

struct BadText {
    const char* name;
    std::string text;
};

// Keeps what stands before the first match, without the marker itself. A marker that is not found
// would leave the text whole, and the case would then fail as valid input.
std::string cut_before(const std::string& text, const char* marker) { return text.substr(0, text.find(marker)); }

std::string replaced(std::string text, const char* from, const char* to) {
    return text.replace(text.find(from), std::string(from).size(), to);
}

std::vector<BadText> bad_texts() {
    // Besides plain cuts, the cases cover counts that disagree with the lines present. Indices
    // must be below the vertex count: with 3 vertices, index 3 is refused, and with none even
    // index 0 is. The huge counts must be refused as well, before a caller sizes arrays from them.
    return {
        {"empty text", ""},
        {"no vertex count keyword", replaced(triangle_text, "Vertices", "Points")},
        {"no digits after the vertex count keyword", "Tri-mesh, Vertices: many"},
        {"no face count", cut_before(triangle_text, "Faces")},
        {"text ends inside the vertex list", cut_before(triangle_text, "Vertex 2")},
        {"last vertex without its Z number", cut_before(triangle_text, "-2.5")},
        {"last vertex without its Z", cut_before(triangle_text, "Z:-2.5")},
        {"no face list", cut_before(triangle_text, "Face list")},
        {"face line without its last index", cut_before(triangle_text, "2 AB")},
        {"fewer face lines than declared", replaced(triangle_text, "Faces: 1", "Faces: 2")},
        {"face index at the vertex count", replaced(triangle_text, "C:2", "C:3")},
        {"face index far beyond", replaced(triangle_text, "A:0", "A:4000000000")},
        {"faces without vertices", "Vertices: 0 Faces: 1\nFace list:\nFace 0: A:0 B:0 C:0\n"},
        {"vertex count far beyond the text", "Tri-mesh, Vertices: 4000000000 Faces: 1\nVertex list:\n"},
        {"face count far beyond the text", replaced(triangle_text, "Faces: 1", "Faces: 4294967295")},
        {"more vertices declared than listed", replaced(triangle_text, "Vertices: 3", "Vertices: 6")},
    };
}

TEST(ReaderAsc, TruncatedOrInconsistentTextIsRejected) {
    for (const BadText& c : bad_texts()) {
        SCOPED_TRACE(c.name);
        Bytes image = bytes_of(c.text);
        EXPECT_FALSE(pre_scan_asc(image.data(), image.size()).accepted);
        std::vector<Float3> positions(64);
        std::vector<Face> faces(64);
        // Runs without an accepted scan, so the read must find the fault itself.
        EXPECT_FALSE(read_asc(image.data(), image.size(), faces.data(), positions.data()));
    }
}

// Cut anywhere before the last index, the text is refused; the reads stay inside every cut.
TEST(ReaderAsc, EveryCutOfTheTextIsReadInsideIt) {
    // The length up to and including the digit of the last index. The edge flags and the smoothing
    // line behind it are not needed, so every cut from here on is accepted, even one where the
    // text ends right after that digit.
    const std::size_t needed = triangle_text.find("2 AB") + 1;
    for (std::size_t length = 0; length <= triangle_text.size(); ++length) {
        SCOPED_TRACE("cut after " + std::to_string(length) + " bytes");
        // Each cut gets a vector of exactly its own length, so the rest of the text is not sitting
        // behind the end where a read too far could go unnoticed.
        Bytes image(triangle_text.begin(), triangle_text.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_EQ(pre_scan_asc(image.data(), image.size()).accepted, length >= needed);
        std::vector<Float3> positions(3);
        std::vector<Face> faces(1);
        EXPECT_EQ(read_asc(image.data(), image.size(), faces.data(), positions.data()), length >= needed);
    }
}

// Chunk numbers are asked for here, but text yields none: the count stays 0 and the array is
// absent, while the other arrays are set up as usual.
TEST(BuildMeshFromText, GivesFacesAndPositionsButNoChunkNumbers) {
    Mesh mesh;
    Bytes image = bytes_of(triangle_text);
    ASSERT_TRUE(image_is_text(image));
    ASSERT_TRUE(build_mesh_from_image(image, true, true, mesh, {}));
    EXPECT_EQ(mesh.vertex_count, 3u);
    EXPECT_EQ(mesh.face_count, 1u);
    EXPECT_EQ(mesh.chunk_count, 0u);
    EXPECT_FALSE(mesh.face_chunk);
    EXPECT_EQ(mesh.faces[0].c, 2u);
    EXPECT_EQ(mesh.positions[2].z, -2.5f);
    EXPECT_TRUE(mesh.edges && mesh.vertex_normals && mesh.tex_coords);
}

TEST(BuildMeshFromText, ARejectedTextLeavesTheMeshAsItWas) {
    Mesh mesh;
    ASSERT_TRUE(build_mesh_from_image(bytes_of(triangle_text), true, false, mesh, {}));
    // The same address after every failed build shows that the old array was kept and not rebuilt
    // with equal counts.
    const Face* faces = mesh.faces.data();
    for (const BadText& c : bad_texts()) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(build_mesh_from_image(bytes_of(c.text), true, false, mesh, {}));
        EXPECT_EQ(mesh.faces.data(), faces);
        EXPECT_EQ(mesh.vertex_count, 3u);
        EXPECT_EQ(mesh.face_count, 1u);
    }
}

}  // namespace
}  // namespace veltrana
