#pragma once
// The command lines of `veltrana render` and `veltrana clean`.
#include <cstdint>
#include <string>
#include <vector>

#include "batch/batch_engine.h"

namespace veltrana::batch {

enum class BatchCommand : uint8_t { render, clean };

struct BatchOptions {
    BatchCommand command = BatchCommand::render;
    std::vector<std::string> files;
    std::string out_dir;
    std::string report_path;  // "" writes no report
    int threads = 0;          // 0: as many as the process may use processors
    bool help = false;
    // render
    uint32_t mode = 18;
    int width = 256, height = 256;
    int views = 8;
    // clean
    std::vector<OperationStep> operations;
    std::string format;
};

struct ParsedOptions {
    BatchOptions options;
    std::string error;  // "" when the command line is sound
};

// `arguments` are the words after the command's name.
ParsedOptions parse_batch_options(BatchCommand command, const std::vector<std::string>& arguments);

// "rm-unused,rm-redundant=0.0009": steps checked against the operation catalogue.
std::vector<OperationStep> parse_operation_list(const std::string& text, std::string& error);

std::string batch_help_text(BatchCommand command);

}  // namespace veltrana::batch
