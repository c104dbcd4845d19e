#pragma once
// The 3DS chunk subset and the ASC keyword subset, parsed from a whole file image.
// Every read stays inside the image; a file whose counts, lengths or indices do not
// fit is rejected as a whole.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "scene/feedback.h"
#include "scene/mesh.h"

namespace veltrana {

inline constexpr uint16_t main_chunk_id = 0x4D4D;

struct ObjectCounts {
    bool accepted = false;
    uint32_t vertex_count = 0;
    uint32_t face_count = 0;
    uint32_t object_count = 0;  // mesh objects, when counted
    // Why an image was refused: a 3DS or ASC object that breaks at byte `damaged_at`, or
    // (when `damaged` is false) no such object at all.
    bool damaged = false;
    std::size_t damaged_at = 0;
};

ObjectCounts pre_scan_3ds(const uint8_t* image, std::size_t size, bool count_objects);
// Fills faces and positions (and face_chunk with the object number when not null).
bool read_3ds(const uint8_t* image, std::size_t size, Face* faces, Float3* positions, uint16_t* face_chunk);

ObjectCounts pre_scan_asc(const uint8_t* image, std::size_t size);
bool read_asc(const uint8_t* image, std::size_t size, Face* faces, Float3* positions);

bool image_is_text(const std::vector<uint8_t>& image);

// Keys "N" and "M": a further 3DS file replaces the object or is appended to it as a sub-part.
enum class LoadMode { replace, merge };
enum class LoadStatus {
    loaded,
    rejected,   // not an object image (or a merge whose totals would pass 32 bits): nothing changed
    no_memory,  // "Memory fail." has been shown; nothing changed
};
struct LoadResult {
    LoadStatus status;
    uint32_t added_vertices, added_faces;
};

// Builds a new object (counts, whole-scope arrays, positions, faces, face_chunk) from a file
// image into `fresh`, which is set only on success; with `count_objects`, a 3DS image also
// sets chunk_count to its number of mesh objects.
LoadStatus build_object_from_image(const std::vector<uint8_t>& image, bool is_text, bool count_objects, Mesh& fresh,
                                   const Feedback& feedback);
// A file as the readers see it: the import library's formats by their extension, otherwise a
// 3DS image by its first chunk and any other content as ASC text.
struct ObjectFile {
    const std::vector<uint8_t>& image;
    bool is_text = false;
    std::string import_path;  // not empty: the import library reads the image as this file
    bool just_read = false;   // the image is what the file holds now
};
ObjectFile object_file_at(const std::string& path, const std::vector<uint8_t>& image);
// The file the object was last read from.
ObjectFile source_file_of(const Mesh& mesh);

// build_object_from_image for a file of any format; the import library's formats also keep
// their texture coordinates and, with `count_objects`, their objects as chunks. `reason` says
// why a file was rejected: "not an object file", "damaged at byte N", "no faces", ...
LoadStatus build_object_from_file(const ObjectFile& file, bool count_objects, Mesh& fresh, const Feedback& feedback,
                                  std::string& reason);

// The fresh object takes the place of `mesh`, which keeps its file image.
void install_mesh(Mesh& fresh, Mesh& mesh);
// build_object_from_image, installed into `mesh` on success; on any failure `mesh` is left
// unchanged and false is returned.
bool build_mesh_from_image(const std::vector<uint8_t>& image, bool is_text, bool count_objects, Mesh& mesh,
                           const Feedback& feedback);

// The dialog-free part of the load of a 3DS or ASC image, built into `loaded` (set only on
// success) while `mesh` is only read. The new part is fitted into the unit cube on its own (and for a merge, the
// old part on its own too); its faces follow the old ones with their indices shifted by the
// old vertex count; the image becomes its `source_image`. The caller has dropped the
// analysis results (chunk_count 0), and prepares the object before it takes its place.
LoadResult build_loaded_object(const Mesh& mesh, std::vector<uint8_t>&& image, LoadMode mode, Mesh& loaded,
                               const Feedback& feedback);
// build_loaded_object for a file of any format; the file's image and name become the source of
// `loaded`. `reason` says why a file was rejected.
LoadResult build_loaded_object_from(const Mesh& mesh, std::vector<uint8_t>&& image, const std::string& path,
                                    LoadMode mode, Mesh& loaded, const Feedback& feedback, std::string& reason);
// build_loaded_object, taking the place of `mesh` on success; on any failure `mesh` is left
// exactly as it was. The caller sets the merged counts and runs prepare_object afterwards.
LoadResult load_3ds_image(Mesh& mesh, std::vector<uint8_t>&& image, LoadMode mode, const Feedback& feedback);

}  // namespace veltrana
