#pragma once
// Runs the real program headless on a script and collects what it printed and drew.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/side_layout.h"
#include "support/test_support.h"

namespace veltrana::testing {

struct ProgramRun {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// `arguments` follow the program name; the script goes to a file passed with --script.
// It runs in `working_dir` when one is named, after the shell words of `environment_prefix`.
ProgramRun run_headless(const std::string& script, const std::vector<std::string>& arguments,
                        const std::filesystem::path& working_dir = {}, const std::string& environment_prefix = "");
ProgramRun run_program(const std::vector<std::string>& arguments, const std::string& environment_prefix = "");
// Runs a bash command line that starts the program as $VELTRANA (standard input its own).
ProgramRun run_bash(const std::string& command_line);

// The program started with these arguments and extra environment entries, without waiting for
// it; its standard output and error go to `output` when one is named.
struct Child {
    pid_t pid = -1;
};
Child start_program(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                    const std::filesystem::path& output = {});
// True once the child has ended, with its exit code (-1 for a signal) in `exit_code`.
bool has_exited(Child child, int& exit_code);
// The exit code once the child ends; -1 when it has not ended within `allowed`, a bound far
// beyond what it needs on a loaded machine (the child is then killed).
int exit_code_within(Child child, std::chrono::seconds allowed);
// Waits, within `allowed`, until `file` exists and is not empty.
bool wait_for_file(const std::filesystem::path& file, std::chrono::seconds allowed);

// An X server of one test's own. It picks a free display number itself (-displayfd), so that
// servers of tests running beside it never meet on one, and it stops when the record goes.
struct VirtualDisplay {
    VirtualDisplay() = default;
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;
    ~VirtualDisplay();

    pid_t server = -1;
    std::string name;  // ":N"
};
// Starts the server in `dir` (its log goes there); false with the reason when it cannot.
bool start_virtual_display(VirtualDisplay& display, const std::filesystem::path& dir, std::string& error);
// The environment entries that send a client to this display alone, with an authority file of
// the test's own instead of the user's.
std::vector<std::string> display_environment(const VirtualDisplay& display, const std::filesystem::path& dir);

struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB
    uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};
Picture read_png(const std::filesystem::path& path);

// The lines of a program's output, without their line ends.
std::vector<std::string> output_lines(const std::string& text);
// The value of NAME=VALUE in a stats line, or "" where the line has no such field.
std::string stats_field(const std::string& line, const std::string& name);

// Where the window of a screen of this size shows its images.
inline SideLayout window_layout(int screen_width, int screen_height, bool pad_wanted = false) {
    return make_side_layout(make_screen_layout(screen_width, screen_height), pad_wanted);
}

}  // namespace veltrana::testing
