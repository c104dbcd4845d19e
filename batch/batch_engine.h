#pragma once
// What the batch commands ask of the engine: one file's mesh loaded, drawn from a turn,
// changed by named workbench operations and written out. Each worker of a batch run owns
// one workspace and reuses it from file to file; errors come back as reasons.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "batch/png_encoder.h"

namespace veltrana::batch {

struct Workspace;
struct WorkspaceRelease {
    void operator()(Workspace* workspace) const;
};
using WorkspaceHandle = std::unique_ptr<Workspace, WorkspaceRelease>;

// A workspace whose pictures are drawn on `frame_threads` threads; null without the memory.
WorkspaceHandle make_workspace(int frame_threads);

struct MeshCounts {
    uint32_t vertices = 0;
    uint32_t faces = 0;
};

// The mesh of `path` in place of the workspace's; the reason it could not be read, or "".
std::string load_mesh(Workspace& workspace, const std::string& path);
MeshCounts mesh_counts(const Workspace& workspace);

// The workspace's PNG encoder and picture buffer, kept from picture to picture.
PngEncoder& png_encoder(Workspace& workspace);
std::vector<uint32_t>& picture_buffer(Workspace& workspace);

inline constexpr uint32_t ray_cast_shadow_mode = 100;  // beside the shading modes 0 to 21

struct PictureRequest {
    uint32_t mode = 18;
    int width = 256;
    int height = 256;
    uint32_t turn[3] = {0, 0, 0};  // rotation counters x, y, z in 256ths of a turn
};

// The mesh drawn into `pixels` (width x height words 0x00RRGGBB, rows top-down); the reason or "".
std::string render_picture(Workspace& workspace, const PictureRequest& request, std::vector<uint32_t>& pixels);

struct OperationStep {
    std::string name;
    std::string parameter;  // "" where none was given
};

struct OperationOutcome {
    MeshCounts before, after;
    bool changed = false;  // positions or faces changed
    double seconds = 0.0;
    std::string error;  // "" when the operation finished; the mesh is then as it was before
};

// One workbench operation on the workspace's mesh; a failed one leaves the mesh whole.
OperationOutcome run_operation(Workspace& workspace, const OperationStep& step);

struct OperationInfo {
    std::string name;  // with its value: "rm-unused", "rm-redundant[=TOL]", "del-chunk=N"
    std::string description;
};

// Every operation `run_operation` knows, in the order `clean --help` lists them.
const std::vector<OperationInfo>& operation_catalogue();

// The mesh written to `path` in the format its ending names (one of `export_formats`); the
// reason or "".
std::string export_mesh(Workspace& workspace, const std::string& path);
std::span<const char* const> export_formats();

}  // namespace veltrana::batch
