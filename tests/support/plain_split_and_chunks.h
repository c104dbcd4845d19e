#pragma once
// Plain transcriptions of the face split inside the work area and of the chunk flood, with the
// linear edge search and the face-by-face scan: the measure the fast routines are compared
// against, in tests and benchmarks.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "meshops/triangulate.h"
#include "geometry/vector_math.h"
#include "scene/mesh.h"

namespace veltrana::plain {

struct SplitResult {
    std::vector<Float3> positions;
    std::vector<Face> faces;
};

// Midpoints of every edge appended; per face a linear search of the table for each edge, the
// four faces or the face and three (0, 0, 0) placeholders, and a final compaction.
inline SplitResult triangulation(const Mesh& mesh, const TriangulationView& view) {
    SplitResult r;
    r.positions.assign(mesh.positions.data(), mesh.positions.data() + mesh.vertex_count);
    for (uint32_t e = 0; e < mesh.edge_count; ++e) {
        Float3 a = mesh.positions[mesh.edges[e].first], b = mesh.positions[mesh.edges[e].second];
        r.positions.push_back({b.x + (a.x - b.x) * 0.5f, b.y + (a.y - b.y) * 0.5f, b.z + (a.z - b.z) * 0.5f});
    }
    auto search = [&](uint32_t p, uint32_t q, uint32_t& found) {
        uint32_t lo = std::min(p, q), hi = std::max(p, q);
        for (uint32_t e = 0; e < mesh.edge_count; ++e) {
            if (mesh.edges[e].first == lo && mesh.edges[e].second == hi) {
                found = mesh.vertex_count + e;
                return true;
            }
        }
        return false;
    };
    std::vector<Face> slots;
    for (uint32_t f = 0; f < mesh.face_count; ++f) {
        Face face = mesh.faces[f];
        uint32_t m1 = 0, m2 = 0, m3 = 0;
        bool split = search(face.a, face.b, m1) && search(face.b, face.c, m2) && search(face.a, face.c, m3);
        bool negative_z = false;
        for (uint32_t m : {m1, m2, m3}) {
            if (!split) break;
            Float3 t = transform_point3(view.view_matrix, r.positions[m]);
            split = t.x >= view.area.x0 - view.centre_x && t.x < view.area.x1 - view.centre_x &&
                    t.y >= view.area.y0 - view.centre_y && t.y < view.area.y1 - view.centre_y;
            negative_z = negative_z || t.z < 0.0f;
        }
        if (split && view.facing_side_only && !negative_z) split = false;
        if (split) {
            slots.insert(slots.end(), {{face.a, m1, m3}, {m1, m2, m3}, {m1, face.b, m2}, {m3, m2, face.c}});
        } else {
            slots.insert(slots.end(), {face, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
        }
    }
    for (const Face& face : slots) {
        if (face.a != 0 || face.b != 0 || face.c != 0) r.faces.push_back(face);
    }
    return r;
}

struct ChunkNumbering {
    std::vector<uint16_t> face_chunk;
    uint32_t chunk_count = 0;
};

// The flood from the lowest unvisited face: every queued face scans all faces from the seed on
// for those holding one or two of its three indices.
inline ChunkNumbering chunk_numbers(const Face* faces, std::size_t n) {
    ChunkNumbering r{std::vector<uint16_t>(n, 0), 0};
    std::vector<bool> visited(n, false);
    std::vector<std::size_t> queue;
    auto holds = [](const Face& g, uint32_t v) { return g.a == v || g.b == v || g.c == v; };
    for (std::size_t seed = 0; seed < n; ++seed) {
        if (visited[seed]) continue;
        ++r.chunk_count;
        queue.assign(1, seed);
        visited[seed] = true;
        r.face_chunk[seed] = static_cast<uint16_t>(r.chunk_count);
        for (std::size_t next = 0; next < queue.size(); ++next) {
            const Face f = faces[queue[next]];
            for (std::size_t g = seed; g < n; ++g) {
                int held = holds(faces[g], f.a) + holds(faces[g], f.b) + holds(faces[g], f.c);
                if ((held == 1 || held == 2) && !visited[g]) {
                    visited[g] = true;
                    r.face_chunk[g] = static_cast<uint16_t>(r.chunk_count);
                    queue.push_back(g);
                }
            }
        }
    }
    return r;
}

}  // namespace veltrana::plain
