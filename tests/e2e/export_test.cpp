// "Export as..." replayed on the real program: the written file read back and compared with the
// coordinates of the file the object was loaded from.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "e2e/program_run.h"
#include "meshops/prepare_object.h"
#include "scene/builtin_objects.h"
#include "support/export_read_back.h"
#include "support/test_support.h"

namespace veltrana::testing {
namespace {

// Two cubes side by side far from the origin; the four corners of the side they share are
// stored twice, so "Rm red ver" joins them.
TestObject cube_at(float x) {
    TestObject cube;
    for (int i = 0; i < 8; ++i) {
        cube.xyz.push_back(x + 2.0f * static_cast<float>(i & 1));
        cube.xyz.push_back(-50.0f + 2.0f * static_cast<float>((i >> 1) & 1));
        cube.xyz.push_back(7.5f + 2.0f * static_cast<float>((i >> 2) & 1));
    }
    cube.abc = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
    return cube;
}

// The corners of the file's faces: the cubes' objects one after the other.
ReadSurface corners_of(const std::vector<TestObject>& objects) {
    ReadSurface surface;
    for (const TestObject& object : objects)
        for (uint16_t vertex : object.abc)
            surface.corners.push_back({{object.xyz[3 * vertex], object.xyz[3 * vertex + 1], object.xyz[3 * vertex + 2]}});
    return surface;
}

class ExportReplay : public ::testing::Test {
protected:
    std::filesystem::path dir = scratch_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::vector<TestObject> cubes = {cube_at(100.0f), cube_at(102.0f)};
    ~ExportReplay() override { std::filesystem::remove_all(dir); }

    std::string path(const std::string& name) const { return (dir / name).string(); }
    std::string cubes_file() const {
        std::vector<uint8_t> bytes = make_3ds_image(cubes);
        std::ofstream(dir / "cubes.3ds", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path("cubes.3ds");
    }
    ProgramRun replay(const std::string& script, int exit_code = 0) const {
        ProgramRun run = run_headless(script, {"--screen", "1024x768", cubes_file()});
        EXPECT_EQ(run.exit_code, exit_code) << run.err;
        return run;
    }
    std::optional<ReadSurface> read_back(const std::string& name, ExportFormat format) const {
        return read_surface(format, read_file(dir / name));
    }
};

std::size_t lines_starting(const std::vector<uint8_t>& text, const std::string& start) {
    std::size_t count = 0;
    for (const std::string& line : output_lines(std::string(text.begin(), text.end())))
        if (line.rfind(start, 0) == 0) ++count;
    return count;
}

TEST_F(ExportReplay, CleanedObjectIsWrittenInTheFilesCoordinates) {
    ProgramRun run = replay("frames 3\nkey Q\nstats\nexport " + path("cleaned.obj") + "\n");
    EXPECT_EQ(stats_field(output_lines(run.out).at(0), "vertices"), "12");
    EXPECT_NE(run.err.find("status: Exported to " + path("cleaned.obj")), std::string::npos) << run.err;
    EXPECT_EQ(lines_starting(read_file(dir / "cleaned.obj"), "v "), 12u);
    std::optional<ReadSurface> back = read_back("cleaned.obj", ExportFormat::obj);
    ASSERT_TRUE(back);
    expect_same_faces(corners_of(cubes), *back, ExportFormat::obj);
}

TEST_F(ExportReplay, UndoneCleanUpExportsTheObjectAsLoaded) {
    replay("key Q\nkey Z\nexport " + path("undone.off") + "\n");
    EXPECT_EQ(lines_starting(read_file(dir / "undone.off"), "3 "), 24u);
    std::optional<ReadSurface> back = read_back("undone.off", ExportFormat::off);
    ASSERT_TRUE(back);
    expect_same_faces(corners_of(cubes), *back, ExportFormat::off);
}

TEST_F(ExportReplay, CtrlSAsksForTheNameAndCancelWritesNothing) {
    ProgramRun run = replay("dialog cancel\nexport\ndialog " + path("asked.stl") + "\nexport\n");
    EXPECT_EQ(run.err.find("message:"), std::string::npos) << run.err;
    std::optional<ReadSurface> back = read_back("asked.stl", ExportFormat::stl);
    ASSERT_TRUE(back);
    expect_same_faces(corners_of(cubes), *back, ExportFormat::stl);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator{}), 2);
}

TEST_F(ExportReplay, UnknownExtensionIsNamedAndNothingIsWritten) {
    ProgramRun run = replay("export " + path("cubes.xyz") + "\n", 3);  // a write asked for and not done
    EXPECT_NE(run.err.find("message: " + path("cubes.xyz") + " not exported: unknown extension \".xyz\""),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "cubes.xyz"));
}

