#pragma once
// Writing a mesh to a file.
#include <string>

#include "veltrana/mesh.h"
#include "veltrana/status.h"

namespace veltrana::api {

// Writes `mesh` to `path` as the program's "Export as..." does: in the format its extension names
// (.obj, .ply, .stl, .off, .glb, .3ds, .asc), in the coordinates of the file the mesh came from,
// through a temporary file that replaces the old one only when complete. Fails on an unknown
// extension, a mesh without faces or one the format cannot hold, a name held by a folder, device
// or FIFO, or a write that fails; an existing file is then left as it was.
Status export_mesh(Mesh& mesh, const std::string& path);

}  // namespace veltrana::api
