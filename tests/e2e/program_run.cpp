/*
 * Launches the program under test in two ways and turns what it leaves behind into values a test
 * can compare. Blocking runs build one shell command line, send both output streams to files in a
 * scratch directory and read them back once the shell returns. Runs that go on beside the test use
 * fork and exec directly, and the caller then polls for their exit or for a file. For a window,
 * the virtual display has to be started first, because its number goes into the environment
 * entries handed to the child.
 */
#include "e2e/program_run.h"

#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/test_support.h"

namespace veltrana::testing {

namespace {

// Single quotes stop the shell from expanding anything in the word. A quote inside it closes the
// string, adds an escaped quote and opens the string again, so it's becomes 'it'\''s'.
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

// The process's environment with `entries` (NAME=VALUE) put in place of same-named ones.
std::vector<std::string> environment_with(const std::vector<std::string>& entries) {
    std::vector<std::string> all;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string existing = *entry;
        // The name keeps its equals sign, so a wanted PATH_EXTRA=x does not push out the existing
        // PATH.
        std::string name = existing.substr(0, existing.find('=') + 1);
        bool replaced = false;
        for (const std::string& wanted : entries) replaced = replaced || wanted.rfind(name, 0) == 0;
        if (!replaced) all.push_back(existing);
    }
    all.insert(all.end(), entries.begin(), entries.end());
    return all;
}

// The pointers lead into the strings of `words`, which must outlive the result and stay unchanged
// while it is in use. The closing null marks the end of the list for execve.
std::vector<char*> c_strings(std::vector<std::string>& words) {
    std::vector<char*> pointers;
    for (std::string& word : words) pointers.push_back(word.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

// Only text closed by a newline counts as a line: "a\n\nb" gives "a" and an empty line, and the
// unfinished "b" is left out.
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
    // For the last field no space follows, so find gives npos and the huge count is cut at the end
    // of the line: "faces" in "vertices=8 faces=12" starts at 17 and yields "12".
    return line.substr(at, line.find(' ', at) - at);
}

namespace {

// The redirections close the command text, so after a "cd ... &&" they belong to the program's own
// part. The exit code is -1 when a signal ended the shell.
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

// The prefix reaches the shell unquoted, so it can hold variable assignments or a cd; the
// arguments are quoted one by one and arrive unchanged.
ProgramRun run_program(const std::vector<std::string>& arguments, const std::string& environment_prefix) {
    // A hung program fails its test instead of stalling the suite.
    std::string command = environment_prefix + " timeout 300 " + quoted(VELTRANA_BINARY);
    for (const std::string& argument : arguments) command.append(" ").append(quoted(argument));
    return run_shell(command, " </dev/null");
}

ProgramRun run_bash(const std::string& command_line) {
    // The binary is quoted for the inner bash, then the whole line once more for the outer shell,
    // which therefore leaves $VELTRANA for bash to expand.
    const std::string with_binary = "VELTRANA=" + quoted(VELTRANA_BINARY) + "; " + command_line;
    return run_shell("timeout 300 bash -c " + quoted(with_binary), " </dev/null");
}

ProgramRun run_headless(const std::string& script, const std::vector<std::string>& arguments,
                        const std::filesystem::path& working_dir, const std::string& environment_prefix) {
    std::filesystem::path dir = scratch_dir("script");
    std::filesystem::path script_path = dir / "script.txt";
    // The stream is a temporary, so the script is flushed and closed before the program starts.
    std::ofstream(script_path) << script;
    std::vector<std::string> all = {"--headless", "--script", script_path.string()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    // With && a failed cd ends the run instead of starting the program in another directory.
    std::string prefix = working_dir.empty() ? "" : "cd " + quoted(working_dir.string()) + " &&";
    ProgramRun run = run_program(all, prefix + " " + environment_prefix);
    std::filesystem::remove_all(dir);
    return run;
}

Child start_program(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                    const std::filesystem::path& output) {
    // Everything is built before the fork: the child only redirects and calls exec.
    std::vector<std::string> words{VELTRANA_BINARY};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<std::string> entries = environment_with(environment);
    std::vector<char*> argv = c_strings(words), envp = c_strings(entries);
    int output_fd = output.empty() ? -1 : ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    Child child;
    child.pid = ::fork();
    if (child.pid == 0) {
        // Both streams share one open file and its offset, so neither overwrites the other. The
        // copies survive exec, while the original descriptor closes there.
        if (output_fd >= 0) ::dup2(output_fd, STDOUT_FILENO), ::dup2(output_fd, STDERR_FILENO);
        ::execve(VELTRANA_BINARY, argv.data(), envp.data());
        ::_exit(127);
    }
    if (output_fd >= 0) ::close(output_fd);
    return child;
}

// Success also reaps the child, so ask only until the first true: a later waitpid finds no such
// child and the answer would be false.
bool has_exited(Child child, int& exit_code) {
    int status = 0;
    if (::waitpid(child.pid, &status, WNOHANG) != child.pid) return false;
    exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
}

int exit_code_within(Child child, std::chrono::seconds allowed) {
    auto deadline = std::chrono::steady_clock::now() + allowed;
    for (int exit_code = -1; std::chrono::steady_clock::now() < deadline;) {
        if (has_exited(child, exit_code)) return exit_code;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(child.pid, SIGKILL);
    ::waitpid(child.pid, nullptr, 0);
    return -1;
}

bool wait_for_file(const std::filesystem::path& file, std::chrono::seconds allowed) {
    auto deadline = std::chrono::steady_clock::now() + allowed;
    std::error_code ignored;
    // A missing file sets the error code and gives a nonzero size, hence the second condition.
    while (std::filesystem::file_size(file, ignored) == 0 || ignored) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

VirtualDisplay::~VirtualDisplay() {
    // The guard matters beyond a server that never started: kill with -1 would signal every
    // process it may reach, and with 0 the test's own group.
    if (server <= 0) return;
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
}

bool start_virtual_display(VirtualDisplay& display, const std::filesystem::path& dir, std::string& error) {
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) return error = "Xvfb is not installed", false;
    int number_pipe[2];
    if (::pipe2(number_pipe, O_CLOEXEC) != 0) return error = "no pipe", false;
    std::string log = (dir / "xvfb.log").string();
    const char* argv[] = {"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "1024x768x24", nullptr};
    display.server = ::fork();
    if (display.server == 0) {
        ::dup2(number_pipe[1], 3);  // dup2 leaves the copy open across exec
        int log_fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (log_fd >= 0) ::dup2(log_fd, STDOUT_FILENO), ::dup2(log_fd, STDERR_FILENO);
        ::execvp(argv[0], const_cast<char**>(argv));
        ::_exit(127);
    }
    ::close(number_pipe[1]);
    // The server writes its display number once it accepts clients; it may be slow to start
    // on a loaded machine, and an end of the pipe without a number means it gave up.
    std::string number;
    pollfd ready{number_pipe[0], POLLIN, 0};
    for (char c = 0; number.find('\n') == std::string::npos;) {
        // The two minutes apply to each byte. When the server exits, poll wakes up and read
        // returns 0, which works because the parent has closed its own write end.
        if (::poll(&ready, 1, 120000) != 1 || ::read(number_pipe[0], &c, 1) != 1) break;
        number += c;
    }
    ::close(number_pipe[0]);
    if (number.empty() || number.back() != '\n') return error = "Xvfb did not start: " + slurp(log), false;
    number.pop_back();
    display.name = ":" + number;
    return true;
}

std::vector<std::string> display_environment(const VirtualDisplay& display, const std::filesystem::path& dir) {
    // Entries can replace a variable but not remove it, so WAYLAND_DISPLAY is set to nothing.
    return {"DISPLAY=" + display.name, "XAUTHORITY=" + (dir / "no-authority").string(), "WAYLAND_DISPLAY=",
            "SDL_VIDEODRIVER=x11"};
}

// A file that cannot be opened or decoded gives a picture of size 0 x 0 without pixels.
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
    // Three bytes in the order red, green, blue make one number: 1, 2, 3 becomes 0x010203.
    for (std::size_t i = 0; i < picture.pixels.size(); ++i)
        picture.pixels[i] = (uint32_t{rgb[3 * i]} << 16) | (uint32_t{rgb[3 * i + 1]} << 8) | rgb[3 * i + 2];
    return picture;
}

}  // namespace veltrana::testing
