/*
 * Loads one file, runs the requested operations on its mesh, writes the result and describes it in
 * a line for the display and a JSON object for the report. A CleanRecord collects counts, times
 * and the operations' JSON along the way, so a failure at a later step still reports the
 * operations that ran. Each step runs only if the one before it succeeded.
 */
#include <filesystem>

#include "batch/batch_commands.h"
#include "batch/json_text.h"
#include "batch/stopwatch.h"

namespace veltrana::batch {

namespace {

std::string counts_json(MeshCounts counts) {
    return "{\"vertices\":" + std::to_string(counts.vertices) + ",\"faces\":" + std::to_string(counts.faces) + "}";
}

std::string difference_json(MeshCounts before, MeshCounts after) {
    // Widened to signed 64 bits, since a uint32_t difference cannot go below zero: 8 vertices down
    // to 6 give -2, not 4294967294.
    const auto change = [](uint32_t from, uint32_t to) {
        return std::to_string(static_cast<int64_t>(to) - static_cast<int64_t>(from));
    };
    return "{\"vertices\":" + change(before.vertices, after.vertices) +
           ",\"faces\":" + change(before.faces, after.faces) + "}";
}

std::string operation_json(const OperationStep& step, const OperationOutcome& outcome) {
    std::string line = "{\"name\":" + json_string(step.name) +
                       ",\"parameter\":" + (step.parameter.empty() ? "null" : json_string(step.parameter));
    // A failed operation is written with its error in place of counts and time.
    if (!outcome.error.empty()) return line + ",\"error\":" + json_string(outcome.error) + "}";
    return line + ",\"before\":" + counts_json(outcome.before) + ",\"after\":" + counts_json(outcome.after) +
           ",\"difference\":" + difference_json(outcome.before, outcome.after) +
           ",\"changed\":" + (outcome.changed ? "true" : "false") +
           ",\"seconds\":" + json_seconds(outcome.seconds) + "}";
}

struct CleanRecord {
    std::string file;
    MeshCounts before, after;
    std::string operations;  // the JSON objects of the operations run, comma-separated
    double load = 0.0, work = 0.0, write = 0.0;
};

FileOutcome clean_failure(const CleanRecord& record, const std::string& reason) {
    // A failure before the first operation gives an empty "operations" array.
    return {true, record.file + ": " + reason,
            failed_file_json(record.file, reason, ",\"operations\":[" + record.operations + "]")};
}

std::string clean_report(const CleanRecord& record, const std::string& output) {
    return "{\"file\":" + json_string(record.file) + ",\"status\":\"ok\",\"output\":" + json_string(output) +
           ",\"before\":" + counts_json(record.before) + ",\"after\":" + counts_json(record.after) +
           ",\"operations\":[" + record.operations + "],\"seconds\":{\"load\":" + json_seconds(record.load) +
           ",\"operations\":" + json_seconds(record.work) + ",\"write\":" + json_seconds(record.write) + "}}";
}

// Runs the steps in order; the reason the first one failed, or "".
std::string run_operations(Workspace& workspace, const std::vector<OperationStep>& steps, CleanRecord& record) {
    for (const OperationStep& step : steps) {
        const OperationOutcome outcome = run_operation(workspace, step);
        // The failed step is recorded too, before the return, and is then the last in the list.
        // The comma goes before each object but the first.
        if (!record.operations.empty()) record.operations += ',';
        record.operations += operation_json(step, outcome);
        // Adds up the times the engine reports, not the clock time around the loop.
        record.work += outcome.seconds;
        if (!outcome.error.empty()) return outcome.error;
    }
    return "";
}

}  // namespace

FileOutcome clean_file(Workspace& workspace, const BatchOptions& options, const std::string& file,
                       const std::string& stem) {
    CleanRecord record;
    record.file = file;
    Clock::time_point start = Clock::now();
    std::string error = load_mesh(workspace, file);
    record.load = seconds_since(start);
    if (!error.empty()) return clean_failure(record, error);
    // Taken before the operations, which change this same mesh.
    record.before = mesh_counts(workspace);
    error = run_operations(workspace, options.operations, record);
    if (!error.empty()) return clean_failure(record, error);
    record.after = mesh_counts(workspace);
    // The format is appended rather than set as the extension, so a stem with a dot stays whole:
    // "part.v2" becomes part.v2.ply, where replacing would give part.ply.
    const std::string output = (std::filesystem::path(options.out_dir) / (stem + "." + options.format)).string();
    start = Clock::now();
    error = export_mesh(workspace, output);
    record.write = seconds_since(start);
    // The reason names the output, as clean_failure itself puts only the input in front.
    if (!error.empty()) return clean_failure(record, output + ": " + error);
    return {false, file + ": " + std::to_string(record.before.vertices) + " -> " + std::to_string(record.after.vertices) +
                       " vertices, " + std::to_string(record.before.faces) + " -> " +
                       std::to_string(record.after.faces) + " faces",
            clean_report(record, output)};
}

}  // namespace veltrana::batch
