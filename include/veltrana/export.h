#pragma once
// Writing a mesh to a file.
#include <string>

#include "veltrana/mesh.h"
#include "veltrana/status.h"

namespace veltrana::api {

// Writes `mesh` to `path` in the format its extension names (.3ds or .asc), as the program's
// "save obj." writes it: through a temporary file that replaces the old one only when complete.
// Fails on an unknown extension, a name held by a folder, device or FIFO, a write that fails, or
// a mesh the format cannot hold; an existing file is then left as it was.
Status export_mesh(Mesh& mesh, const std::string& path);

}  // namespace veltrana::api
