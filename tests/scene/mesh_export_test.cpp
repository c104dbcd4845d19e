/*
 * Checks that an object exported to a file comes back with the faces and coordinates of the file
 * it was loaded from. A mesh holds fitted positions together with a file frame that maps them
 * back, so the first tests follow that frame through repeated fits and a merge. The writers are
 * then tried on plain arrays whose image is read back in memory, and later through export_object,
 * which applies the frame and writes into a temporary folder. Refused exports must give a reason
 * and leave what was at the path alone. Sample models, where present, make the whole trip from
 * loading to reading back.
 */
#include "scene/mesh_export.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "bench/generated_meshes.h"
#include "meshops/prepare_object.h"
#include "scene/export_writers.h"
#include "scene/object_model.h"
#include "scene/object_readers.h"
#include "scene/split_3ds.h"
#include "support/export_read_back.h"
#include "support/test_support.h"

namespace veltrana {
namespace {

namespace fs = std::filesystem;
using testing::Corner;
using testing::ReadSurface;

// ---- the file frame ----

// Points of a box far from the origin, fitted twice as a load and a later command fit them.
TEST(FileFrame, ComposedFitsGiveTheFilePositionsBackWithinTheBound) {
    std::vector<Float3> file = {{1000.25f, -3.5f, 7.0f}, {1004.75f, 2.0f, 7.125f}, {1001.0f, 0.1f, 9.5f},
                                {1003.3f, -1.7f, 8.0f}};
    // The copy is fitted in place while the first vector keeps the expected file positions.
    std::vector<Float3> points = file;
    float half_size = 0.0f;
    FileFrame frame = compose_fit(FileFrame{}, fit_to_unit_cube(points.data(), 4, half_size));
    points[3].x *= 0.5f;  // a command moves a vertex; the next fit follows it
    // The moved point no longer matches its loaded value, so its expected position is taken
    // through the frame as it stands before the second fit. That fit changes both the point and
    // the frame, and the two changes must cancel out.
    file[3] = to_file_coordinates(frame, points[3]);
    frame = compose_fit(frame, fit_to_unit_cube(points.data(), 4, half_size));
    // The bound is taken after the moved vertex was replaced, so it belongs to the positions that
    // are really compared.
    double bound = testing::position_bound(file);
    for (std::size_t i = 0; i < file.size(); ++i) {
        Float3 back = to_file_coordinates(frame, points[i]);
        EXPECT_NEAR(back.x, file[i].x, bound) << "vertex " << i;
        EXPECT_NEAR(back.y, file[i].y, bound) << "vertex " << i;
        EXPECT_NEAR(back.z, file[i].z, bound) << "vertex " << i;
    }
}

// A merge refits the object on its own and appends the new part in the object's frame.
TEST(FileFrame, MergeKeepsTheFirstFilesCoordinatesForTheObject) {
    // Three floats make a vertex, so this part has corners at (10, 20, 30), (14, 20, 30) and (10,
    // 26, 31).
    std::vector<float> first = {10, 20, 30, 14, 20, 30, 10, 26, 31};
    std::vector<float> second = {-1, -1, -1, 1, 1, 1, 0, 1, -1};
    Mesh mesh;
    ASSERT_EQ(load_3ds_image(mesh, testing::make_3ds_image({{first, {0, 1, 2}}}), LoadMode::replace, {}).status,
              LoadStatus::loaded);
    // Preparing between the two loads matters: the merge then meets an object that already has a
    // fit and a frame to keep.
    ASSERT_TRUE(prepare_object(mesh, TexProjection::xy, false, {}));
    ASSERT_EQ(load_3ds_image(mesh, testing::make_3ds_image({{second, {0, 1, 2}}}), LoadMode::merge, {}).status,
              LoadStatus::loaded);
    ASSERT_TRUE(prepare_object(mesh, TexProjection::xy, false, {}));
    std::vector<Float3> written = file_positions(mesh);
    // Three vertices from each file, since the merge joins none of them.
    ASSERT_EQ(written.size(), 6u);
    for (int i = 0; i < 3; ++i) {
        // Floats near 31 lie about 0.000002 apart, so the tolerance leaves room for the rounding
        // of several fits but not for a wrong frame.
        EXPECT_NEAR(written[i].x, first[3 * i], 1e-4) << "vertex " << i;
        EXPECT_NEAR(written[i].y, first[3 * i + 1], 1e-4) << "vertex " << i;
        EXPECT_NEAR(written[i].z, first[3 * i + 2], 1e-4) << "vertex " << i;
    }
    for (int i = 3; i < 6; ++i) {  // the merged part keeps its place beside the first one
        // The second part is not expected at its own file's coordinates. What counts is where it
        // stands beside the first part, taken through the one frame both share.
        Float3 expected = to_file_coordinates(mesh.file_frame, mesh.positions[i]);
        EXPECT_EQ(written[i].x, expected.x);
    }
}

// ---- formats by name ----

struct NamedFormat {
    const char* path;
    // Empty when the name must not be taken for any format.
    std::optional<ExportFormat> format;
};

class ExportFormatOf : public ::testing::TestWithParam<NamedFormat> {};

TEST_P(ExportFormatOf, TakesTheExtensionInAnyLetterCase) {
    EXPECT_EQ(export_format_of(GetParam().path), GetParam().format);
}

// Only the extension of the last path component counts, so dir.stl/x.Ply is a PLY. A trailing dot
// leaves an empty extension, and .obj on its own is a name without one; both give no format.
INSTANTIATE_TEST_SUITE_P(Names, ExportFormatOf,
                         ::testing::Values(NamedFormat{"a.obj", ExportFormat::obj},
                                           NamedFormat{"A.OBJ", ExportFormat::obj},
                                           NamedFormat{"dir.stl/x.Ply", ExportFormat::ply},
                                           NamedFormat{"x.stl", ExportFormat::stl},
                                           NamedFormat{"x.OfF", ExportFormat::off},
                                           NamedFormat{"x.glb", ExportFormat::glb},
                                           NamedFormat{"x.3DS", ExportFormat::file_3ds},
                                           NamedFormat{"x.asc", ExportFormat::asc},
                                           NamedFormat{"x.gltf", std::nullopt}, NamedFormat{"x.obj.", std::nullopt},
                                           NamedFormat{"noext", std::nullopt}, NamedFormat{".obj", std::nullopt}),
                         [](const auto& info) {
                             std::string name = info.param.path;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

// ---- every writer, read back by an independent reader ----

// Two triangles sharing an edge, one vertex that no face names, and texture coordinates.
struct SmallSurface {
    // The values are picked to strain text output: a third has no finite decimal form, and 1e-7
    // stands beside 1e5, so a writer that rounds to a fixed number of decimals would lose one of
    // them.
    std::vector<Float3> positions = {{-1.5f, 0.1f, 3.0f}, {2.25f, -0.3f, 1e-7f}, {0.0f, 7.75f, -2.0f},
                                     {1.0f / 3.0f, 1e5f, -0.5f}, {9, 9, 9}};
    // The shared edge runs from 1 to 2 in the first face and from 2 to 1 in the second, so both
    // wind the same way.
    std::vector<Face> faces = {{0, 1, 2}, {2, 1, 3}};
    std::vector<FileTexCoord> uv = {{0.0f, 0.0f}, {1.0f, 0.25f}, {0.5f, 1.0f}, {0.125f, 0.75f}, {0.0f, 0.0f}};
    // The result points into this object's vectors, so the surface has to outlive every use of the
    // arrays.
    SurfaceArrays arrays(bool with_uv) const {
        return {positions.data(), faces.data(), static_cast<uint32_t>(positions.size()),
                static_cast<uint32_t>(faces.size()), with_uv ? uv.data() : nullptr};
    }
};

class WrittenFormat : public ::testing::TestWithParam<ExportFormat> {};

TEST_P(WrittenFormat, ReadsBackAsTheSameFacesAndTextureCoordinates) {
    SmallSurface surface;
    ExportFormat format = GetParam();
    std::vector<uint8_t> image = assemble_export(format, surface.arrays(true));
    // 3DS and ASC images go back through the project's own reader, the other formats through
    // Assimp.
    bool ours = format == ExportFormat::file_3ds || format == ExportFormat::asc;
    std::optional<ReadSurface> back = ours ? testing::read_surface(format, image) : testing::read_with_assimp(format, image);
    ASSERT_TRUE(back);
    // Two faces of three corners. The comparison goes corner by corner because a reader may join,
    // split or drop vertices, which changes the indices but not the corners.
    ASSERT_EQ(back->corners.size(), 6u);
    // A bound of zero makes EXPECT_NEAR demand equal values, so every format but ASC has to keep
    // each float exactly.
    double bound = format == ExportFormat::asc ? testing::asc_bound(surface.positions) : 0.0;
    for (std::size_t k = 0; k < 6; ++k) {
        // Reads a, b and c as three neighbouring values. For k = 4 this is face 1, second corner,
        // which is vertex 1. Reordering the members of Face would change what is compared.
        uint32_t vertex = (&surface.faces[k / 3].a)[k % 3];
        const Float3& expected = surface.positions[vertex];
        EXPECT_NEAR(back->corners[k].position.x, expected.x, bound) << "corner " << k;
        EXPECT_NEAR(back->corners[k].position.y, expected.y, bound) << "corner " << k;
        EXPECT_NEAR(back->corners[k].position.z, expected.z, bound) << "corner " << k;
        // Formats that cannot carry texture coordinates are done after the position check.
        if (!testing::carries_tex_coords(format)) continue;
        ASSERT_TRUE(back->has_tex_coords);
        // glTF stores v running down: 1 - (1 - v) rounds once.
        EXPECT_NEAR(back->corners[k].u, surface.uv[vertex].u, 1e-7) << "corner " << k;
        EXPECT_NEAR(back->corners[k].v, surface.uv[vertex].v, 1e-7) << "corner " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, WrittenFormat, ::testing::ValuesIn(testing::all_export_formats),
                         [](const auto& info) { return testing::format_label(info.param); });

TEST(WrittenStl, NormalIsTheUnitNormalOfTheWrittenCorners) {
    SmallSurface surface;
    std::vector<uint8_t> image = assemble_stl(surface.arrays(false));
    // A binary STL has an 80-byte header and a 4-byte count, then 50 bytes for each face, so two
    // faces make 184 bytes.
    ASSERT_EQ(image.size(), 84u + 2 * 50);
    float normal[3];
    // The normal is the first thing in a face record, so that of the first face starts right after
    // the 84 bytes.
    std::memcpy(normal, image.data() + 84, sizeof normal);
    const Float3 &a = surface.positions[0], &b = surface.positions[1], &c = surface.positions[2];
    // The normal is worked out in double from the float corners, so the tolerance covers little
    // more than rounding the unit normal to float.
    double u[3] = {double{b.x} - a.x, double{b.y} - a.y, double{b.z} - a.z};
    double v[3] = {double{c.x} - a.x, double{c.y} - a.y, double{c.z} - a.z};
    double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(normal[axis], n[axis] / length, 1e-7);
}

// ---- refusals ----

Mesh mesh_of(const std::vector<Float3>& points, const std::vector<Face>& faces) {
    Mesh mesh;
    // Both counts must be set before the allocation, which takes no other size, and the copies
    // below rely on the room it makes.
    mesh.vertex_count = static_cast<uint32_t>(points.size());
    mesh.face_count = static_cast<uint32_t>(faces.size());
    // ASSERT_TRUE cannot be used in a function that returns a value, so a failed allocation is
    // recorded without ending the call here.
    EXPECT_TRUE(allocate_mesh_arrays(mesh, AllocationScope::whole, {}));
    std::copy(points.begin(), points.end(), mesh.positions.data());
    std::copy(faces.begin(), faces.end(), mesh.faces.data());
    return mesh;
}

Mesh triangle() { return mesh_of({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}); }

// Every vertex of the centre's fan is within one face of it: no 16-bit split can hold it.
Mesh wide_fan() {
    std::vector<Float3> points = {{0, 0, 0}};
    std::vector<Face> faces;
    // The loop bounds fit together: 140,001 rim points follow the centre, and the last face, f =
    // 139,999, names vertex 140,001, which is the last one.
    for (uint32_t i = 0; i <= 140000; ++i) points.push_back({static_cast<float>(i), 1, 2});
    for (uint32_t f = 0; f < 140000; ++f) faces.push_back({0, f + 1, f + 2});
    return mesh_of(points, faces);
}

// The mesh is given as a function so that it is built inside its own test; the wide fan would
// otherwise be made while the table is set up. The reason is a part of the message, not the whole
// of it.
struct Refusal {
    const char* label;
    Mesh (*make)();
    const char* name;
    const char* reason;
};

class ExportRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(ExportRefusal, SaysWhyAndLeavesTheExistingFileAsItWas) {
    testing::TempFolder folder;
    std::string path = folder.file(GetParam().name);
    // One case needs a folder where the file should go; the others find a file whose content can
    // be checked afterwards.
    if (std::string(GetParam().name) == "folder.obj") {
        fs::create_directory(path);
    } else {
        std::ofstream(path) << "kept";
    }
    ExportOutcome outcome = export_object(GetParam().make(), path);
    EXPECT_FALSE(outcome.written);
    EXPECT_NE(outcome.reason.find(GetParam().reason), std::string::npos) << outcome.reason;
    if (!fs::is_directory(path)) {
        // The old content must survive, so a refusal may not open the path for writing before it
        // is sure of the object.
        EXPECT_EQ(testing::read_file(path), std::vector<uint8_t>({'k', 'e', 'p', 't'}));
    }
    // The folder holds one entry before and after, which shows that no temporary file is left
    // beside the target.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator{}), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExportRefusal,
    ::testing::Values(
        Refusal{"unknown_extension", triangle, "object.xyz", "unknown extension \".xyz\""},
        Refusal{"no_extension", triangle, "object", "no extension"},
        Refusal{"no_faces", [] { return mesh_of({{0, 0, 0}}, {}); }, "empty.obj", "no faces"},
        Refusal{"not_a_number",
                [] { return mesh_of({{0, 0, 0}, {std::nanf(""), 0, 0}, {0, 1, 0}}, {{0, 1, 2}}); }, "nan.stl",
                "not finite"},
        Refusal{"beyond_float_in_file_coordinates",
                [] {
                    Mesh mesh = triangle();
                    // The positions stay finite, but x = 1 becomes 1e39 in file coordinates and a
                    // float ends near 3.4e38. The check for finite values therefore has to come
                    // after the frame is applied.
                    mesh.file_frame.scale = 1e39;
                    return mesh;
                },
                "huge.ply", "not finite"},
        Refusal{"folder_at_the_name", triangle, "folder.obj", "a folder of that name"},
        Refusal{"fan_no_3ds_split_holds", wide_fan, "fan.3ds", "cannot be split into 3DS objects"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Export, WritesTheFileCoordinatesNotTheViewPositions) {
    Mesh mesh = triangle();
    mesh.file_frame.scale = 2.0;
    mesh.file_frame.offset[0] = 10.0;
    testing::TempFolder folder;
    ExportOutcome outcome = export_object(mesh, folder.file("t.off"));
    ASSERT_TRUE(outcome.written) << outcome.reason;
    std::vector<uint8_t> text = testing::read_file(folder.file("t.off"));
    // File positions are offset plus scale times position: x = 1 gives 10 + 2 * 1 = 12, and y = 1
    // gives 2. The exact text also fixes the order of the counts and of the corners.
    EXPECT_EQ(std::string(text.begin(), text.end()), "OFF\n3 1 0\n10 0 0\n12 0 0\n10 2 0\n3 0 1 2\n");
}

// Past 65,535 vertices the 3DS file holds several mesh objects, which read back as the one object.
TEST(Export, LargeObjectSplitsInto3dsObjectsThatReadBackAsIt) {
    Mesh mesh;
    make_seamed_torus(mesh, 300, 250, 0.0f);
    // Without more vertices than one 3DS list can hold, nothing would be split and the rest would
    // prove little.
    ASSERT_GT(mesh.vertex_count, max_3ds_list_count);
    mesh.file_frame.scale = 40.0;
    testing::TempFolder folder;
    ExportOutcome outcome = export_object(mesh, folder.file("torus.3ds"));
    ASSERT_TRUE(outcome.written) << outcome.reason;
    std::vector<uint8_t> image = testing::read_file(folder.file("torus.3ds"));
    // Confirms in the file itself that several objects were written; a matching surface alone
    // would not show it.
    EXPECT_GT(pre_scan_3ds(image.data(), image.size(), true).object_count, 1u);
    std::optional<ReadSurface> back = testing::read_surface(ExportFormat::file_3ds, image);
    ASSERT_TRUE(back);
    std::vector<Float3> written = file_positions(mesh);
    ReadSurface expected;
    for (uint32_t f = 0; f < mesh.face_count; ++f)
        for (uint32_t vertex : {mesh.faces[f].a, mesh.faces[f].b, mesh.faces[f].c})
            expected.corners.push_back({written[vertex]});
    // The expected surface is a plain list of corners, because splitting repeats the vertices
    // along each cut and their numbers no longer agree.
    testing::expect_same_faces(expected, *back, ExportFormat::file_3ds);
}

// ---- round trips of the sample models ----

struct RoundTrip {
    fs::path source;
    ExportFormat format;
};

// Pairs each model with each format, so one bad combination fails as its own test and does not
// hide the others.
std::vector<RoundTrip> round_trips() {
    std::vector<RoundTrip> trips;
    for (const fs::path& source : testing::model_files())
        for (ExportFormat format : testing::all_export_formats) trips.push_back({source, format});
    return trips;
}

class ModelRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// Loaded and prepared as the program does, exported, and read again: the same faces at the
// file's positions, to within the rounding of the fits and their inverse.
TEST_P(ModelRoundTrip, ExportGivesTheFilesFacesAndCoordinatesBack) {
    if (testing::models_dir().empty()) GTEST_SKIP() << "no sample models";
    std::optional<testing::LoadedModel> model = testing::load_model(GetParam().source);
    // The folder may hold files that this program does not open, and those are passed over, not
    // counted as failures.
    if (!model) GTEST_SKIP() << GetParam().source.filename() << " is not an object this program opens";
    testing::TempFolder folder;
    std::string path = folder.file(("out" + testing::extension_of(GetParam().format)).c_str());
    ExportOutcome outcome = export_object(model->mesh, path);
    ASSERT_TRUE(outcome.written) << outcome.reason;
    std::optional<ReadSurface> back = testing::read_surface(GetParam().format, testing::read_file(path));
    ASSERT_TRUE(back);
    // The comparison is with the surface of the source file, not with the fitted mesh, so an error
    // made while loading or preparing shows up as well.
    testing::expect_same_faces(model->file, *back, GetParam().format);
}

INSTANTIATE_TEST_SUITE_P(Models, ModelRoundTrip, ::testing::ValuesIn(round_trips()), [](const auto& info) {
    // The name of the parent folder goes in front to keep equal file names from two folders apart.
    std::string name = info.param.source.parent_path().filename().string() + "_" +
                       info.param.source.filename().string() + "_to_" + testing::format_label(info.param.format);
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
});

}  // namespace
}  // namespace veltrana
