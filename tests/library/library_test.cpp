// The library's calls: meshes from files and arrays, operations by name, pictures on any number
// of threads, export, and the failures each of them reports without changing the mesh.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <limits>
#include <thread>

#include "library/mesh_data.h"
#include "support/test_support.h"
#include "veltrana/veltrana.h"

namespace veltrana::testing {
namespace {

namespace api = veltrana::api;

// Two unit cubes apart: two chunks of 8 vertices and 12 faces each.
void two_cubes(std::vector<float>& xyz, std::vector<uint32_t>& abc) {
    add_box(xyz, abc, {0, 0, 0}, {1, 1, 1});
    // The gap from x = 1 to x = 3 leaves the boxes without a common corner, which is what makes
    // them two chunks.
    add_box(xyz, abc, {3, 0, 0}, {4, 1, 1});
}

// A refused mesh is recorded as a test failure but still returned, because EXPECT does not leave
// the function; the caller then works on whatever handle it got.
api::Mesh cubes_mesh() {
    std::vector<float> xyz;
    std::vector<uint32_t> abc;
    two_cubes(xyz, abc);
    api::Mesh mesh;
    api::Status status = api::make_mesh(xyz, abc, mesh);
    EXPECT_TRUE(status.ok()) << status.text();
    return mesh;
}

// Reads the file anew at every call, so two handles from here can be put through different calls
// and then compared.
api::Mesh sample_mesh() {
    api::Mesh mesh;
    api::Status status = api::load((samples_dir() / "torus_knot.3ds").string(), mesh);
    EXPECT_TRUE(status.ok()) << status.text();
    return mesh;
}

// Copies the floats out, so that the result can still be compared after an operation has changed
// the mesh.
std::vector<float> positions_of(const api::Mesh& mesh) {
    std::span<const float> p = api::positions(mesh);
    return {p.begin(), p.end()};
}

// Gives each test a folder of its own: the process number and the test's name are both in the
// path, so tests running side by side do not meet. SetUp creates it, and the destructor removes it
// with everything written there.
class LibraryFiles : public ::testing::Test {
protected:
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("veltrana-library-" + std::to_string(::getpid()) + "-" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    void SetUp() override { std::filesystem::create_directories(dir); }
    ~LibraryFiles() override { std::filesystem::remove_all(dir); }
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        // The stream is a temporary that closes at the end of this statement, so the bytes are in
        // the file before its path is handed to a load.
        std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                           static_cast<std::streamsize>(bytes.size()));
        return (dir / name).string();
    }
};

TEST_F(LibraryFiles, LoadNamesTheFileAndWhyItFailed) {
    // The bytes are those of the torus knot sample. Cut to half their length they still begin as
    // an object file does, which leads to "damaged at byte" rather than "not an object file".
    std::vector<uint8_t> cube = read_file(samples_dir() / "torus_knot.3ds");
    cube.resize(cube.size() / 2);
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {(dir / "absent.3ds").string(), "missing"},
        {dir.string(), "a folder"},
        {write("empty.3ds", {}), "empty"},
        {write("text.3ds", {'h', 'i', '\n'}), "not an object file"},
        {write("half.3ds", cube), "damaged at byte"},
    };
    for (const auto& c : cases) {
        // Starting from the 16 vertices of the two cubes gives the last check something to lose: a
        // load that cleared the mesh before failing would show up as another count.
        api::Mesh mesh = cubes_mesh();
        api::Status status = api::load(c.path, mesh);
        EXPECT_EQ(status.file, c.path);
        EXPECT_NE(status.reason.find(c.reason), std::string::npos) << status.text();
        EXPECT_EQ(api::counts(mesh).vertices, 16u) << "a failed load keeps the mesh it had";
    }
}

