#pragma once
// The one current object and the arrays derived from it.
#include <cstdint>
#include <string>
#include <vector>

#include "geometry/records.h"
#include "platform/memory.h"

namespace veltrana {


// How `positions` map back to the coordinates of the file they were read from:
// file = position x scale + offset, in double so that undoing the fits adds no rounding of its own.
// The identity for generated objects, whose own coordinates are the unit cube's.
struct FileFrame {
    double scale = 1.0;
    double offset[3] = {0.0, 0.0, 0.0};
};

struct Mesh {
    uint32_t vertex_count = 0;
    uint32_t face_count = 0;
    uint32_t edge_count = 0;
    uint32_t chunk_count = 0;
    uint32_t collided_edge_count = 0;
    uint32_t inner_vertex_count = 0;
    uint32_t merged_vertex_count = 0;
    uint32_t merged_face_count = 0;

    Block<Float3> positions;
    Block<Face> faces;
    Block<Edge> edges;  // room for 3 x face_count records
    Block<Float3> face_normals;
    Block<Float3> vertex_normals;
    Block<Float3> view_positions;
    Block<Float3> view_face_normals;
    Block<Float3> view_vertex_normals;
    Block<TexCoord> tex_coords;
    Block<uint16_t> face_chunk;           // only while chunk_count != 0
    Block<uint8_t> inner_vertex_marks;    // 1 bit per vertex, set = seen from outside
    Block<uint8_t> collided_edge_bits;    // 1 bit per edge
    // The texture coordinates of the file the vertices came from, one per vertex, kept for
    // writing the object back; absent when it had none or the vertices changed since.
    Block<FileTexCoord> file_tex_coords;

    float object_half_size = 0.0f;
    FileFrame file_frame;  // every fit since the load composed into it

    // The whole last object file, kept to rebuild the object from it later.
    std::vector<uint8_t> source_image;
    bool source_is_text = false;
    // The name of that file when the import library read it: its extension picked the format
    // and its folder holds the files it refers to. Empty for a 3DS or ASC file.
    std::string source_import_path;
};

// The triangles of the object with its own positions or with its view positions (for rays
// cast in view space).
inline FaceSet object_faces(const Mesh& mesh) {
    return {mesh.positions.data(), mesh.vertex_count, mesh.faces.data(), mesh.face_count};
}
inline FaceSet view_faces(const Mesh& mesh) {
    return {mesh.view_positions.data(), mesh.vertex_count, mesh.faces.data(), mesh.face_count};
}

enum class AllocationScope { whole, derived };

// Bit strings: bit i is bit i mod 8 of byte i / 8.
inline bool bit_is_set(const uint8_t* bits, std::size_t index) { return ((bits[index / 8] >> (index % 8)) & 1) != 0; }
inline void set_bit(uint8_t* bits, std::size_t index) {
    bits[index / 8] = static_cast<uint8_t>(bits[index / 8] | (1u << (index % 8)));
}

}  // namespace veltrana
