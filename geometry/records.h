#pragma once
// The records that the object, the frame and the face hierarchies share.
#include <cstddef>
#include <cstdint>

namespace veltrana {

struct Float3 {
    float x, y, z;
};
struct Face {
    uint32_t a, b, c;
};
struct Edge {
    uint32_t first, second;  // smaller index first
};
struct TexCoord {
    int16_t u, v;
};
struct FileTexCoord {
    float u, v;  // as an object file gives them, 0 to 1 across a texture
};
static_assert(sizeof(Float3) == 12 && sizeof(Face) == 12 && sizeof(Edge) == 8 && sizeof(TexCoord) == 4);

inline constexpr uint32_t record_stride = 12;
inline constexpr std::size_t wide_spare_bytes = 65536;   // faces, edges, normals, view arrays
inline constexpr std::size_t position_spare_bytes = 40;
inline constexpr std::size_t merged_position_spare_bytes = 20;
inline constexpr std::size_t narrow_spare_bytes = 20;     // tex_coords, face_chunk

// A run of triangles over a run of points.
struct FaceSet {
    const Float3* points;
    uint32_t point_count;
    const Face* faces;
    uint32_t face_count;
};

}  // namespace veltrana