TEST(LibraryArrays, MakeMeshRefusesArraysThatAreNoMesh) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each row breaks one rule. Four floats are not a multiple of three, and three vertices allow
    // the indices 0 to 2, so 3 is the first one refused.
    const struct {
        const char* name;
        std::vector<float> xyz;
        std::vector<uint32_t> abc;
    } cases[] = {
        {"positions not in threes", {0, 0, 0, 1}, {0, 0, 0}},
        {"no face", {0, 0, 0}, {}},
        {"index past the last vertex", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 3}},
        {"not finite", {0, 0, 0, 1, nan, 0, 0, 1, 0}, {0, 1, 2}},
    };
    for (const auto& c : cases) {
        api::Mesh mesh;
        api::Status status = api::make_mesh(c.xyz, c.abc, mesh);
        EXPECT_FALSE(status.ok()) << c.name;
        EXPECT_FALSE(mesh.data) << c.name;
    }
}

TEST(LibraryArrays, AMeshFromArraysIsPreparedAsALoadedOne) {
    api::Mesh mesh = cubes_mesh();
    api::MeshCounts counts = api::counts(mesh);
    EXPECT_EQ(counts.vertices, 16u);
    EXPECT_EQ(counts.faces, 24u);
    // A cube has 12 outer edges and one diagonal on each of its 6 sides, 18 in all, so two cubes
    // have 36.
    EXPECT_EQ(counts.edges, 36u);
    // The arrays went in with x running from 0 to 4, so this holds only if make_mesh has rescaled
    // the positions.
    for (float value : api::positions(mesh)) EXPECT_LE(std::abs(value), 1.0f) << "fitted into the unit cube";
    // Three corner indices for each of the 24 faces.
    EXPECT_EQ(api::faces(mesh).size(), 72u);
}

struct BadOperation {
    const char* operation;
    const char* reason;
};

// GoogleTest finds this by its name and parameter type and prints the operation in a failure
// message, where it would otherwise show the bytes of the two pointers.
void PrintTo(const BadOperation& c, std::ostream* os) { *os << c.operation; }

class LibraryBadOperation : public ::testing::TestWithParam<BadOperation> {};

// Only a part of the reason is looked for, so the wording around it may change. Positions are
// compared by value and faces by their count.
TEST_P(LibraryBadOperation, FailsAndLeavesTheMeshAsItWas) {
    api::Mesh mesh = cubes_mesh();
    const std::vector<float> before = positions_of(mesh);
    api::OperationReport report;
    api::Status status = api::run_operation(mesh, GetParam().operation, report);
    EXPECT_NE(status.reason.find(GetParam().reason), std::string::npos) << status.text();
    EXPECT_EQ(positions_of(mesh), before);
    EXPECT_EQ(api::counts(mesh).faces, 24u);
}

