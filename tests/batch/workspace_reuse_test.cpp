// A worker keeps its workspace from file to file; what it writes for a file must not depend on
// the files it drew before, nor on one it could not read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "batch/batch_commands.h"
#include "support/test_support.h"

namespace veltrana::batch {
namespace {

namespace fs = std::filesystem;

// The parameter is the render mode, handed to BatchOptions unchanged. Each mode works in a folder
// of its own, so the modes can run side by side.
class WorkspaceReuse : public ::testing::TestWithParam<uint32_t> {
protected:
    fs::path dir = testing::scratch_dir("workspace-reuse-" + std::to_string(GetParam()));
    ~WorkspaceReuse() override { fs::remove_all(dir); }

    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        // The stream is a temporary, closed at the end of the statement, so the bytes are written
        // out before the path is handed to the caller.
        std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                           static_cast<std::streamsize>(bytes.size()));
        return (dir / name).string();
    }

    // Every picture of the file, read back from the folder `out`.
    std::vector<std::vector<uint8_t>> render(Workspace& workspace, const std::string& file, const std::string& stem,
                                             const std::string& out) const {
        BatchOptions options;
        options.mode = GetParam();
        options.views = 3;
        options.width = 96;
        options.height = 64;
        options.out_dir = (dir / out).string();
        fs::create_directories(options.out_dir);
        // A new record for each call, so of these two objects only the workspace carries over
        // between renders.
        SweptFolders swept;
        const FileOutcome outcome = render_file(workspace, options, file, stem, swept);
        std::vector<std::vector<uint8_t>> pictures;
        // A failed file gives an empty list, so a file that cannot be read is expected to fail on
        // both workspaces.
        if (outcome.failed) return pictures;
        for (int view = 0; view < options.views; ++view)
            pictures.push_back(testing::read_file(fs::path(options.out_dir) / picture_name(stem, view, options.views)));
        return pictures;
    }
};

TEST_P(WorkspaceReuse, EachFileIsDrawnAsOnAFreshWorkspace) {
    testing::TestObject box;
    box.xyz = {0, 0, 0, 2, 0, 0, 0, 1, 0, 2, 1, 0, 0, 0, 1, 2, 0, 1, 0, 1, 1, 2, 1, 1};
    box.abc = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1, 2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
    const std::vector<uint8_t> box_image = testing::make_3ds_image({box});
    const std::string knot = (testing::samples_dir() / "torus_knot.3ds").string();
    // The knot and the box come back after a file cut in half and an empty one, so leftovers from
    // the failed reads would show in their pictures.
    const std::vector<std::string> files = {
        knot, write("box.3ds", box_image),
        write("damaged.3ds", std::vector<uint8_t>(box_image.begin(), box_image.begin() + box_image.size() / 2)),
        knot, write("missing-next.3ds", {}), write("box-again.3ds", box_image)};
    WorkspaceHandle kept = make_workspace(2);
    ASSERT_TRUE(kept);
    for (std::size_t i = 0; i < files.size(); ++i) {
        // The index keeps the stems apart, as the knot is drawn both as file0 and as file3.
        const std::string stem = "file" + std::to_string(i);
        WorkspaceHandle fresh = make_workspace(2);
        ASSERT_TRUE(fresh);
        // The fresh workspace has seen no other file, so its pictures are the standard the kept
        // one is held to.
        const std::vector<std::vector<uint8_t>> expected = render(*fresh, files[i], stem, "fresh");
        EXPECT_EQ(render(*kept, files[i], stem, "kept"), expected) << files[i];
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, WorkspaceReuse, ::testing::Values(0u, 2u, 18u, 21u),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             return "mode" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace veltrana::batch
