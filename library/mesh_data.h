#pragma once
// What the library keeps for one mesh: a program state of its own, as the program holds it
// after loading the object, and the buffers of the last picture size asked for.
#include <memory>
#include <mutex>
#include <new>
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

// Arrays shown to a caller that holds them: the mesh's own while `owned` is false, taken over
// before an operation changes the mesh.
struct PinnedArrays {
    bool owned = false;
    Block<Float3> positions;
    Block<Face> faces;
};

struct MeshData {
    std::mutex lock;
    std::unique_ptr<ProgramState> state;
    std::unique_ptr<PictureTarget> target;
    std::weak_ptr<PinnedArrays> pinned;
    bool operated = false;  // an operation ran on the state, which may have changed its settings
    bool edges_pending = false;  // the loaded object's edge table is not built yet
};

// The edge table of a loaded object, built before anything reads it; false without the memory.
bool build_pending_edges(MeshData& data);

// Before a change: the pinned arrays pass to their holders and the mesh goes on with copies.
// False without the memory for the copies, with nothing changed.
bool release_pinned_arrays(MeshData& data);

// A state on the program's headless screen, keeping its messages instead of printing them and
// keeping no undo history, its workers not started until an operation needs them; nothing when
// its memory cannot be had.
std::unique_ptr<ProgramState> make_library_state();

// The start-up maps of `needed` into a library state that lacks them; a state that has a map
// keeps its own. Throws std::bad_alloc without the memory.
void take_maps(ProgramState& state, MapSet needed);

// The last message the commands left since `first`, as a failure's reason, or empty.
std::string message_since(const ProgramState& state, std::size_t first);

// The program's view of the object at turn (0, 0, 0), which the commands that work in the view
// (triangulation, clipping, cropping) read.
void draw_workbench_frame(ProgramState& state);

// The counts a caller sees of the object.
MeshCounts counts_of(const veltrana::Mesh& mesh);

// `work`'s status, or "not enough memory" when a container inside it found none: every call
// reports that as a value too. `work` changes nothing it leaves whole before its last allocation.
template <typename Work>
Status unless_out_of_memory(const std::string& file, Work&& work) {
    try {
        return work();
    } catch (const std::bad_alloc&) {
        return {file, memory_fail_text};
    }
}

}  // namespace veltrana::api
