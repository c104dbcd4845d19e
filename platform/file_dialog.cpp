// The open-file dialog: a desktop file chooser run as a child process (SDL), or the
// queue of scripted answers (headless).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "platform/platform.h"
#include "platform/sdl_backend.h"
#include "platform/termination.h"

namespace veltrana {

namespace {

// Gets one file path from the user or from a script. With the headless backend the next queued
// answer is used; otherwise a chooser's command line is built from the filter tables and a start
// location, the chooser runs as a child, and its exit status and output are turned into a path.
// The two argument builders serve the same request, the second only when the first program could
// not be run. An accepted path is stored as the start location for the next dialog, and an empty
// optional covers every outcome without a usable path.
struct FileFilter {
    const char* name;
    const char* patterns;  // space-separated, both letter cases since the choosers match case-sensitively
};

// The first row repeats the patterns of the format rows below it, so a format added there needs
// its patterns here too, or "All meshes" will hide its files.
constexpr FileFilter object_filters[] = {
    {"All meshes", "*.3ds *.3DS *.asc *.ASC *.obj *.OBJ *.ply *.PLY *.stl *.STL *.off *.OFF *.gltf *.GLTF *.glb *.GLB "
                   "*.3mf *.3MF *.dae *.DAE *.fbx *.FBX *.x *.X"},
    {"3ds objects (*.3ds)", "*.3ds *.3DS"},
    {"asc objects (*.asc)", "*.asc *.ASC"},
    {"Wavefront objects (*.obj)", "*.obj *.OBJ"},
    {"PLY meshes (*.ply)", "*.ply *.PLY"},
    {"STL meshes (*.stl)", "*.stl *.STL"},
    {"OFF meshes (*.off)", "*.off *.OFF"},
    {"glTF scenes (*.gltf *.glb)", "*.gltf *.GLTF *.glb *.GLB"},
    {"3MF models (*.3mf)", "*.3mf *.3MF"},
    {"COLLADA scenes (*.dae)", "*.dae *.DAE"},
    {"FBX scenes (*.fbx)", "*.fbx *.FBX"},
    {"DirectX objects (*.x)", "*.x *.X"},
    {"All files (*.*)", "*"},
};
constexpr FileFilter export_filters[] = {
    {"Wavefront OBJ (*.obj)", "*.obj *.OBJ"},    {"PLY, binary (*.ply)", "*.ply *.PLY"},
    {"STL, binary (*.stl)", "*.stl *.STL"},      {"OFF (*.off)", "*.off *.OFF"},
    {"Binary glTF (*.glb)", "*.glb *.GLB"},      {"3ds objects (*.3ds)", "*.3ds *.3DS"},
    {"asc objects (*.asc)", "*.asc *.ASC"},
};
constexpr FileFilter texture_filters[] = {
    {"raw file 512X512 (*.raw)", "*.raw *.RAW"},
    {"All files (*.*)", "*"},
};
constexpr const char* open_title = "Open";
constexpr const char* export_title = "Export as...";
// posix_spawnp may report success although the program could not be executed; the child then exits
// with 127, so that status also counts as not started.
constexpr int exit_status_not_run = 127;

std::span<const FileFilter> filters_of(DialogKind kind) {
    switch (kind) {
        case DialogKind::object: return object_filters;
        case DialogKind::export_object: return export_filters;
        case DialogKind::raw_texture: break;
    }
    return texture_filters;
}

bool saves(DialogKind kind) { return kind == DialogKind::export_object; }
const char* title_of(DialogKind kind) { return saves(kind) ? export_title : open_title; }

// An empty answer is consumed and stands for a cancelled dialog: with "" and "a.obj" queued, the
// first call returns nothing and the second "a.obj". An exhausted queue also returns nothing.
std::optional<std::string> take_queued_answer(Platform& platform) {
    if (platform.dialog_answers.empty()) return std::nullopt;
    std::string answer = std::move(platform.dialog_answers.front());
    platform.dialog_answers.pop_front();
    if (answer.empty()) return std::nullopt;
    return answer;
}

// The last chosen file, or the current directory before the first choice.
std::string start_location(const std::string* last_path) {
    if (last_path != nullptr && !last_path->empty()) return *last_path;
    std::error_code failure;
    std::filesystem::path directory = std::filesystem::current_path(failure);
    // The trailing slash makes the chooser open inside the directory instead of taking its last
    // part as a file name.
    return failure ? std::string{} : directory.string() + "/";
}

std::vector<std::string> zenity_arguments(DialogKind kind, const std::string& start) {
    std::vector<std::string> arguments{"zenity", "--file-selection", std::string("--title=") + title_of(kind)};
    if (saves(kind)) arguments.insert(arguments.end(), {"--save", "--confirm-overwrite"});
    if (!start.empty()) arguments.push_back("--filename=" + start);
    for (const FileFilter& filter : filters_of(kind))
        arguments.push_back(std::string("--file-filter=") + filter.name + " | " + filter.patterns);
    return arguments;
}

// All filters share one argument, patterns first and one per line: "*.raw *.RAW|raw file 512X512
// (*.raw)", a newline, then "*|All files (*.*)". The start is positional, so "." holds its place
// when it is empty.
std::vector<std::string> kdialog_arguments(DialogKind kind, const std::string& start) {
    std::string filters;
    for (const FileFilter& filter : filters_of(kind)) {
        if (!filters.empty()) filters += '\n';
        filters += std::string(filter.patterns) + "|" + filter.name;
    }
    return {"kdialog", "--title", title_of(kind), saves(kind) ? "--getsavefilename" : "--getopenfilename",
            start.empty() ? "." : start, filters};
}

std::string read_until_end(int descriptor) {
    std::string output;
    char buffer[4096];
    for (;;) {
        ssize_t count = read(descriptor, buffer, sizeof buffer);
        if (count > 0) {
            output.append(buffer, static_cast<size_t>(count));
        } else if (count == 0 || errno != EINTR) {
            // errno is looked at only after a failed read; an error other than an interruption
            // returns what has arrived so far.
            return output;
        }
    }
}

int wait_for_exit(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return -1;
    // A chooser killed by a signal gives -1, which counts as run but without a choice, so no
    // second chooser opens.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct ChooserRun {
    int exit_status = -1;
    std::string output;
};

// Starts a program found on the search path, without a shell, and collects its standard output.
// False when the program could not be started.
bool run_chooser(const std::vector<std::string>& arguments, ChooserRun& run) {
    int pipe_ends[2];
    if (pipe2(pipe_ends, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    // The pointers lead into `arguments`, which must stay unchanged until the spawn returns.
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    int spawn_error = 0;
    {
        // Ctrl+C between the start and the record would end the program and leave the chooser.
        TerminationDeferral deferral;
        spawn_error = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
        if (spawn_error == 0) set_running_chooser(child);
    }
    posix_spawn_file_actions_destroy(&actions);
    // While the parent holds its own writing end, the read below would never see the end of the
    // output.
    close(pipe_ends[1]);
    if (spawn_error != 0) {
        close(pipe_ends[0]);
        return false;
    }
    // Reading comes before waiting, since a child blocked on a full pipe would never exit.
    run.output = read_until_end(pipe_ends[0]);
    close(pipe_ends[0]);
    run.exit_status = wait_for_exit(child);
    set_running_chooser(0);
    return run.exit_status != exit_status_not_run;
}

// The path the chooser printed, when it exited with a choice: an existing file to open, or
// any name to save under.
std::optional<std::string> chosen_file(const ChooserRun& run, DialogKind kind) {
    if (run.exit_status != 0) return std::nullopt;
    std::string path = run.output;
    // Only the one newline the chooser adds is cut.
    if (!path.empty() && path.back() == '\n') path.pop_back();
    std::error_code failure;
    if (path.empty() || (!saves(kind) && !std::filesystem::is_regular_file(path, failure))) return std::nullopt;
    return path;
}

std::optional<std::string> run_desktop_chooser(Platform& platform, DialogKind kind) {
    std::string* last_path = platform.sdl ? &last_dialog_path(*platform.sdl, kind) : nullptr;
    const std::string start = start_location(last_path);
    ChooserRun run;
    // Cancelling the first chooser still counts as run, so the second is not shown after it.
    if (!run_chooser(zenity_arguments(kind, start), run) && !run_chooser(kdialog_arguments(kind, start), run)) {
        show_message_box(platform, "No file chooser found (install zenity).", BoxIcon::error);
        return std::nullopt;
    }
    std::optional<std::string> path = chosen_file(run, kind);
    if (path && last_path != nullptr) *last_path = *path;
    return path;
}

}  // namespace

std::optional<std::string> open_file_dialog(Platform& platform, DialogKind kind) {
    if (platform.backend == BackendKind::headless) return take_queued_answer(platform);
    std::optional<std::string> chosen = run_desktop_chooser(platform, kind);
    drop_input_events();
    return chosen;
}

}  // namespace veltrana