// A generated object has no file: its own coordinates are those of the unit cube it is shown in.
TEST_F(ExportReplay, HeartIsWrittenInItsUnitCubeCoordinates) {
    replay("button cur object\nexport " + path("heart.glb") + "\n");
    Mesh heart;
    ASSERT_TRUE(build_heart(heart, {}));
    ASSERT_TRUE(prepare_object(heart, TexProjection::xy, false, {}));
    ReadSurface expected;
    for (uint32_t f = 0; f < heart.face_count; ++f)
        for (uint32_t vertex : {heart.faces[f].a, heart.faces[f].b, heart.faces[f].c})
            expected.corners.push_back({heart.positions[vertex]});
    std::optional<ReadSurface> back = read_back("heart.glb", ExportFormat::glb);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->corners.size(), expected.corners.size());
    for (std::size_t k = 0; k < expected.corners.size(); ++k) {
        EXPECT_EQ(back->corners[k].position.x, expected.corners[k].position.x) << "corner " << k;
        EXPECT_EQ(back->corners[k].position.y, expected.corners[k].position.y) << "corner " << k;
        EXPECT_EQ(back->corners[k].position.z, expected.corners[k].position.z) << "corner " << k;
    }
}

// Loaded far from the origin, then replaced by a generated object: none of the file's frame stays.
struct Generated {
    const char* label;
    const char* script;
};

class GeneratedExport : public ExportReplay, public ::testing::WithParamInterface<Generated> {};

TEST_P(GeneratedExport, LiesInTheUnitCube) {
    replay(std::string(GetParam().script) + "\nexport " + path("generated.ply") + "\n");
    std::optional<ReadSurface> back = read_back("generated.ply", ExportFormat::ply);
    ASSERT_TRUE(back);
    ASSERT_FALSE(back->corners.empty());
    for (const Corner& corner : back->corners) {
        ASSERT_LE(std::fabs(corner.position.x), 1.001f);
        ASSERT_LE(std::fabs(corner.position.y), 1.001f);
        ASSERT_LE(std::fabs(corner.position.z), 1.001f);
    }
}

INSTANTIATE_TEST_SUITE_P(Objects, GeneratedExport,
                         ::testing::Values(Generated{"tetrahedron", "button cur object\nbutton cur object"},
                                           Generated{"teapot", "button bezier sr."},
                                           Generated{"long_pipe", "key P\nkey P"}),
                         [](const auto& info) { return std::string(info.param.label); });

// A part merged in is fitted on its own and placed at the object's centre, its size the object's;
// the export writes both in the first file's coordinates.
TEST_F(ExportReplay, MergedPartIsWrittenWhereItLiesInTheFirstFilesFrame) {
    TestObject big = cube_at(0.0f);
    for (float& value : big.xyz) value *= 5.0f;  // a cube from (0, -250, 37.5), 10 on each side
    std::vector<uint8_t> bytes = make_3ds_image({big});
    std::ofstream(dir / "big.3ds", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    replay("dialog " + path("big.3ds") + "\nkey M\nstats\nexport " + path("merged.obj") + "\n");
    std::optional<ReadSurface> back = read_back("merged.obj", ExportFormat::obj);
    ASSERT_TRUE(back);
    ReadSurface expected = corners_of(cubes);
    const float centre[3] = {102.0f, -49.0f, 8.5f};  // of the two cubes, whose half-size is 2
    for (uint16_t vertex : big.abc) {
        const float* p = &big.xyz[3 * vertex];
        expected.corners.push_back({{centre[0] + (p[0] - 5.0f) / 5.0f * 2.0f,
                                     centre[1] + (p[1] + 245.0f) / 5.0f * 2.0f,
                                     centre[2] + (p[2] - 42.5f) / 5.0f * 2.0f}});
    }
    expect_same_faces(expected, *back, ExportFormat::obj);
}

}  // namespace
}  // namespace veltrana::testing
