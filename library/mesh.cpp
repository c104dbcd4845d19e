#include <cmath>
#include <new>
#include <utility>

#include "app/object_commands.h"
#include "app/object_upkeep.h"
#include "app/frame_inputs.h"
#include "library/mesh_data.h"
#include "meshops/edge_table.h"
#include "scene/object_model.h"

namespace veltrana::api {

namespace {

constexpr int workbench_screen_width = 1024;  // the headless replay's screen
constexpr int workbench_screen_height = 768;

Status fault(std::string reason) { return {{}, std::move(reason)}; }

// A fresh state for a new object; the handle keeps its old data until the new one is whole.
std::unique_ptr<MeshData> make_mesh_data() {
    try {
        auto data = std::make_unique<MeshData>();
        data->state = make_library_state();
        return data->state ? std::move(data) : nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

Status check_arrays(std::span<const float> positions, std::span<const uint32_t> faces) {
    if (positions.size() % 3 != 0 || faces.size() % 3 != 0) return fault("positions and faces come in threes");
    if (positions.empty() || faces.empty()) return fault("a mesh needs at least one vertex and one face");
    if (positions.size() / 3 > UINT32_MAX || faces.size() / 3 > UINT32_MAX) return fault("too many vertices or faces");
    for (float value : positions)
        if (!std::isfinite(value)) return fault("a position is not a finite number");
    const std::size_t vertex_count = positions.size() / 3;
    for (uint32_t index : faces)
        if (index >= vertex_count) return fault("a face names vertex " + std::to_string(index) + " of " +
                                                std::to_string(vertex_count));
    return {};
}

bool fill_arrays(std::span<const float> positions, std::span<const uint32_t> faces, ProgramState& state) {
    veltrana::Mesh built;
    built.vertex_count = static_cast<uint32_t>(positions.size() / 3);
    built.face_count = static_cast<uint32_t>(faces.size() / 3);
    if (!allocate_mesh_arrays(built, AllocationScope::whole, make_feedback(state))) return false;
    for (uint32_t v = 0; v < built.vertex_count; ++v)
        built.positions[v] = {positions[3 * v], positions[3 * v + 1], positions[3 * v + 2]};
    for (uint32_t f = 0; f < built.face_count; ++f) built.faces[f] = {faces[3 * f], faces[3 * f + 1], faces[3 * f + 2]};
    if (!prepare_new_object(state, built)) return false;
    state.mesh = std::move(built);
    return true;
}

}  // namespace

void MeshDataRelease::operator()(MeshData* data) const { delete data; }

namespace {

// The start-up lights and random state, set once for all the meshes of the process and never
// changed after, and the start-up maps, each built when a mesh first needs it.
struct FreshState {
    StartUpSettings settings = make_start_up_settings(workbench_screen_width, workbench_screen_height);
    SharedStartUpMaps maps;
    FreshState() { maps.lights = settings.lights; }
};

FreshState& fresh() {
    static FreshState fresh;
    return fresh;
}

}  // namespace

void take_maps(ProgramState& state, MapSet needed) { take_start_up_maps(fresh().maps, needed, state.maps); }

std::unique_ptr<ProgramState> make_library_state() {
    try {
        auto state = std::make_unique<ProgramState>();
        state->platform.keep_messages = true;
        state->undo.budget_bytes = 0;
        if (!initialise_program_state_like(*state, fresh().settings)) return nullptr;
        return state;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::string message_since(const ProgramState& state, std::size_t first) {
    const auto& messages = state.platform.messages;
    return messages.size() > first ? messages.back() : std::string();
}

void draw_workbench_frame(ProgramState& state) {
    state.rotation.steps[0] = state.rotation.steps[1] = state.rotation.steps[2] = 0;
    render_frame(state);
}

namespace {

Status load_status(LoadStatus status, const std::string& path, std::string reason) {
    switch (status) {
        case LoadStatus::loaded: return {};
        case LoadStatus::rejected: return {path, std::move(reason)};
        case LoadStatus::no_memory: break;
    }
    return {path, "not enough memory for the object"};
}

// Nothing but loads and pictures changed the state since it was made, and no caller holds its
// arrays: it may take the next file as a fresh state would, keeping its buffers and maps.
bool reusable(const MeshData& data) { return !data.operated && data.pinned.expired(); }

// The file into the state, its edge table left to the first call that reads it (a picture in
// a mode that draws faces reads none); on a failure the state keeps its object.
Status load_leaving_edges(const std::string& path, MeshData& data) {
    ProgramState& state = *data.state;
    std::string reason;
    state.edges_on_first_read = true;
    const LoadStatus loaded = load_object_file(state, path, reason);
    state.edges_on_first_read = false;
    Status status = load_status(loaded, path, std::move(reason));
    if (status.ok()) data.edges_pending = true;
    return status;
}

// The next file into a reusable state, which starts from the fresh state's random draws as a
// new one would; on a failure the state is as it was.
Status reload_into(const std::string& path, MeshData& data) {
    ProgramState& state = *data.state;
    state.platform.messages.clear();
    const RandomState drawn = std::exchange(state.random, fresh().settings.random);
    ObjectIdentity identity = std::exchange(state.identity, {});
    Status status = load_leaving_edges(path, data);
    if (!status.ok()) {
        state.random = drawn;
        state.identity = std::move(identity);
    }
    return status;
}

// A fresh state for the file; the pictures' buffers and threads pass to it from the old one.
Status load_fresh(const std::string& path, Mesh& mesh) {
    std::unique_ptr<MeshData> data = make_mesh_data();
    if (!data) return {path, "not enough memory"};
    if (Status status = load_leaving_edges(path, *data); !status.ok()) return status;
    if (mesh.data) {
        std::lock_guard hold(mesh.data->lock);
        data->target = std::move(mesh.data->target);
    }
    mesh.data.reset(data.release());
    return {};
}

Status load_into(const std::string& path, Mesh& mesh) {
    if (mesh.data) {
        std::lock_guard hold(mesh.data->lock);
        if (reusable(*mesh.data)) return reload_into(path, *mesh.data);
    }
    return load_fresh(path, mesh);
}

Status make_into(std::span<const float> positions, std::span<const uint32_t> faces, Mesh& mesh) {
    if (Status checked = check_arrays(positions, faces); !checked.ok()) return checked;
    std::unique_ptr<MeshData> data = make_mesh_data();
    if (!data || !fill_arrays(positions, faces, *data->state)) return fault("not enough memory for the mesh");
    mesh.data.reset(data.release());
    return {};
}

}  // namespace

Status load(const std::string& path, Mesh& mesh) {
    return unless_out_of_memory(path, [&] { return load_into(path, mesh); });
}

Status make_mesh(std::span<const float> positions, std::span<const uint32_t> faces, Mesh& mesh) {
    return unless_out_of_memory({}, [&] { return make_into(positions, faces, mesh); });
}

std::shared_ptr<const void> pin_arrays(Mesh& mesh) {
    if (!mesh.data) return {};
    std::lock_guard hold(mesh.data->lock);
    std::shared_ptr<PinnedArrays> pin = mesh.data->pinned.lock();
    if (pin && !pin->owned) return pin;
    pin = std::make_shared<PinnedArrays>();
    mesh.data->pinned = pin;
    return pin;
}

bool release_pinned_arrays(MeshData& data) {
    std::shared_ptr<PinnedArrays> pin = data.pinned.lock();
    if (!pin || pin->owned) return true;
    veltrana::Mesh& object = data.state->mesh;
    Block<Float3> positions;
    Block<Face> faces;
    if (!copy_block(object.positions.data(), object.positions.records, positions,
                    object.positions.bytes - object.positions.records * sizeof(Float3)) ||
        !copy_block(object.faces.data(), object.faces.records, faces,
                    object.faces.bytes - object.faces.records * sizeof(Face)))
        return false;
    pin->positions = std::exchange(object.positions, std::move(positions));
    pin->faces = std::exchange(object.faces, std::move(faces));
    pin->owned = true;
    data.pinned.reset();
    return true;
}

MeshCounts counts_of(const veltrana::Mesh& mesh) {
    return {mesh.vertex_count, mesh.face_count, mesh.edge_count,
            mesh.chunk_count, mesh.collided_edge_count, mesh.inner_vertex_count};
}

bool build_pending_edges(MeshData& data) {
    if (!data.edges_pending) return true;
    bool built = true;
    build_edge_table(data.state->mesh, make_feedback(*data.state), &built);
    data.edges_pending = !built;
    return built;
}

MeshCounts counts(const Mesh& mesh) {
    if (!mesh.data) return {};
    std::lock_guard hold(mesh.data->lock);
    // Without the memory for the table the object's edges are not counted.
    build_pending_edges(*mesh.data);
    return counts_of(mesh.data->state->mesh);
}

std::span<const float> positions(const Mesh& mesh) {
    if (!mesh.data) return {};
    const veltrana::Mesh& object = mesh.data->state->mesh;
    return {reinterpret_cast<const float*>(object.positions.data()), std::size_t{3} * object.vertex_count};
}

std::span<const uint32_t> faces(const Mesh& mesh) {
    if (!mesh.data) return {};
    const veltrana::Mesh& object = mesh.data->state->mesh;
    return {reinterpret_cast<const uint32_t*>(object.faces.data()), std::size_t{3} * object.face_count};
}

}  // namespace veltrana::api
