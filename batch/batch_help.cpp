/*
 * Puts together the --help texts of both commands. Fixed text holds the usage, while the operation
 * and format lists are read from the engine, so they follow it without an edit here. Ranges and
 * defaults are written out in the fixed text and have to be changed together with the checks in
 * batch_options.cpp and the defaults in batch_options.h.
 */
#include "batch/batch_options.h"

namespace veltrana::batch {

namespace {

// With --views 3 the stated rule gives the counters 0, 85 and 170. The text ends inside the option
// list, which shared_help carries on.
constexpr const char* render_help =
    "Usage: veltrana render FILES... --out DIR [--mode N] [--size WxH] [--views K]\n"
    "                       [--threads N] [--report FILE]\n"
    "\n"
    "Draws every FILE from K turns about the vertical axis, evenly spaced (view k at the\n"
    "turn counter 256 x k / K, in 256ths of a turn, rounded down), into DIR/NAME_turnKK.png:\n"
    "NAME is the file name without its extension, followed by -2, -3, ... where an earlier\n"
    "FILE has the same name; KK is k in at least two digits.\n"
    "\n"
    "  --out DIR       folder of the pictures, made when missing\n"
    "  --mode N        shading mode 0 to 21 (default 18), or 100 for the frame with\n"
    "                  shadows ray-cast from the three lights\n"
    "  --size WxH      picture size in pixels, each 16 to 16384 (default 256x256)\n"
    "  --views K       turns per file, 1 to 256 (default 8)\n";

// Ends without a line break, since format_list continues the last line.
constexpr const char* clean_help =
    "Usage: veltrana clean FILES... --ops LIST --out DIR [--format F]\n"
    "                      [--threads N] [--report FILE]\n"
    "\n"
    "Applies the operations of LIST, in order, to every FILE and writes each result as\n"
    "DIR/NAME.F: NAME is the file name without its extension, followed by -2, -3, ... where\n"
    "an earlier FILE has the same name.\n"
    "\n"
    "  --ops LIST      operations separated by commas, each NAME or NAME=VALUE, for example\n"
    "                  \"rm-unused,rm-redundant=0.0009,rm-cracks,triangulate\"\n"
    "  --out DIR       folder of the results, made when missing\n"
    "  --format F      the format of the results:";

// Joined to the texts of both commands, so each statement has to hold for both. The thread rule is
// the one plan_threads follows, and the exit codes are the constants of batch_run.h.
constexpr const char* shared_help =
    "  --              every word after it is a file, also one that starts with -\n"
    "  --threads N     threads to use (default: every processor the process may run on);\n"
    "                  the square root of N files at once (rounded up), sharing the N\n"
    "                  threads between their pictures and operations\n"
    "  --report FILE   one JSON line per file, in the order of FILES\n"
    "  --help, -h      show this text\n"
    "\n"
    "Exit codes: 0 every file was done; 1 at least one file failed (each is named on\n"
    "standard error and in the report, and the others are done); 2 a bad command line, or\n"
    "an output folder or report that cannot be made (nothing was done).\n";

std::string operation_lines() {
    std::string text = "\nOperations:\n";
    // Descriptions begin after 24 characters, two spaces plus this width: "rm-unused" has 9
    // characters and gets 13 spaces.
    constexpr std::size_t name_column = 22;
    for (const OperationInfo& info : operation_catalogue()) {
        text.append("  ").append(info.name);
        // A name of 22 characters or more would touch its description, which then goes on the next
        // line, indented by 24.
        if (info.name.size() < name_column) text.append(name_column - info.name.size(), ' ');
        else text.append("\n").append(name_column + 2, ' ');
        text.append(info.description).append("\n");
    }
    return text;
}

std::string format_list() {
    std::string text;
    for (const char* format : export_formats()) text += std::string(" ") + format;
    return text + " (default " + export_formats().front() + ")\n";
}

}  // namespace

std::string batch_help_text(BatchCommand command) {
    // A std::string comes first, because two character pointers cannot be added.
    if (command == BatchCommand::render) return std::string(render_help) + shared_help;
    return std::string(clean_help) + format_list() + shared_help + operation_lines();
}

}  // namespace veltrana::batch
