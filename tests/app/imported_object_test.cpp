// An object read through the import library keeps the file's texture coordinates and its file
// through the commands that load, merge, rebuild and undo, as long as its vertices stay.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/mesh_commands.h"
#include "app/object_commands.h"
#include "app/program_state.h"
#include "app/undo.h"
#include "support/test_support.h"

namespace veltrana {
namespace {

namespace fs = std::filesystem;

// Two triangles with texture coordinates, and a vertex no face uses.
constexpr const char* textured_ply =
    "ply\nformat ascii 1.0\nelement vertex 5\nproperty float x\nproperty float y\nproperty float z\n"
    "property float s\nproperty float t\nelement face 2\nproperty list uchar int vertex_indices\nend_header\n"
    "0 0 0 0 0\n4 0 0 1 0\n4 2 0 1 1\n0 2 0 0 1\n9 9 9 0.5 0.5\n3 0 1 2\n3 0 2 3\n";

// Each test gets a scratch directory named after itself, so tests do not share files, and the
// destructor removes it with everything written there.
class ImportedObject : public ::testing::Test {
protected:
    fs::path dir = testing::scratch_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::unique_ptr<ProgramState> state = testing::make_headless_state();

    ~ImportedObject() override { fs::remove_all(dir); }

    std::string write(const std::string& name, const std::string& text) {
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before the path is handed out.
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    }
    void load(const std::string& path, LoadMode mode) {
        // The answer has to be queued before the command runs, because the headless dialog takes
        // its path from there.
        state->platform.dialog_answers.push_back(path);
        load_object_with_dialog(*state, mode);
    }
    float u_at(uint32_t vertex) const { return state->mesh.file_tex_coords[vertex].u; }
};

TEST_F(ImportedObject, KeepsTheFilesTextureCoordinatesUntilItsVerticesChange) {
    std::string ply = write("quad.ply", textured_ply);
    load(ply, LoadMode::replace);
    // A reference to the mesh inside the state, so the checks after each command see what that
    // command left.
    const Mesh& mesh = state->mesh;
    ASSERT_EQ(mesh.vertex_count, 5u);
    ASSERT_EQ(mesh.file_tex_coords.records, 5u);
    EXPECT_EQ(mesh.source_import_path, ply);
    EXPECT_EQ(u_at(1), 1.0f);

    // The fifth vertex (9 9 9) belongs to no face and goes, leaving 4. The file's coordinates are
    // stored per vertex, so they are dropped with the change; undo brings back both the vertices
    // and the coordinates.
    remove_unused_vertices_command(*state);
    ASSERT_EQ(mesh.vertex_count, 4u);
    EXPECT_FALSE(mesh.file_tex_coords);

    undo_last_object_change(*state);
    ASSERT_EQ(mesh.vertex_count, 5u);
    ASSERT_EQ(mesh.file_tex_coords.records, 5u);
    EXPECT_EQ(u_at(1), 1.0f);
}

// The vertices already loaded stay in front and the new ones follow: 3 from the STL and 5 from the
// PLY make 8. The coordinates must cover all 8, so the STL part gets zeros, and the PLY's vertex 1
// with u = 1 is now vertex 3 + 1.
TEST_F(ImportedObject, AMergeKeepsBothPartsAndZeroesWhereAPartHadNone) {
    load(write("plain.stl", "solid a\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n"
                            "endloop\nendfacet\nendsolid a\n"),
         LoadMode::replace);
    ASSERT_EQ(state->mesh.vertex_count, 3u);
    EXPECT_FALSE(state->mesh.file_tex_coords);
    load(write("quad.ply", textured_ply), LoadMode::merge);
    const Mesh& mesh = state->mesh;
    ASSERT_EQ(mesh.vertex_count, 8u);
    EXPECT_EQ(mesh.merged_vertex_count, 5u);
    ASSERT_EQ(mesh.file_tex_coords.records, 8u);
    EXPECT_EQ(u_at(0), 0.0f);
    EXPECT_EQ(u_at(3 + 1), 1.0f);
}

TEST_F(ImportedObject, CurObjectRebuildsItFromTheKeptFile) {
    std::string ply = write("quad.ply", textured_ply);
    load(ply, LoadMode::replace);
    fs::remove(ply);  // the kept image is read again, not the file
    load(write("other.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n"), LoadMode::merge);
    ASSERT_EQ(state->mesh.vertex_count, 8u);
    // The choice is set first because switch_current_object acts on the panel's current choice: 1
    // is the heart, 0 the object from the file.
    set_choice(state->panel, ButtonId::current_object, 1);
    switch_current_object(*state);  // the heart
    ASSERT_NE(state->mesh.vertex_count, 8u);
    set_choice(state->panel, ButtonId::current_object, 0);
    switch_current_object(*state);
    // The 3 vertices and 1 face are the OFF triangle; the quad's 5 vertices do not come back,
    // though the mesh held all 8 before the switch.
    EXPECT_EQ(state->mesh.vertex_count, 3u);  // the merged-in file alone, as after a 3DS merge
    EXPECT_EQ(state->mesh.face_count, 1u);
}

}  // namespace
}  // namespace veltrana
