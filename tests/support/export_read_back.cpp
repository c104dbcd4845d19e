/*
 * Turns model files into flat lists of triangle corners so that an exported file can be compared
 * with its source without regard to vertex numbering. A file goes either through the program's own
 * readers, chosen by its name, or through assimp as a second opinion. Sample models are read
 * twice, once as plain corners and once as a loaded and prepared mesh. The comparison then allows
 * each position an error that grows with the size of the source coordinates, and expects the faces
 * in the same order.
 */
#include "support/export_read_back.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "meshops/prepare_object.h"
#include "scene/mesh_import.h"
#include "scene/object_model.h"
#include "scene/object_readers.h"
#include "support/test_support.h"

namespace veltrana::testing {

namespace {

struct RawObject {
    std::vector<Float3> positions;
    std::vector<Face> faces;
};

// The reader's face copy writes past each record: room for it.
std::optional<RawObject> read_raw(const std::vector<uint8_t>& image) {
    // The content, not the file name, decides between the text and the binary reader.
    bool text = image_is_text(image);
    // The pre-scan must come first: its counts size the arrays that the reader then fills through
    // bare pointers.
    ObjectCounts counts = text ? pre_scan_asc(image.data(), image.size()) : pre_scan_3ds(image.data(), image.size(), false);
    if (!counts.accepted) return std::nullopt;
    RawObject raw;
    raw.positions.resize(std::size_t{counts.vertex_count} + 2);
    raw.faces.resize(std::size_t{counts.face_count} + 2);
    bool read = text ? read_asc(image.data(), image.size(), raw.faces.data(), raw.positions.data())
                     : read_3ds(image.data(), image.size(), raw.faces.data(), raw.positions.data(), nullptr);
    if (!read) return std::nullopt;
    // The spare entries are dropped again, so that only the file's own faces are turned into
    // corners.
    raw.positions.resize(counts.vertex_count);
    raw.faces.resize(counts.face_count);
    return raw;
}

ReadSurface corners_of(const RawObject& raw) {
    ReadSurface surface;
    for (const Face& face : raw.faces)
        for (uint32_t vertex : {face.a, face.b, face.c}) surface.corners.push_back({raw.positions.at(vertex)});
    return surface;
}

ReadSurface corners_of(const ImportedObject& imported) {
    ReadSurface surface;
    // Without coordinates in the file the pointer is empty and must not be indexed; the corners
    // then keep u = v = 0.
    surface.has_tex_coords = static_cast<bool>(imported.file_tex_coords);
    for (uint32_t f = 0; f < imported.face_count; ++f) {
        const Face& face = imported.faces[f];
        for (uint32_t vertex : {face.a, face.b, face.c}) {
            Corner corner{imported.positions[vertex]};
            if (surface.has_tex_coords) {
                corner.u = imported.file_tex_coords[vertex].u;
                corner.v = imported.file_tex_coords[vertex].v;
            }
            surface.corners.push_back(corner);
        }
    }
    return surface;
}

// The file as the program reads it, before any fit.
std::optional<ReadSurface> read_as_the_program_does(const std::vector<uint8_t>& image, const std::string& path,
                                                    bool read_beside) {
    // The path serves here to choose the reader, so a made-up name with the right extension is
    // enough for an image in memory.
    if (!is_imported_format(path)) {
        std::optional<RawObject> raw = read_raw(image);
        if (!raw) return std::nullopt;
        return corners_of(*raw);
    }
    ImportedObject imported;
    // Other files next to the path are open to the import only when the caller asks for it, as for
    // models on disk.
    ImportFiles files = read_beside ? ImportFiles::image_and_beside : ImportFiles::image_only;
    ImportReport report = import_object_image(image, path, files, imported, import_time_limit(image.size()));
    if (report.fault != ImportFault::none) return std::nullopt;
    return corners_of(imported);
}

}  // namespace

std::optional<ReadSurface> read_with_assimp(ExportFormat format, const std::vector<uint8_t>& image) {
    Assimp::Importer importer;
    // An image in memory has no file name, so assimp gets the extension as a hint, without its
    // dot.
    std::string hint = extension_of(format).substr(1);
    // The importer owns the scene and frees it on return, which is why the corners are copied out.
    // The flags are 0, so assimp does not split polygons, and a face with four indices would add
    // four corners.
    const aiScene* scene = importer.ReadFileFromMemory(image.data(), image.size(), 0, hint.c_str());
    if (scene == nullptr) {
        ADD_FAILURE() << "assimp: " << importer.GetErrorString();
        return std::nullopt;
    }
    ReadSurface surface;
    // The first mesh decides for the whole surface; corners of a later mesh without coordinates
    // keep 0.
    surface.has_tex_coords = scene->mNumMeshes > 0 && scene->mMeshes[0]->HasTextureCoords(0);
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh* mesh = scene->mMeshes[m];
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            for (unsigned k = 0; k < mesh->mFaces[f].mNumIndices; ++k) {
                unsigned index = mesh->mFaces[f].mIndices[k];
                // Positions are taken as the mesh stores them; node transforms are not applied.
                const aiVector3D& p = mesh->mVertices[index];
                Corner corner{{p.x, p.y, p.z}};
                if (mesh->HasTextureCoords(0)) {
                    corner.u = mesh->mTextureCoords[0][index].x;
                    corner.v = mesh->mTextureCoords[0][index].y;
                }
                surface.corners.push_back(corner);
            }
        }
    }
    return surface;
}

