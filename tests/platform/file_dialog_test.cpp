// The desktop file chooser, run against stand-in choosers placed alone on the search path.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "offscreen_sdl.h"
#include "platform/platform.h"
#include "support/test_support.h"

namespace veltrana {
namespace {

namespace fs = std::filesystem;

// Each test runs with PATH cut down to a scratch folder of its own, so the chooser that
// open_file_dialog starts is the shell script install_chooser put there, or none. The script
// leaves its arguments in a file beside it, which recorded_arguments reads back after the call.
class FileDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // The skip returns from SetUp before tools is set, and TearDown takes the empty tools as
        // the sign that PATH was left alone.
        if (!veltrana::testing::open_offscreen_window(platform, 32, 32, error))
            GTEST_SKIP() << "no off-screen SDL video: " << error;
        tools = veltrana::testing::scratch_dir("dialog");
        existing = (tools / "teapot.3ds").string();
        std::ofstream(existing) << "3ds";
        const char* path = std::getenv("PATH");
        // Copied into a string before setenv below, which may change the storage that getenv
        // points into. An unset PATH comes back as an empty one.
        saved_path = path != nullptr ? path : "";
        setenv("PATH", tools.c_str(), 1);
    }

    void TearDown() override {
        // Without this return a skipped test would set PATH to the still empty saved_path and
        // spoil it for the tests after it in the same process.
        if (tools.empty()) return;
        setenv("PATH", saved_path.c_str(), 1);
        fs::remove_all(tools);
    }

    // A chooser that records its arguments one per line, prints `output` and exits with `status`.
    void install_chooser(const std::string& name, const std::string& output, int status) {
        // The output and the folder's path both land between single quotes in the script, so
        // neither may hold a quote. Line breaks and percent signs come out as they stand, since
        // printf gets the text as an argument to %s.
        fs::path script = tools / name;
        // The unnamed stream closes at the end of the statement, so the script is complete before
        // it can run. Opening it truncates, so installing the same name again replaces the earlier
        // script.
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << arguments_file(name) << "'\nprintf '%s' '"
                              << output << "'\nexit " << status << "\n";
        // Without the execute bit the script could not be started from the search path.
        chmod(script.c_str(), 0755);
    }

    // Named after the chooser, so a test that installs both zenity and kdialog keeps their records
    // apart. Each run of a script overwrites its own record.
    std::string arguments_file(const std::string& name) const { return (tools / (name + ".args")).string(); }

    std::string recorded_arguments(const std::string& name) const {
        auto bytes = veltrana::testing::read_file(arguments_file(name));
        return {bytes.begin(), bytes.end()};
    }

    Platform platform;
    fs::path tools;
    std::string existing;
    std::string saved_path;
};

TEST_F(FileDialogTest, ZenityChoiceOfAnExistingFileIsReturnedAndRemembered) {
    install_chooser("zenity", existing + "\n", 0);
    // The script prints the path with a line break behind it, as choosers do; the expected result
    // has none, so it must be cut off.
    EXPECT_EQ(open_file_dialog(platform, DialogKind::object), existing);
    // The slash at the end makes this a folder to start in and not a file to select.
    const std::string start = "--filename=" + fs::current_path().string() + "/\n";
    EXPECT_EQ(recorded_arguments("zenity"),
              "--file-selection\n--title=Open\n" + start +
                  "--file-filter=All meshes | *.3ds *.3DS *.asc *.ASC *.obj *.OBJ *.ply *.PLY *.stl *.STL *.off *.OFF "
                  "*.gltf *.GLTF *.glb *.GLB *.3mf *.3MF *.dae *.DAE *.fbx *.FBX *.x *.X\n"
                  "--file-filter=3ds objects (*.3ds) | *.3ds *.3DS\n"
                  "--file-filter=asc objects (*.asc) | *.asc *.ASC\n"
                  "--file-filter=Wavefront objects (*.obj) | *.obj *.OBJ\n"
                  "--file-filter=PLY meshes (*.ply) | *.ply *.PLY\n"
                  "--file-filter=STL meshes (*.stl) | *.stl *.STL\n"
                  "--file-filter=OFF meshes (*.off) | *.off *.OFF\n"
                  "--file-filter=glTF scenes (*.gltf *.glb) | *.gltf *.GLTF *.glb *.GLB\n"
                  "--file-filter=3MF models (*.3mf) | *.3mf *.3MF\n"
                  "--file-filter=COLLADA scenes (*.dae) | *.dae *.DAE\n"
                  "--file-filter=FBX scenes (*.fbx) | *.fbx *.FBX\n"
                  "--file-filter=DirectX objects (*.x) | *.x *.X\n"
                  "--file-filter=All files (*.*) | *\n");

    EXPECT_EQ(open_file_dialog(platform, DialogKind::object), existing);
    // The second run starts at the file chosen in the first, no longer in the current folder.
    EXPECT_NE(recorded_arguments("zenity").find("--filename=" + existing + "\n"), std::string::npos);

    // Each kind remembers its own path.
    EXPECT_EQ(open_file_dialog(platform, DialogKind::raw_texture), existing);
    // The start is the current folder again, although the object kind already has a remembered
    // path by now.
    EXPECT_EQ(recorded_arguments("zenity"), "--file-selection\n--title=Open\n" + start +
                                                "--file-filter=raw file 512X512 (*.raw) | *.raw *.RAW\n"
                                                "--file-filter=All files (*.*) | *\n");
}

