/*
 * Turns constant vertex and face tables into two ready-made meshes, a tetrahedron and a heart with
 * a cross and a band. Each builder passes its counts and a fill callback to one shared template,
 * which allocates a fresh mesh, runs the callback on it and then installs the result over the
 * caller's mesh. Because the caller's mesh is handed over only at that last step, a failed
 * allocation returns false with the old object still in place. The caller must have cleared the
 * analysis chunks beforehand.
 */
#include "scene/builtin_objects.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <utility>

#include "scene/object_model.h"
#include "scene/object_readers.h"

namespace veltrana {

namespace {

// Heart coordinates are whole numbers between -125 and 380, so 16 bits a component are enough.
struct TableVertex {
    int16_t x, y, z;
};
// Zero-based indices into heart_vertices, the highest in use being 75; each must stay below
// heart_vertex_count.
struct TableFace {
    uint16_t a, b, c;
};

// Index 2 is the apex at y = 1, and the other three lie in the plane y = -1. Entries missing from
// the list would become zero vertices without a compile error, so the count and the list must
// change together.
constexpr std::array<Float3, tetrahedron_vertex_count> tetrahedron_vertices = {{
    {-1.0f, -1.0f, 1.0f}, {1.0f, -1.0f, 1.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, -1.0f, -1.0f},
}};
// Corners run so that (b - a) x (c - a) points out of the solid: for {0, 1, 2} it is (2, 0, 0) x
// (1, 2, -1) = (0, 2, 4), towards positive z. Swapping two corners would turn it inwards.
constexpr std::array<Face, tetrahedron_face_count> tetrahedron_faces = {{
    {0, 1, 2}, {2, 3, 0}, {2, 1, 3}, {1, 0, 3},
}};

// Vertices 0-11 outline the heart at depth 0 and 26-37 at depth 20; 12, 13 and 38, 39 are the
// centres of its two sides; 14-25 and 40-51 outline the cross; 52-75 form the band around it.
// Six vertices a row; the comment gives the first index of the row.
constexpr std::array<TableVertex, heart_vertex_count> heart_vertices = {{
    {125, 175, 0}, {175, 175, 0}, {212, 212, 0}, {250, 175, 0}, {300, 175, 0}, {325, 200, 0},  // 0
    {325, 250, 0}, {300, 300, 0}, {212, 350, 0}, {125, 300, 0}, {100, 250, 0}, {100, 200, 0},  // 6
    {175, 250, -20}, {250, 250, -20}, {175, 125, 0}, {200, 125, 0}, {200, 100, 0}, {225, 100, 0},  // 12
    {225, 125, 0}, {250, 125, 0}, {250, 150, 0}, {225, 150, 0}, {225, 200, 0}, {200, 200, 0},  // 18
    {200, 150, 0}, {175, 150, 0}, {125, 175, 20}, {175, 175, 20}, {212, 212, 20}, {250, 175, 20},  // 24
    {300, 175, 20}, {325, 200, 20}, {325, 250, 20}, {300, 300, 20}, {212, 350, 20}, {125, 300, 20},  // 30
    {100, 250, 20}, {100, 200, 20}, {175, 250, 40}, {250, 250, 40}, {175, 125, 20}, {200, 125, 20},  // 36
    {200, 100, 20}, {225, 100, 20}, {225, 125, 20}, {250, 125, 20}, {250, 150, 20}, {225, 150, 20},  // 42
    {225, 200, 20}, {200, 200, 20}, {200, 150, 20}, {175, 150, 20}, {50, 250, -25}, {50, 250, 25},  // 48
    {100, 250, 75}, {175, 250, 100}, {275, 250, 100}, {350, 250, 75}, {380, 250, 25}, {380, 250, -25},  // 54
    {350, 250, -75}, {275, 250, -100}, {175, 250, -100}, {100, 250, -75}, {50, 265, -25}, {100, 265, 75},  // 60
    {275, 265, 100}, {380, 265, 25}, {350, 265, -75}, {175, 265, -100}, {50, 250, -50}, {75, 260, 103},  // 66
    {275, 240, 150}, {365, 250, 25}, {350, 260, -41}, {150, 240, -125},  // 72
}};

// Eight faces a row; the comment gives the first index of the row.
constexpr std::array<TableFace, heart_face_count> heart_faces = {{
    {1, 0, 12}, {2, 1, 12}, {9, 8, 12}, {10, 9, 12}, {11, 10, 12}, {0, 11, 12}, {12, 13, 2}, {13, 12, 8},  // 0
    {3, 2, 13}, {4, 3, 13}, {5, 4, 13}, {6, 5, 13}, {7, 6, 13}, {8, 7, 13}, {22, 21, 23}, {24, 23, 21},  // 8
    {25, 24, 14}, {14, 24, 15}, {24, 18, 15}, {18, 24, 21}, {21, 20, 18}, {19, 18, 20}, {16, 15, 18}, {17, 16, 18},  // 16
    {26, 27, 38}, {27, 28, 38}, {34, 35, 38}, {35, 36, 38}, {36, 37, 38}, {37, 26, 38}, {38, 39, 34}, {28, 29, 39},  // 24
    {29, 30, 39}, {30, 31, 39}, {31, 32, 39}, {32, 33, 39}, {33, 34, 39}, {39, 38, 28}, {47, 48, 49}, {49, 50, 47},  // 32
    {50, 51, 40}, {50, 40, 41}, {50, 41, 44}, {41, 42, 44}, {42, 43, 44}, {44, 47, 50}, {46, 47, 44}, {44, 45, 46},  // 40
    {0, 1, 26}, {1, 27, 26}, {1, 2, 27}, {28, 27, 2}, {2, 3, 28}, {29, 28, 3}, {3, 4, 29}, {30, 29, 4},  // 48
    {4, 5, 30}, {31, 30, 5}, {5, 6, 31}, {32, 31, 6}, {6, 7, 32}, {33, 32, 7}, {7, 8, 33}, {34, 33, 8},  // 56
    {8, 9, 34}, {35, 34, 9}, {9, 10, 35}, {36, 35, 10}, {10, 11, 36}, {37, 36, 11}, {11, 0, 37}, {26, 37, 0},  // 64
    {14, 15, 40}, {41, 40, 15}, {15, 16, 41}, {42, 41, 16}, {16, 17, 42}, {43, 42, 17}, {17, 18, 43}, {44, 43, 18},  // 72
    {18, 19, 44}, {45, 44, 19}, {19, 20, 45}, {46, 45, 20}, {20, 21, 46}, {47, 46, 21}, {21, 22, 47}, {48, 47, 22},  // 80
    {23, 24, 49}, {50, 49, 24}, {24, 25, 50}, {51, 50, 25}, {25, 14, 51}, {14, 40, 51}, {52, 53, 64}, {53, 54, 65},  // 88
    {54, 55, 65}, {55, 56, 66}, {56, 57, 66}, {57, 58, 67}, {58, 59, 67}, {59, 60, 68}, {60, 61, 68}, {61, 62, 69},  // 96
    {62, 63, 69}, {63, 64, 52}, {52, 64, 70}, {54, 65, 71}, {56, 66, 72}, {58, 67, 73}, {68, 60, 74}, {69, 62, 75},  // 104
}};

// The callback must write all vertex_count positions and face_count faces.
template <typename Fill>
bool build_table_object(Mesh& mesh, uint32_t vertex_count, uint32_t face_count, const Feedback& feedback,
                        Fill&& fill) {
    assert(mesh.chunk_count == 0 && "the caller drops the analysis results first");
    Mesh built;
    // Both counts go in before the allocation, which receives no sizes other than through the
    // mesh.
    built.vertex_count = vertex_count;
    built.face_count = face_count;
    if (!allocate_mesh_arrays(built, AllocationScope::whole, feedback)) return false;
    fill(built);
    install_mesh(built, mesh);  // the last file image stays for a rebuild
    return true;
}

}  // namespace

// The tables already hold Float3 and Face, so they are copied without conversion.
bool build_tetrahedron(Mesh& mesh, const Feedback& feedback) {
    return build_table_object(mesh, tetrahedron_vertex_count, tetrahedron_face_count, feedback, [](Mesh& built) {
        std::copy(tetrahedron_vertices.begin(), tetrahedron_vertices.end(), built.positions.data());
        std::copy(tetrahedron_faces.begin(), tetrahedron_faces.end(), built.faces.data());
    });
}

bool build_heart(Mesh& mesh, const Feedback& feedback) {
    return build_table_object(mesh, heart_vertex_count, heart_face_count, feedback, [](Mesh& built) {
        for (uint32_t i = 0; i < heart_vertex_count; ++i) {
            const TableVertex& v = heart_vertices[i];
            // The casts are required because braces reject an implicit integer-to-float
            // conversion. Every 16-bit value is exact in float: vertex 12 becomes (175.0, 250.0,
            // -20.0).
            built.positions[i] = {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
        }
        for (uint32_t f = 0; f < heart_face_count; ++f) {
            const TableFace& face = heart_faces[f];
            built.faces[f] = {face.a, face.b, face.c};
        }
    });
}

}  // namespace veltrana