namespace {

double largest_magnitude(const std::vector<Float3>& positions) {
    double largest = 0.0;
    // An empty list leaves everything at zero, so the result is 0.
    Float3 low = positions.empty() ? Float3{} : positions[0], high = low;
    for (const Float3& p : positions) {
        largest = std::max({largest, double{std::fabs(p.x)}, double{std::fabs(p.y)}, double{std::fabs(p.z)}});
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
    // The sides are subtracted in double, so the difference of two large floats is not rounded to
    // float or overflowed.
    double half = std::max({double{high.x} - low.x, double{high.y} - low.y, double{high.z} - low.z}) / 2.0;
    return std::max(largest, half);
}

std::vector<Float3> positions_of(const ReadSurface& surface) {
    std::vector<Float3> positions;
    // A vertex shared by several faces appears once per corner, which does not change the extremes
    // taken from the list.
    for (const Corner& corner : surface.corners) positions.push_back(corner.position);
    return positions;
}

}  // namespace

// The extension starts with a dot, which is cut off here; substr(1) would throw on an empty
// string.
std::string format_label(ExportFormat format) { return extension_of(format).substr(1); }

std::string extension_of(ExportFormat format) { return export_extension(format); }

bool carries_tex_coords(ExportFormat format) {
    return format == ExportFormat::obj || format == ExportFormat::ply || format == ExportFormat::glb;
}

std::optional<ReadSurface> read_surface(ExportFormat format, const std::vector<uint8_t>& image) {
    std::optional<ReadSurface> surface = read_as_the_program_does(image, "exported" + extension_of(format), false);
    // The failure is recorded here, but the test goes on, so the caller has to check the result
    // before using it.
    if (!surface) ADD_FAILURE() << "the exported " << format_label(format) << " file does not read back";
    return surface;
}

double position_bound(const std::vector<Float3>& file_positions) {
    // For a largest coordinate of 4 this is 4 / 2,097,152, about 1.9e-6.
    return std::ldexp(largest_magnitude(file_positions), -21);
}

double asc_bound(const std::vector<Float3>& file_positions) { return 1e-6 + position_bound(file_positions); }

std::vector<std::filesystem::path> model_files() {
    std::vector<std::filesystem::path> files;
    std::filesystem::path dir = models_dir();
    for (const std::filesystem::path& folder : {dir, dir / "formats"}) {
        std::error_code failure;
        // With no models folder, dir / "formats" would be a relative path in the working
        // directory; the first check prevents that. The error code keeps a missing folder from
        // throwing.
        if (dir.empty() || !std::filesystem::is_directory(folder, failure)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.is_regular_file() && entry.path().extension() != ".md") files.push_back(entry.path());
    }
    // Directory order is unspecified; sorting keeps the list the same from run to run.
    std::sort(files.begin(), files.end());
    if (files.empty()) files.emplace_back();
    return files;
}

std::optional<LoadedModel> load_model(const std::filesystem::path& path) {
    std::vector<uint8_t> image = read_file(path);
    std::optional<ReadSurface> file = read_as_the_program_does(image, path.string(), true);
    if (!file || file->corners.empty()) return std::nullopt;
    LoadedModel model;
    std::string reason;
    // Preparation runs only after a successful load, since || stops at the first true operand. The
    // mesh goes through the fits, while the corners read above stay as the file has them.
    if (build_object_from_file(object_file_at(path.string(), image), true, model.mesh, {}, reason) !=
            LoadStatus::loaded ||
        !prepare_object(model.mesh, TexProjection::xy, false, {}))
        return std::nullopt;
    model.file = std::move(*file);
    return model;
}

void expect_same_faces(const ReadSurface& file, const ReadSurface& back, ExportFormat format) {
    // This comes first because the loops below index both lists with the same k. A failed ASSERT
    // leaves only this function, not the calling test.
    ASSERT_EQ(back.corners.size(), file.corners.size()) << "faces";
    std::vector<Float3> positions = positions_of(file);
    double bound = format == ExportFormat::asc ? asc_bound(positions) : position_bound(positions);
    // At most five corners are reported, so a wholly wrong file does not flood the log.
    int reported = 0;
    for (std::size_t k = 0; k < file.corners.size() && reported < 5; ++k) {
        const Float3 &want = file.corners[k].position, &got = back.corners[k].position;
        // A NaN coordinate fails these comparisons and is therefore reported.
        bool near = std::fabs(got.x - want.x) <= bound && std::fabs(got.y - want.y) <= bound &&
                    std::fabs(got.z - want.z) <= bound;
        if (near) continue;
        ++reported;
        // Three corners make a face, so k = 7 is face 2, corner 1.
        ADD_FAILURE() << "face " << k / 3 << " corner " << k % 3 << ": (" << got.x << ", " << got.y << ", " << got.z
                      << ") for (" << want.x << ", " << want.y << ", " << want.z << "), bound " << bound;
    }
    if (!file.has_tex_coords || !carries_tex_coords(format)) return;
    ASSERT_TRUE(back.has_tex_coords);
    for (std::size_t k = 0; k < file.corners.size(); ++k) {
        ASSERT_NEAR(back.corners[k].u, file.corners[k].u, 1e-6) << "corner " << k;
        ASSERT_NEAR(back.corners[k].v, file.corners[k].v, 1e-6) << "corner " << k;
    }
}

}  // namespace veltrana::testing