TEST_F(FileDialogTest, CancelMissingFilesAndDirectoriesGiveNothing) {
    struct Case {
        std::string output;
        int status;
    };
    // Exit status and path must both be good: the second case fails by its status alone, the third
    // and fourth by their path alone, and the last is empty once its line break is cut.
    const Case cases[] = {
        {"", 1},                                    // cancelled
        {existing + "\n", 1},                       // a path but no success
        {(tools / "missing.3ds").string() + "\n", 0},  // no such file
        {tools.string() + "\n", 0},                 // a directory
        {"\n", 0},
    };
    for (const Case& c : cases) {
        install_chooser("zenity", c.output, c.status);
        EXPECT_EQ(open_file_dialog(platform, DialogKind::object), std::nullopt) << c.output;
    }
}

TEST_F(FileDialogTest, KdialogStandsInWhenZenityIsAbsent) {
    install_chooser("kdialog", existing + "\n", 0);
    EXPECT_EQ(open_file_dialog(platform, DialogKind::raw_texture), existing);
    // In this form the patterns stand before the bar and the description after it, the reverse of
    // the zenity filters. The record cannot tell a line break inside an argument from one between
    // two arguments.
    EXPECT_EQ(recorded_arguments("kdialog"), "--title\nOpen\n--getopenfilename\n" + fs::current_path().string() +
                                                 "/\n*.raw *.RAW|raw file 512X512 (*.raw)\n*|All files (*.*)\n");
}

// The export chooser saves: a name that does not exist yet is a choice too.
TEST_F(FileDialogTest, ExportChooserAsksForANameToSaveUnder) {
    // Never created, so the object kind would turn it down as a missing file.
    const std::string fresh = (tools / "cleaned.obj").string();
    install_chooser("zenity", fresh + "\n", 0);
    EXPECT_EQ(open_file_dialog(platform, DialogKind::export_object), fresh);
    const std::string arguments = recorded_arguments("zenity");
    // Compares just the options ahead of the start folder.
    EXPECT_EQ(arguments.substr(0, arguments.find("--filename")),
              "--file-selection\n--title=Export as...\n--save\n--confirm-overwrite\n");
    EXPECT_NE(arguments.find("--file-filter=Binary glTF (*.glb) | *.glb *.GLB\n"), std::string::npos) << arguments;
    install_chooser("zenity", tools.string() + "\n", 1);
    EXPECT_EQ(open_file_dialog(platform, DialogKind::export_object), std::nullopt);

    // With zenity gone from the search path the fallback to kdialog takes over.
    fs::remove(tools / "zenity");
    install_chooser("kdialog", fresh + "\n", 0);
    EXPECT_EQ(open_file_dialog(platform, DialogKind::export_object), fresh);
    // Searching backwards from position 0 can match only there, so this tests for a prefix.
    EXPECT_EQ(recorded_arguments("kdialog").rfind("--title\nExport as...\n--getsavefilename\n", 0), 0u);
}

TEST_F(FileDialogTest, WithoutAnyChooserTheUserIsToldAndTheDialogCancels) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(open_file_dialog(platform, DialogKind::object), std::nullopt);
    // The off-screen driver shows no boxes, so the text reaches standard error.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "message: No file chooser found (install zenity).\n");
}

}  // namespace
}  // namespace veltrana
