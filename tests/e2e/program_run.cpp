#include "e2e/program_run.h"

#include <png.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/test_support.h"

namespace veltrana::testing {

namespace {

std::string quoted(const std::string& word) {
    std::string out = "'";
    for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

}  // namespace

std::vector<std::string> output_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

std::string stats_field(const std::string& line, const std::string& name) {
    std::size_t at = line.find(name + "=");
    if (at == std::string::npos) return {};
    at += name.size() + 1;
    return line.substr(at, line.find(' ', at) - at);
}

std::filesystem::path scratch_dir(const std::string& name) {
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("veltrana-e2e-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

namespace {

ProgramRun run_shell(const std::string& command, const std::string& input_redirection) {
    std::filesystem::path dir = scratch_dir("run");
    std::string full = command + " >" + quoted((dir / "out").string()) + " 2>" + quoted((dir / "err").string()) +
                       input_redirection;
    int status = std::system(full.c_str());
    ProgramRun run;
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = slurp(dir / "out");
    run.err = slurp(dir / "err");
    std::filesystem::remove_all(dir);
    return run;
}

}  // namespace

ProgramRun run_program(const std::vector<std::string>& arguments, const std::string& environment_prefix) {
    // A hung program fails its test instead of stalling the suite.
    std::string command = environment_prefix + " timeout 300 " + quoted(VELTRANA_BINARY);
    for (const std::string& argument : arguments) command.append(" ").append(quoted(argument));
    return run_shell(command, " </dev/null");
}

ProgramRun run_bash(const std::string& command_line) {
    const std::string with_binary = "VELTRANA=" + quoted(VELTRANA_BINARY) + "; " + command_line;
    return run_shell("timeout 300 bash -c " + quoted(with_binary), " </dev/null");
}

ProgramRun run_headless(const std::string& script, const std::vector<std::string>& arguments,
                        const std::filesystem::path& working_dir, const std::string& environment_prefix) {
    std::filesystem::path dir = scratch_dir("script");
    std::filesystem::path script_path = dir / "script.txt";
    std::ofstream(script_path) << script;
    std::vector<std::string> all = {"--headless", "--script", script_path.string()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::string prefix = working_dir.empty() ? "" : "cd " + quoted(working_dir.string()) + " &&";
    ProgramRun run = run_program(all, prefix + " " + environment_prefix);
    std::filesystem::remove_all(dir);
    return run;
}

Picture read_png(const std::filesystem::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Picture picture;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return picture;
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return picture;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
    for (std::size_t i = 0; i < picture.pixels.size(); ++i)
        picture.pixels[i] = (uint32_t{rgb[3 * i]} << 16) | (uint32_t{rgb[3 * i + 1]} << 8) | rgb[3 * i + 2];
    return picture;
}

}  // namespace veltrana::testing
