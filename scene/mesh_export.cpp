/*
 * Writes an object to a file whose extension picks the format. export_object maps the positions
 * back to file coordinates, has assemble_export build the whole image in memory and only then
 * writes to the path, so a refusal before that point leaves an existing file untouched. Failures
 * come back as an outcome with a readable reason; running out of memory while building the image
 * is caught in export_object and reported the same way.
 */
#include "scene/mesh_export.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <new>

#include "geometry/bounds.h"
#include "platform/files.h"
#include "scene/export_writers.h"
#include "scene/object_model.h"
#include "scene/object_writers.h"

namespace veltrana {

namespace {

struct FormatName {
    const char* extension;
    ExportFormat format;
    const char* name;
};

// Extensions must be lower case, since export_format_of compares them with a lowered one. A new
// format needs a row here as well as a case in assemble_export; without the row, entry_of would
// fall back to the first entry and name the wrong format.
constexpr FormatName format_names[] = {
    {".obj", ExportFormat::obj, "OBJ"},  {".ply", ExportFormat::ply, "PLY"},   {".stl", ExportFormat::stl, "STL"},
    {".off", ExportFormat::off, "OFF"},  {".glb", ExportFormat::glb, "glTF"}, {".3ds", ExportFormat::file_3ds, "3DS"},
    {".asc", ExportFormat::asc, "ASC"},
};

std::string lower_case(std::string text) {
    // Taking the character as unsigned char keeps std::tolower defined for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

const FormatName& entry_of(ExportFormat format) {
    for (const FormatName& entry : format_names)
        if (entry.format == format) return entry;
    return format_names[0];
}

std::string unknown_extension_reason(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    std::string known;
    for (const FormatName& entry : format_names) known += std::string(" ") + entry.extension;
    if (extension.empty()) return "the name has no extension (known:" + known + ")";
    return "unknown extension \"" + extension + "\" (known:" + known + ")";
}

ExportOutcome refused(std::string reason) { return {false, std::move(reason)}; }

ExportOutcome write_image(ExportFormat format, const std::vector<Float3>& positions, const Mesh& mesh,
                          const std::string& path) {
    // The writers index texture coordinates by vertex number, so an array of another length is
    // left out of the file.
    bool has_tex_coords = mesh.file_tex_coords && mesh.file_tex_coords.records == mesh.vertex_count;
    SurfaceArrays surface{positions.data(), mesh.faces.data(), mesh.vertex_count, mesh.face_count,
                          has_tex_coords ? mesh.file_tex_coords.data() : nullptr};
    std::vector<uint8_t> image = assemble_export(format, surface);
    if (image.empty()) {
        if (format == ExportFormat::file_3ds)
            return refused("the object cannot be split into 3DS objects of 65535 vertices and faces");
        return refused(std::string("the object is too large for a ") + entry_of(format).name + " file");
    }
    WriteFault fault = write_whole_file(path, image.data(), image.size());
    if (fault != WriteFault::none) return refused(write_fault_text(fault));
    return {true, {}};
}

}  // namespace

// Only the last extension counts, in upper or lower case: "part.v2.STL" gives STL. A bare ".obj"
// has no extension for std::filesystem and gives no format.
std::optional<ExportFormat> export_format_of(const std::string& path) {
    std::string extension = lower_case(std::filesystem::path(path).extension().string());
    for (const FormatName& entry : format_names)
        if (extension == entry.extension) return entry.format;
    return std::nullopt;
}

const char* export_extension(ExportFormat format) { return entry_of(format).extension; }

std::vector<uint8_t> assemble_export(ExportFormat format, const SurfaceArrays& surface) {
    switch (format) {
        case ExportFormat::obj: return assemble_obj(surface);
        case ExportFormat::ply: return assemble_ply(surface);
        case ExportFormat::stl: return assemble_stl(surface);
        case ExportFormat::off: return assemble_off(surface);
        case ExportFormat::glb: return assemble_glb(surface);
        case ExportFormat::file_3ds: return assemble_3ds(surface);
        case ExportFormat::asc: return assemble_asc(surface);
    }
    // Reached only for a value that none of the cases names; write_image takes the empty image as
    // a refusal.
    return {};
}

std::vector<Float3> file_positions(const Mesh& mesh) {
    std::vector<Float3> positions(mesh.vertex_count);
    for (uint32_t i = 0; i < mesh.vertex_count; ++i)
        positions[i] = to_file_coordinates(mesh.file_frame, mesh.positions[i]);
    return positions;
}

ExportOutcome export_object(const Mesh& mesh, const std::string& path) {
    std::optional<ExportFormat> format = export_format_of(path);
    if (!format) return refused(unknown_extension_reason(path));
    if (mesh.face_count == 0) return refused("the object has no faces");
    try {
        std::vector<Float3> positions = file_positions(mesh);
        // Tested after the mapping, because a finite stored position can leave the range of float
        // once it is scaled back.
        if (!all_points_finite(positions.data(), positions.size())) return refused("the object has positions that are not finite numbers");
        return write_image(*format, positions, mesh, path);
    } catch (const std::bad_alloc&) {
        return refused("not enough memory");
    }
}

}  // namespace veltrana
