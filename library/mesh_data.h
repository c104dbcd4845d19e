#pragma once
// What the library keeps for one mesh: a program state of its own, as the program holds it
// after loading the object, and the buffers of the last picture size asked for.
#include <memory>
#include <mutex>
#include <string>

#include "app/program_state.h"
#include "veltrana/mesh.h"

namespace veltrana::api {

// The view buffers, tiles and threads of pictures of one size on one number of threads.
struct PictureTarget {
    int width = 0, height = 0, threads = -1;
    ViewBuffers view;
    FrameTiles tiles;
    WorkerPool pool;
};

struct MeshData {
    std::mutex lock;
    std::unique_ptr<ProgramState> state;
    std::unique_ptr<PictureTarget> target;
};

// A state on the program's headless screen, keeping its messages instead of printing them and
// keeping no undo history, its workers not started until an operation needs them; nothing when
// its memory cannot be had.
std::unique_ptr<ProgramState> make_library_state();

// The last message the commands left since `first`, as a failure's reason, or empty.
std::string message_since(const ProgramState& state, std::size_t first);

// The program's view of the object at turn (0, 0, 0), which the commands that work in the view
// (triangulation, clipping, cropping) and the writers read.
void draw_workbench_frame(ProgramState& state);

}  // namespace veltrana::api
