#pragma once
// File images of the export formats that "save obj." does not write, assembled whole in
// memory. Every writer keeps the vertices and faces in their order, writes each float so that
// it reads back as the same float, and writes the texture coordinates where the format has them.
#include <cstdint>
#include <vector>

#include "scene/object_writers.h"

namespace veltrana {

// Wavefront OBJ text: "v" lines, "vt" lines with texture coordinates, then "f" lines (1-based).
std::vector<uint8_t> assemble_obj(const SurfaceArrays& surface);
// PLY, binary little-endian: float x, y, z (and u, v), faces as a uchar count and int indices;
// empty past 2^31 - 1 vertices.
std::vector<uint8_t> assemble_ply(const SurfaceArrays& surface);
// STL, binary: an 80-byte header, the face count and per face its unit normal and corners.
std::vector<uint8_t> assemble_stl(const SurfaceArrays& surface);
// OFF text: "OFF", the counts, one vertex per line, then "3 a b c" per face.
std::vector<uint8_t> assemble_off(const SurfaceArrays& surface);
// Binary glTF 2.0: one mesh of one triangle primitive (POSITION, TEXCOORD_0 and 32-bit indices)
// in one node of one scene. Texture coordinates are stored with v running down, as glTF has it.
// Needs at least one face; empty when the file would pass 4 GB.
std::vector<uint8_t> assemble_glb(const SurfaceArrays& surface);

}  // namespace veltrana
