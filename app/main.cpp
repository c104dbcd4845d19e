// Veltrana: a real-time software renderer and mesh workbench.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "app/main_loop.h"
#include "app/program_state.h"
#include "app/script_replay.h"
#include "platform/files.h"
#include "platform/termination.h"

namespace {

constexpr const char* usage_text =
    "Usage: veltrana [--screen WxH] [OBJECT]\n"
    "       veltrana --headless [--screen WxH] --script FILE [OBJECT]\n"
    "\n"
    "Shows OBJECT (a .3ds or .asc file; asked for with a file dialog when not named),\n"
    "turning, in one of 22 software shading modes, with the control panel beside it.\n"
    "\n"
    "  --screen WxH    use a screen of W x H pixels instead of the display's usable area\n"
    "  --headless      touch no display; replay the input of a script (screen 1024x768\n"
    "                  unless --screen is given)\n"
    "  --script FILE   the script to replay, '-' for standard input\n"
    "  --help          show this text\n"
    "  --version       show the version\n";

// Filled by parse_command_line alone. A non-empty error means the other fields may be half set, so
// main tests it before it reads anything else.
struct CommandLine {
    veltrana::StartOptions start;
    std::string script_path;
    bool help = false, version = false;
    std::string error;
};

// The trailing %c catches leftovers: "1920x1080" converts two items and passes, "1920x1080p"
// converts three and "1920" one, and both fail. Each side must lie between 1 and 16384. Width and
// height may already have been written when it returns false, so a caller must give them up then.
bool parse_screen(const char* text, int& width, int& height) {
    char tail = 0;
    return std::sscanf(text, "%dx%d%c", &width, &height, &tail) == 2 && width > 0 && height > 0 &&
           width <= 16384 && height <= 16384;
}

CommandLine parse_command_line(int argc, char** argv) {
    CommandLine line;
    // Stops at the first error, so the message that is shown belongs to the leftmost bad argument.
    for (int i = 1; i < argc && line.error.empty(); ++i) {
        std::string argument = argv[i];
        // The options that take a value match only when another argument follows, and ++i then
        // consumes it. That is how "--script -" reaches script_path and is not taken for an
        // object.
        bool has_value = i + 1 < argc;
        if (argument == "--help" || argument == "-h") {
            line.help = true;
        } else if (argument == "--version") {
            line.version = true;
        } else if (argument == "--headless") {
            line.start.backend = veltrana::BackendKind::headless;
        } else if (argument == "--screen" && has_value) {
            if (!parse_screen(argv[++i], line.start.screen_width, line.start.screen_height))
                line.error = "--screen takes WxH, for example 1920x1080";
        } else if (argument == "--script" && has_value) {
            line.script_path = argv[++i];
        } else if (!argument.empty() && argument[0] == '-' && argument != "-") {
            // A lone "-" does not come here; it goes on to the object branches like a plain file
            // name.
            line.error = "unknown option " + argument;
        } else if (line.start.object_path.empty()) {
            line.start.object_path = argument;
        } else {
            line.error = "only one object file can be named";
        }
    }
    // These two checks wait until the loop is done because --headless and --script may come in
    // either order. An earlier error is kept rather than overwritten.
    bool headless = line.start.backend == veltrana::BackendKind::headless;
    if (line.error.empty() && headless && line.script_path.empty()) line.error = "--headless needs --script FILE";
    if (line.error.empty() && !headless && !line.script_path.empty()) line.error = "--script goes with --headless";
    return line;
}

// A script is standard input or a regular file; a folder or a FIFO is no script.
bool read_script(const std::string& path, std::string& text) {
    if (path == "-") {
        std::stringstream content;
        // With nothing on standard input this insertion sets the stream's fail bit, but str()
        // still gives an empty string. An empty script therefore counts as read, and parse_script
        // judges it.
        content << std::cin.rdbuf();
        text = content.str();
        return true;
    }
    std::vector<uint8_t> content;
    if (veltrana::read_whole_file(path, content) != veltrana::ReadFault::none) return false;
    text.assign(content.begin(), content.end());
    return true;
}

// Hands the code back so that main can print and return in one statement. Code 2 goes with a bad
// command line or script, code 1 with a processor or start-up that falls short.
int fail(const std::string& message, int code) {
    std::cerr << "veltrana: " << message << '\n';
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    // Tested before anything else, so a processor without SSE3 gets a message instead of an
    // illegal instruction in the renderer.
    if (!__builtin_cpu_supports("sse3")) return fail("this processor lacks SSE3, which the renderer needs", 1);
    CommandLine line = parse_command_line(argc, argv);
    // Errors win over --help and --version: "--help --bogus" prints the error and returns 2.
    if (!line.error.empty()) return fail(line.error + " (see --help)", 2);
    if (line.help) return std::cout << usage_text, 0;
    if (line.version) return std::cout << "veltrana " << VELTRANA_VERSION << '\n', 0;

    veltrana::install_termination_handlers();
    veltrana::ScriptReplay replay;
    bool headless = line.start.backend == veltrana::BackendKind::headless;
    if (headless) {
        std::string text;
        if (!read_script(line.script_path, text)) return fail("cannot read the script " + line.script_path, 2);
        // The script is read and parsed before the program state exists, so a bad script ends the
        // run with nothing opened yet.
        veltrana::ScriptParse parse = veltrana::parse_script(text);
        if (!parse.error.empty()) return fail(line.script_path + ": " + parse.error, 2);
        replay.steps = std::move(parse.steps);
        replay.out = &std::cout;
        replay.err = &std::cerr;
    }

    // Held on the heap, so the size of the state does not count against the stack.
    auto state = std::make_unique<veltrana::ProgramState>();
    // Has to come before start_up, which may already open the object dialog when no object was
    // named.
    if (headless) veltrana::take_leading_dialog_answers(replay, state->platform);
    std::string error;
    switch (veltrana::start_up(*state, line.start, error)) {
        case veltrana::StartOutcome::ended: return 0;
        case veltrana::StartOutcome::failed:
            // rfind with position 0 is a prefix test. The hint is added only to errors that begin
            // with "no display" or "SDL", and not when the run is headless already.
            if (!headless && (error.rfind("no display", 0) == 0 || error.rfind("SDL", 0) == 0))
                error += "; to run without a display: veltrana --headless --script FILE [OBJECT]";
            return fail(error, 1);
        case veltrana::StartOutcome::running: break;
    }
    // The null pointer is what tells the loop to take its messages from the window.
    return veltrana::run_main_loop(*state, headless ? &replay : nullptr);
}
