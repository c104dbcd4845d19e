#pragma once
// "Export as...": the current object written to a file the user names, in the format its
// extension names, in the coordinates of the file it was loaded from.
#include <optional>
#include <string>

#include "scene/mesh.h"
#include "scene/object_writers.h"

namespace veltrana {

enum class ExportFormat : uint8_t { obj, ply, stl, off, glb, file_3ds, asc };

// The format of a path's extension, in any letter case; nothing for another extension.
std::optional<ExportFormat> export_format_of(const std::string& path);
// ".obj", ".ply", ...: the extension that names the format.
const char* export_extension(ExportFormat format);

// The file image of the format; empty when the format cannot hold the object (see the writers).
std::vector<uint8_t> assemble_export(ExportFormat format, const SurfaceArrays& surface);

// The object's positions back in the coordinates of its file (`file_frame`); generated objects
// keep their unit-cube ones. A merged part goes with the first file's frame, as it lies in
// the object beside it; the placement pad only places it in the view.
std::vector<Float3> file_positions(const Mesh& mesh);

struct ExportOutcome {
    bool written = false;
    std::string reason;  // why not, when not written
};

// Writes the object to `path` through a temporary file that replaces a regular file only when
// complete. Refused, with nothing written: an unknown extension, an object without faces, a
// position that is not finite in file coordinates, an object the format cannot hold, a name
// that a device, FIFO, socket or folder holds. A 3DS file splits the object into mesh objects
// of at most 65,535 vertices and faces as "save obj." does.
ExportOutcome export_object(const Mesh& mesh, const std::string& path);

}  // namespace veltrana
