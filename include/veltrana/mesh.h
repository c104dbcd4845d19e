#pragma once
// A mesh held by the library: loaded from a file or made from arrays, then changed by
// operations, rendered and exported. Every call on one Mesh takes its lock, so a Mesh may be
// shared between threads; calls on different meshes run in parallel.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "veltrana/status.h"

namespace veltrana::api {

struct MeshData;  // the library's own records of one mesh
struct MeshDataRelease {
    void operator()(MeshData* data) const;
};

// A handle: empty until `load` or `make_mesh` fills it; moved, never copied.
struct Mesh {
    std::unique_ptr<MeshData, MeshDataRelease> data;
};

// Reads an object file the program opens (3DS, ASC, OBJ, PLY, STL, OFF, glTF) into `mesh`,
// fitted into the unit cube and prepared (normals, texture coordinates, edges). Fails on a
// missing, unreadable or damaged file, or a file that holds no object; `mesh` is then as it was.
// A handle that holds a mesh keeps its picture buffers and threads for the new one, and, while
// no operation has run on it and no pinned arrays are held, its whole state: loading file after
// file into one handle costs less than a new handle for each and draws the same pictures.
Status load(const std::string& path, Mesh& mesh);

// Makes `mesh` from n x 3 float positions and m x 3 vertex indices, prepared as a loaded file is.
// Fails when the sizes are not multiples of 3, there is no face, an index is past the last
// vertex or a position is not finite; `mesh` is then left as it was.
Status make_mesh(std::span<const float> positions, std::span<const uint32_t> faces, Mesh& mesh);

// The counts and the analyses' results of a mesh; all zero for an empty handle.
struct MeshCounts {
    uint32_t vertices = 0, faces = 0, edges = 0;
    uint32_t chunks = 0, collided_edges = 0, inner_vertices = 0;
};
MeshCounts counts(const Mesh& mesh);

// Views of the mesh's own arrays: positions x, y, z per vertex (fitted into the unit cube) and
// vertex indices a, b, c per face. Valid until the next call that changes the mesh.
std::span<const float> positions(const Mesh& mesh);
std::span<const uint32_t> faces(const Mesh& mesh);

// Keeps the arrays that `positions` and `faces` show now readable, unchanged, for as long as
// the returned token lives: an operation then works on copies of them instead of freeing them.
// Empty for an empty handle.
std::shared_ptr<const void> pin_arrays(Mesh& mesh);

}  // namespace veltrana::api
