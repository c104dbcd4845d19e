#pragma once
// Exported files read back for the tests, by the program's readers and by assimp alone.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "scene/mesh.h"
#include "scene/mesh_export.h"

namespace veltrana::testing {

inline constexpr std::array<ExportFormat, 7> all_export_formats = {
    ExportFormat::obj, ExportFormat::ply,      ExportFormat::stl, ExportFormat::off,
    ExportFormat::glb, ExportFormat::file_3ds, ExportFormat::asc};

std::string format_label(ExportFormat format);  // "obj", "ply", ...
std::string extension_of(ExportFormat format);
bool carries_tex_coords(ExportFormat format);

struct Corner {
    Float3 position;
    float u = 0.0f, v = 0.0f;
};
// Three corners per face, in face order.
struct ReadSurface {
    std::vector<Corner> corners;
    bool has_tex_coords = false;
};

// As the program reads the format (its own readers, or its import), before any fit.
std::optional<ReadSurface> read_surface(ExportFormat format, const std::vector<uint8_t>& image);
// As assimp reads it with no post-processing: an independent check of the writers.
std::optional<ReadSurface> read_with_assimp(ExportFormat format, const std::vector<uint8_t>& image);

// How far a position may lie from the file's after the fits of a load and later commands and
// their inverse: each fit rounds (p - centre) and its product with the scale once, each at most
// half a unit in the last place of the largest half-extent h, and the way back rounds once to
// the nearest float, at most half a unit of |p|. With two fits at a load and a few more after
// commands, 2^-21 x max(h, largest |coordinate|) holds with room to spare.
double position_bound(const std::vector<Float3>& file_positions);
// ASC keeps six fraction digits, truncated: 1e-6 more.
double asc_bound(const std::vector<Float3>& file_positions);

// Every file of the sample models and of their formats folder, or one empty path when absent.
std::vector<std::filesystem::path> model_files();

struct LoadedModel {
    Mesh mesh;          // loaded and prepared as the program loads a first object
    ReadSurface file;   // the file's own faces and positions
};
std::optional<LoadedModel> load_model(const std::filesystem::path& path);

// The same faces with corners within the format's bound of the file's, and the texture
// coordinates where both carry them.
void expect_same_faces(const ReadSurface& file, const ReadSurface& back, ExportFormat format);

}  // namespace veltrana::testing