// The mesh has chunks 1 and 2, so 0 and 3 test the numbers just outside the range. An index
// counted from zero would wrongly accept 0.
INSTANTIATE_TEST_SUITE_P(
    Names, LibraryBadOperation,
    ::testing::Values(BadOperation{"rm-everything", "unknown operation"}, BadOperation{"rm-unused=1", "takes no value"},
                      BadOperation{"del-chunk", "needs a value"}, BadOperation{"rm-redundant=lots", "not a number"},
                      BadOperation{"rm-redundant=-1", "must not be negative"},
                      BadOperation{"displace=5", "FACTOR is 1 to 4"}, BadOperation{"del-chunk=1.5", "whole number"},
                      BadOperation{"del-chunk=3", "there is no chunk 3 (chunks are numbered 1 to 2)"},
                      BadOperation{"del-chunk=0", "there is no chunk 0"},
                      BadOperation{"invert-chunks=7", "there is no chunk 7"}),
    [](const ::testing::TestParamInfo<BadOperation>& info) {
        // GoogleTest takes only letters, digits and underscores in a test name, and each name must
        // be unique: "del-chunk=1.5" becomes "del_chunk_1_5". A new case must still differ from
        // the others after this replacement.
        std::string name = info.param.operation;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

TEST(LibraryOperations, ChunksAreDeletedAndInvertedByNumber) {
    api::Mesh mesh = cubes_mesh();
    std::vector<api::OperationReport> reports;
    // The first item names one chunk and the second gives no value, so both forms of the operation
    // are run. Inverting removes nothing, hence 24 faces afterwards.
    ASSERT_TRUE(api::run_operations(mesh, "invert-chunks=2,invert-chunks", reports).ok());
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_TRUE(reports[0].changed);
    EXPECT_EQ(reports[0].after.faces, 24u);
    ASSERT_TRUE(api::run_operations(mesh, "del-chunk=1", reports).ok());
    // A second call appends to the vector it is given: two reports from the first list and one
    // from this make three, and the new one is at index 2.
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[2].name, "del-chunk");
    EXPECT_EQ(reports[2].parameter, "1");
    EXPECT_EQ(reports[2].before.chunks, 2u);
    // One cube of the two remains, with 8 of the 16 vertices and 12 of the 24 faces.
    EXPECT_EQ(reports[2].after.vertices, 8u);
    EXPECT_EQ(reports[2].after.faces, 12u);
    EXPECT_NE(reports[2].summary.find("12"), std::string::npos) << reports[2].summary;
}

TEST(LibraryOperations, AListStopsAtTheFirstFailureWithTheReportsBeforeIt) {
    api::Mesh mesh = cubes_mesh();
    std::vector<api::OperationReport> reports;
    // The empty item between the two commas is passed over without a report or a failure. The
    // unknown name then ends the list, so "rm-cracks" does not run and only the two operations
    // before it have reports.
    api::Status status = api::run_operations(mesh, "rm-unused,,rm-redundant=0.9,bogus,rm-cracks", reports);
    EXPECT_NE(status.reason.find("unknown operation \"bogus\""), std::string::npos) << status.text();
    ASSERT_EQ(reports.size(), 2u);
    // Each vertex of the cubes is used by a face, so "rm-unused" succeeds without changing
    // anything and still gets its report.
    EXPECT_FALSE(reports[0].changed);
    EXPECT_TRUE(reports[1].changed);
    EXPECT_LT(reports[1].after.vertices, 16u) << "each cube's corners merged";
    EXPECT_GE(reports[1].seconds, 0.0);
}

TEST(LibraryOperations, EveryListedOperationRunsOnTheSample) {
    for (const api::OperationHelp& help : api::operation_names()) {
        // A fresh mesh for each operation keeps the result of one from becoming the input of the
        // next.
        api::Mesh mesh = sample_mesh();
        // Help names show their parameters: brackets mark an optional one, which is cut off here,
        // and a plain "=" a required one, which gets the value 1 below. So "a[=V]" runs as "a" and
        // "a=V" as "a=1". An operation added to the list must therefore accept 1 if its value is
        // required.
        const std::string name = help.name.substr(0, help.name.find('['));
        const std::string operation = name.find('=') != std::string::npos ? name.substr(0, name.find('=') + 1) + "1" : name;
        api::OperationReport report;
        api::Status status = api::run_operation(mesh, operation, report);
        EXPECT_TRUE(status.ok()) << operation << ": " << status.text();
        EXPECT_FALSE(help.description.empty());
    }
}

// Owns copies of both arrays, since the spans the library returns only view the mesh. Equality
// compares the lengths and then each element by value, with no tolerance.
struct MeshRecord {
    std::vector<float> positions;
    std::vector<uint32_t> faces;
    bool operator==(const MeshRecord&) const = default;
};

MeshRecord record_of(const api::Mesh& mesh) {
    std::span<const float> p = api::positions(mesh);
    std::span<const uint32_t> f = api::faces(mesh);
    return {{p.begin(), p.end()}, {f.begin(), f.end()}};
}

class LibraryShortOfMemory : public ::testing::TestWithParam<const char*> {};

// Under every address-space limit an operation either finishes, or fails with "Memory fail."
// and leaves the mesh exactly as it was; ctest runs each case in a process of its own.
TEST_P(LibraryShortOfMemory, AnOperationFinishesOrLeavesTheMeshAsItWas) {
    if (!address_space_can_be_limited) GTEST_SKIP() << "the sanitizers take the address space for themselves";
    map_large_blocks_separately();
    api::Mesh reference = sample_mesh();
    api::OperationReport report;
    // Run without a limit, this gives the result that each run finishing under a limit has to
    // match.
    ASSERT_TRUE(api::run_operation(reference, GetParam(), report).ok());
    const MeshRecord whole = record_of(reference);
    int failures = 0, full_runs = 0;
    // The room grows by 1 MiB a round, from none up to 256 MiB, and the loop ends early after two
    // finished runs. Small steps make the failure fall on different allocations inside the
    // operation.
    for (std::size_t room = 0; room <= (std::size_t{256} << 20) && full_runs < 2; room += std::size_t{1} << 20) {
        // Loaded and copied before the limit is set, so that only the operation itself can run
        // short of memory.
        api::Mesh mesh = sample_mesh();
        const MeshRecord before = record_of(mesh);
        api::Status status;
        ASSERT_TRUE(run_with_address_space_room(room, [&] { status = api::run_operation(mesh, GetParam(), report); }));
        if (status.ok()) {
            // Finishing with no room means that memory the process already held was enough, so the
            // limits would test nothing.
            if (room == 0) GTEST_SKIP() << "no room at all was enough: earlier tests' heaps serve it; run it alone";
            EXPECT_TRUE(record_of(mesh) == whole) << room << " bytes";
            ++full_runs;
            continue;
        }
        // Searching backwards from position 0 can match only at the start, so this asks for the
        // operation, exactly as it was given, as the prefix of the reason.
        EXPECT_EQ(status.reason.rfind(std::string(GetParam()) + ": ", 0), 0u) << room << " bytes: " << status.text();
        EXPECT_NE(status.reason.find("Memory fail."), std::string::npos) << room << " bytes: " << status.text();
        ASSERT_TRUE(record_of(mesh) == before) << room << " bytes: a half-done operation";
        ++failures;
    }
    // Both sides of the limit must have been seen. Without these two checks the test would also
    // pass if each round failed, or if none did.
    EXPECT_GT(failures, 0) << "no limit was tight enough to fail";
    EXPECT_EQ(full_runs, 2) << "no limit was wide enough to finish";
}

INSTANTIATE_TEST_SUITE_P(Operations, LibraryShortOfMemory,
                         ::testing::Values("triangulate", "rm-redundant=0.01", "rm-inside-faces", "smooth-inside-edges"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // The same replacement as for the bad operations: "rm-redundant=0.01"
                             // becomes "rm_redundant_0_01".
                             std::string name = info.param;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

TEST(LibraryOperations, PinnedArraysOutliveTheChangeAndTheMesh) {
    api::Mesh mesh = cubes_mesh();
    // The pin has to be held for as long as the two spans below are read. It keeps the old arrays
    // alive while the operation changes the mesh and after the handle lets go of it.
    std::shared_ptr<const void> pin = api::pin_arrays(mesh);
    std::span<const float> shown = api::positions(mesh);
    std::span<const uint32_t> shown_faces = api::faces(mesh);
    const MeshRecord before = record_of(mesh);
    std::vector<api::OperationReport> reports;
    ASSERT_TRUE(api::run_operations(mesh, "del-chunk=1", reports).ok());
    EXPECT_EQ(api::counts(mesh).vertices, 8u);
    mesh.data.reset();
    // Reads through the old spans, which must still show both cubes although the mesh went down to
    // one and was then released.
    EXPECT_TRUE((MeshRecord{{shown.begin(), shown.end()}, {shown_faces.begin(), shown_faces.end()}}) == before);
}

TEST(LibraryOperations, AnEmptyHandleIsRefusedEverywhere) {
    // A handle made without a load or make_mesh. Calls that return a status must refuse it, while
    // those that return data answer with zero counts or an empty span.
    api::Mesh empty;
    api::OperationReport report;
    std::vector<uint32_t> pixels(256 * 256);
    EXPECT_FALSE(api::run_operation(empty, "rm-unused", report).ok());
    EXPECT_FALSE(api::render(empty, {}, pixels).ok());
    EXPECT_FALSE(api::export_mesh(empty, "x.asc").ok());
    EXPECT_EQ(api::counts(empty).vertices, 0u);
    EXPECT_TRUE(api::positions(empty).empty());
}

struct RenderCase {
    int mode;
    int width, height;
};

// Makes a failure message read "mode 18 251x97" in place of the raw bytes of the struct.
void PrintTo(const RenderCase& c, std::ostream* os) { *os << "mode " << c.mode << " " << c.width << "x" << c.height; }

class LibraryRender : public ::testing::TestWithParam<RenderCase> {};

// The bands and strips decide the picture, never the number of threads drawing them.
TEST_P(LibraryRender, PictureIsTheSameOnAnyNumberOfThreads) {
    api::Mesh mesh = sample_mesh();
    api::RenderOptions options;
    options.mode = GetParam().mode;
    options.width = GetParam().width;
    options.height = GetParam().height;
    options.turn[0] = 40;
    options.turn[1] = 200;
    options.turn[2] = 7;
    const std::size_t pixels = static_cast<std::size_t>(options.width) * options.height;
    std::vector<uint32_t> first(pixels);
    // The picture drawn by one thread is the reference, and the other thread counts must give the
    // same pixels with no tolerance.
    options.threads = 1;
    ASSERT_TRUE(api::render(mesh, options, first).ok());
    for (int threads : {2, 3, 0}) {
        options.threads = threads;
        std::vector<uint32_t> again(pixels);
        ASSERT_TRUE(api::render(mesh, options, again).ok());
        EXPECT_TRUE(again == first) << threads << " threads";
    }
    std::vector<uint8_t> rgb(3 * pixels);
    ASSERT_TRUE(api::render_rgb(mesh, options, rgb).ok());
    // Checks one pixel in 97. As 97 has no common factor with the widths 256 and 251, the samples
    // move across the columns instead of staying in a few.
    for (std::size_t i = 0; i < pixels; i += 97) {
        // Red is compared without a mask, so the bits above it must be zero too: a pixel
        // 0x00102030 has to give the bytes 0x10, 0x20 and 0x30.
        ASSERT_EQ(rgb[3 * i], first[i] >> 16);
        ASSERT_EQ(rgb[3 * i + 1], (first[i] >> 8) & 0xFF);
        ASSERT_EQ(rgb[3 * i + 2], first[i] & 0xFF);
    }
}

std::vector<RenderCase> render_cases() {
    std::vector<RenderCase> cases;
    for (int mode = 0; mode < api::mode_count; ++mode) cases.push_back({mode, 256, 256});
    cases.push_back({api::ray_cast_shadow_mode, 256, 256});
    // Some modes again at a size that is neither square nor a multiple of a power of two, so bands
    // and strips cannot all come out even.
    for (int mode : {0, 13, 18, 20, 21}) cases.push_back({mode, 251, 97});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Modes, LibraryRender, ::testing::ValuesIn(render_cases()),
                         [](const ::testing::TestParamInfo<RenderCase>& info) {
                             // The size is part of the name because a mode can occur twice: mode
                             // 18 gives "mode18_256x256" and "mode18_251x97", and equal names
                             // would be refused.
                             return "mode" + std::to_string(info.param.mode) + "_" + std::to_string(info.param.width) +
                                    "x" + std::to_string(info.param.height);
                         });

// A mesh takes the start-up maps a picture reads at its first picture in that mode: after a first
// picture that took the light map alone, every mode draws what it draws with all maps from the
// start, and so does a mesh of the next file, whose state keeps the maps it took.
TEST(LibraryRender, MapsTakenAtFirstUseGiveThePicturesOfAllMapsAtStart) {
    api::Mesh later = sample_mesh(), eager = sample_mesh();
    api::take_maps(*eager.data->state, all_maps);
    api::RenderOptions options;
    options.turn[1] = 48;
    const std::size_t pixels = static_cast<std::size_t>(options.width) * options.height;
    // Mode 2 comes first because the order decides which maps are there already. The loop below
    // adds each mode in turn, so mode 2 is also drawn again once the others have taken their maps.
    std::vector<int> modes = {2, api::ray_cast_shadow_mode};
    for (int mode = 0; mode < api::mode_count; ++mode) modes.push_back(mode);
    for (int pass = 0; pass < 2; ++pass) {
        for (int mode : modes) {
            options.mode = mode;
            std::vector<uint32_t> taken(pixels), built(pixels);
            ASSERT_TRUE(api::render(later, options, taken).ok());
            ASSERT_TRUE(api::render(eager, options, built).ok());
            EXPECT_TRUE(taken == built) << "mode " << mode << ", file " << pass + 1;
        }
        // Loads into the same handle, so the second pass tests the maps kept from the first. The
        // eager mesh needs no reload, as both handles then hold the same file.
        ASSERT_TRUE(api::load((samples_dir() / "torus_knot.3ds").string(), later).ok());
        // Another angle for the second pass, so that its pictures are not simply those of the
        // first.
        options.turn[0] = 30;
    }
}

// A load leaves the edge table to its first reader: a picture in every mode, the counts, the
// operations that read edges and an export give after such a load what they give after a load
// whose table was built at once, and a picture of faces builds none.
TEST(LibraryRender, EdgesBuiltAtFirstReadGiveWhatALoadBuildingThemGives) {
    api::Mesh eager = sample_mesh();
    // Asking for the counts reads the edges and so builds the table here, which makes this mesh
    // the reference for the ones that have not built theirs.
    const api::MeshCounts counted = api::counts(eager);
    ASSERT_GT(counted.edges, 0u);
    api::RenderOptions options;
    options.width = options.height = 96;
    options.turn[1] = 48;
    const std::size_t pixels = static_cast<std::size_t>(options.width) * options.height;
    std::vector<int> modes = {api::ray_cast_shadow_mode};
    for (int mode = 0; mode < api::mode_count; ++mode) modes.push_back(mode);
    for (int mode : modes) {
        // A new load for each mode, since an earlier picture may already have built the table and
        // this one would then not be its first reader.
        api::Mesh lazy = sample_mesh();
        options.mode = mode;
        std::vector<uint32_t> first_read(pixels), built(pixels);
        ASSERT_TRUE(api::render(lazy, options, first_read).ok());
        ASSERT_TRUE(api::render(eager, options, built).ok());
        EXPECT_TRUE(first_read == built) << "mode " << mode;
        EXPECT_EQ(api::counts(lazy).edges, counted.edges) << "mode " << mode;
    }
    api::Mesh faces_only = sample_mesh();
    options.mode = 2;
    std::vector<uint32_t> picture(pixels);
    ASSERT_TRUE(api::render(faces_only, options, picture).ok());
    // Has to be read before any call for the counts, which would build the table and clear the
    // mark.
    EXPECT_TRUE(faces_only.data->edges_pending) << "a picture of faces built the edge table";
    for (const char* operation : {"smooth-inside-edges", "mark-collided-edges", "rm-redundant=0.0009", "clean-chunks"}) {
        api::Mesh lazy = sample_mesh(), built = sample_mesh();
        // Called only for its effect: it builds this mesh's edge table before the operation, while
        // the other mesh leaves that to the operation.
        api::counts(built);
        api::OperationReport lazy_report, built_report;
        ASSERT_TRUE(api::run_operation(lazy, operation, lazy_report).ok()) << operation;
        ASSERT_TRUE(api::run_operation(built, operation, built_report).ok()) << operation;
        EXPECT_EQ(std::memcmp(&lazy_report.after, &built_report.after, sizeof(api::MeshCounts)), 0) << operation;
        EXPECT_TRUE(positions_of(lazy) == positions_of(built)) << operation;
        const std::span<const uint32_t> lazy_faces = api::faces(lazy), built_faces = api::faces(built);
        EXPECT_TRUE(std::equal(lazy_faces.begin(), lazy_faces.end(), built_faces.begin(), built_faces.end()))
            << operation;
    }
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("veltrana-lazy-edges-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // Nothing has asked this mesh for its edges before the export, and the two files must then
    // agree byte for byte.
    api::Mesh lazy = sample_mesh();
    ASSERT_TRUE(api::export_mesh(lazy, (dir / "lazy.3ds").string()).ok());
    ASSERT_TRUE(api::export_mesh(eager, (dir / "built.3ds").string()).ok());
    EXPECT_TRUE(read_file(dir / "lazy.3ds") == read_file(dir / "built.3ds"));
    std::filesystem::remove_all(dir);
}

// One mesh shared by threads: its calls take turns, and each thread gets its own picture.
TEST(LibraryRender, OneMeshSharedByThreadsGivesEachThreadItsPicture) {
    api::Mesh mesh = sample_mesh();
    auto picture = [&](uint8_t turn) {
        api::RenderOptions options;
        options.width = options.height = 64;
        options.turn[1] = turn;
        options.threads = 2;
        std::vector<uint32_t> pixels(64 * 64);
        EXPECT_TRUE(api::render(mesh, options, pixels).ok());
        return pixels;
    };
    // Both pictures are drawn one after the other before any thread starts, so they show what each
    // turn gives without other callers.
    const std::vector<uint32_t> expected[2] = {picture(0), picture(100)};
    std::vector<uint32_t> got[2];
    std::thread threads[2];
    for (int k = 0; k < 2; ++k)
        threads[k] = std::thread([&, k] {
            // Four rounds make it likelier that the calls of the two threads overlap. Each thread
            // writes only its own element of the array, and the last picture is the one compared.
            for (int i = 0; i < 4; ++i) got[k] = picture(k == 0 ? 0 : 100);
        });
    // The main thread joins in as another caller and asks for the counts while the others may be
    // drawing.
    for (api::MeshCounts counts; counts.faces == 0;) counts = api::counts(mesh);
    // Both threads must have ended before their pictures are read below.
    for (std::thread& thread : threads) thread.join();
    EXPECT_TRUE(got[0] == expected[0]);
    EXPECT_TRUE(got[1] == expected[1]);
}

TEST(LibraryRender, RefusesOptionsAndBuffersThatDoNotFit) {
    api::Mesh mesh = cubes_mesh();
    std::vector<uint32_t> pixels(256 * 256);
    // The values follow the field order of the options: mode, width, height, turn, threads. The
    // sizes 8 and 20000 lie on either side of the range 16 to 16384, and the last row has valid
    // options but a buffer one pixel short of 65536.
    const struct {
        api::RenderOptions options;
        std::size_t buffer;
        const char* reason;
    } cases[] = {
        {{22}, pixels.size(), "mode 22"},
        {{-1}, pixels.size(), "mode -1"},
        {{18, 8, 256}, pixels.size(), "16 to 16384"},
        {{18, 256, 20000}, pixels.size(), "16 to 16384"},
        {{18, 256, 256, {0, 0, 0}, -2}, pixels.size(), "thread count"},
        {{18, 256, 256}, pixels.size() - 1, "smaller than the picture"},
    };
    for (const auto& c : cases) {
        // Passes a view of only the first pixels, so the buffer size can differ from case to case
        // without a new vector.
        api::Status status = api::render(mesh, c.options, std::span(pixels).first(c.buffer));
        EXPECT_NE(status.reason.find(c.reason), std::string::npos) << status.text();
    }
}

TEST_F(LibraryFiles, ExportWritesTheFormatOfTheNameOrSaysWhyNot) {
    api::Mesh mesh = cubes_mesh();
    // The extension is in capitals on purpose: it must pick the same format as small letters, both
    // here and in the load below.
    ASSERT_TRUE(api::export_mesh(mesh, (dir / "cubes.ASC").string()).ok());
    ASSERT_TRUE(api::export_mesh(mesh, (dir / "cubes.ply").string()).ok());
    ASSERT_TRUE(api::export_mesh(mesh, (dir / "cubes.3ds").string()).ok());
    api::Mesh back;
    ASSERT_TRUE(api::load((dir / "cubes.3ds").string(), back).ok());
    EXPECT_EQ(api::counts(back).faces, 24u);
    // Loads into the handle that already holds the 3DS copy, so the second file has to replace the
    // first: a merge would give more than 16 vertices.
    ASSERT_TRUE(api::load((dir / "cubes.ASC").string(), back).ok());
    EXPECT_EQ(api::counts(back).vertices, 16u);

    // Takes the name with a folder, so that the export fails on what is there and not on the
    // extension.
    std::filesystem::create_directory(dir / "folder.asc");
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {(dir / "cubes.xyz").string(), "xyz"},
        {(dir / "folder.asc").string(), "a folder of that name"},
        {(dir / "no" / "such" / "folder.asc").string(), "cannot be written"},
    };
    for (const auto& c : cases) {
        api::Status status = api::export_mesh(mesh, c.path);
        // A failed export names the path as it was given, just as a failed load does.
        EXPECT_EQ(status.file, c.path);
        EXPECT_NE(status.reason.find(c.reason), std::string::npos) << status.text();
    }
}

}  // namespace
}  // namespace veltrana::testing
