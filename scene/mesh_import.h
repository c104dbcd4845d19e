#pragma once
// Objects in the formats other programs exchange (Wavefront OBJ, PLY, STL, OFF, glTF 2.0 and
// what else the import library reads well), read through that library into the records of
// the Mesh, in the file's own coordinates.
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "scene/mesh.h"

namespace veltrana {

enum class ImportFault : uint8_t {
    none,
    missing,
    folder,
    not_regular_file,
    no_permission,
    unreadable,
    empty,
    no_memory,
    not_an_object,  // no reader takes the file
    damaged,        // a reader takes it but it breaks off or holds what cannot be a mesh
    no_faces,       // points or lines only
    no_library,     // the import library cannot be loaded
};

struct ImportedObject {
    uint32_t vertex_count = 0;
    uint32_t face_count = 0;
    uint32_t object_count = 0;
    Block<Float3> positions;              // node transforms applied; the Mesh's spare room after the last
    Block<Face> faces;                    // triangles, the file's winding; the Mesh's spare room
    Block<FileTexCoord> file_tex_coords;  // per vertex; absent when the file has none
    Block<uint32_t> face_object;          // per face: the file's object (group, solid, primitive) from 0
};

// Which files the library may read for an object.
enum class ImportFiles : uint8_t {
    image_only,        // nothing but the image
    image_and_beside,  // the image, and the files it refers to from the folder of its name
    file_and_beside,   // as image_and_beside, the image being what the file at its name holds now
};

struct ImportReport {
    ImportFault fault = ImportFault::none;
    std::string detail;  // the library's own words about a damaged file
};

// True for a file name whose extension (in any letter case) the import library reads.
bool is_imported_format(const std::string& path);

// Reads `image`, the content of the file at `path`, whose extension picks the reader. Files the
// object refers to (the buffers of a .gltf) come from the folder of `path` unless `files` is
// image_only. With file_and_beside the library reads the file itself, so that the reading
// process does not hold the image as well as the library's own copy. Vertices that a format without shared corners (STL, OBJ as
// the library gives it) repeats with the same position and texture coordinates are joined.
// Non-finite coordinates, and positions whose extent overflows, make the file damaged.
// `object` is set only when the fault is none.
ImportReport import_object_image(std::span<const uint8_t> image, const std::string& path, ImportFiles files,
                                 ImportedObject& object, std::chrono::milliseconds limit);
// Time for the library to read a file: 20 s, and 1 s more per 8 MB.
std::chrono::milliseconds import_time_limit(std::size_t image_bytes);

// The library reads in a child process, so that a file it breaks down or loops on costs one
// failed load: such a file is damaged, and so is one it takes longer than `limit` to read.
//
// import_object_image in this process, for the fuzzer that looks for such files.
ImportReport import_object_image_here(std::span<const uint8_t> image, const std::string& path, ImportFiles files,
                                      ImportedObject& object);

// Reads the file at `path` whole into `image`, then imports it as import_object_image does in
// the time import_time_limit gives.
ImportReport import_object_file(const std::string& path, std::vector<uint8_t>& image, ImportedObject& object);

// "missing", "a folder", ..., "damaged (the library's words)".
std::string import_fault_text(const ImportReport& report);

}  // namespace veltrana
