#pragma once
// `veltrana render` and `veltrana clean`: many files in one process, through the engine.
#include <cstdint>
#include <string>
#include <vector>

#include "batch/batch_options.h"
#include "batch/batch_run.h"
#include "platform/files.h"

namespace veltrana::batch {

// The y turn counter of view `view` of `views`, evenly spaced: floor(256 x view / views).
uint32_t view_turn(int view, int views);
// "NAME_turnKK.png": the view's number, in at least two digits, as many as the last view needs.
std::string picture_name(const std::string& stem, int view, int views);

// `swept`: the output folder's sweep, shared by the files of the run.
FileOutcome render_file(Workspace& workspace, const BatchOptions& options, const std::string& file,
                        const std::string& stem, SweptFolders& swept);
FileOutcome clean_file(Workspace& workspace, const BatchOptions& options, const std::string& file,
                       const std::string& stem);

// `dir` and the folders above it made where missing; the reason it is no folder, or "".
std::string make_out_dir(const std::string& dir);

// The whole command after its name: parse, help, outputs, the run. Returns the exit code.
int run_batch_command(BatchCommand command, const std::vector<std::string>& arguments);

}  // namespace veltrana::batch
