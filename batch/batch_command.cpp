/*
 * Turns a command line into a batch run. The options are parsed first, then the output folder is
 * made and the report opened; a failure up to there ends the command with a message and exit_usage
 * before an input is worked on. After that run_files calls one lambda per input from its workers,
 * and the lambda picks rendering or cleaning.
 */
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>

#include "batch/batch_commands.h"

namespace veltrana::batch {

namespace {

// unique_ptr does not call its deleter on null, so a run without --report closes nothing.
struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileClose>;

int usage_failure(BatchCommand command, const std::string& message) {
    const char* name = command == BatchCommand::render ? "render" : "clean";
    std::cerr << "veltrana " << name << ": " << message << " (see veltrana " << name << " --help)\n";
    return exit_usage;
}

}  // namespace

std::string make_out_dir(const std::string& dir) {
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    // The folder's presence decides, not the error code: an error is dropped when the folder is
    // there all the same.
    if (std::filesystem::is_directory(dir)) return "";
    return error ? error.message() : "not a folder";
}

int run_batch_command(BatchCommand command, const std::vector<std::string>& arguments) {
    const ParsedOptions parsed = parse_batch_options(command, arguments);
    if (!parsed.error.empty()) return usage_failure(command, parsed.error);
    const BatchOptions& options = parsed.options;
    if (options.help) return std::cout << batch_help_text(command), exit_all_done;
    if (std::string error = make_out_dir(options.out_dir); !error.empty())
        return usage_failure(command, "--out " + options.out_dir + ": " + error);
    // Opened after the folder is made, so the report may lie inside it; it stays open until
    // run_files has returned.
    FileHandle report;
    if (!options.report_path.empty()) {
        report.reset(std::fopen(options.report_path.c_str(), "w"));
        if (!report) return usage_failure(command, "--report " + options.report_path + ": " + std::strerror(errno));
    }
    const std::vector<std::string> stems = output_stems(options.files);
    RunSettings settings{options.files, options.threads, report.get(), stderr};
    SweptFolders swept;
    // The captured locals outlive the workers, as run_files joins them before it returns. One
    // index addresses files and stems alike.
    return run_files(settings, [&](Workspace& workspace, std::size_t index) {
        return command == BatchCommand::render ? render_file(workspace, options, options.files[index], stems[index], swept)
                                               : clean_file(workspace, options, options.files[index], stems[index]);
    });
}

}  // namespace veltrana::batch
