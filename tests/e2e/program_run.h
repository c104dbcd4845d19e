#pragma once
// Runs the real program headless on a script and collects what it printed and drew.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/side_layout.h"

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

// A fresh folder for one test's files.
std::filesystem::path scratch_dir(const std::string& name);

}  // namespace veltrana::testing
