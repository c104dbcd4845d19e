#include "meshops/chunks.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <utility>

namespace veltrana {

namespace {

constexpr const char* chunks_progress_text = "Chunks detecting ..";

using VertexSet = std::array<uint32_t, 3>;

// The face's distinct indices in ascending order, the last repeated to fill three places.
VertexSet vertex_set(const Face& face) {
    VertexSet s = {face.a, face.b, face.c};
    std::sort(s.begin(), s.end());
    if (s[0] == s[1]) s = {s[0], s[2], s[2]};
    return s;
}

// The faces around each vertex, each face once per distinct vertex it names.
struct VertexFaces {
    Block<uint32_t> starts;  // vertex_count + 1
    Block<uint32_t> faces;
};

bool gather_vertex_faces(const Mesh& mesh, VertexFaces& around) {
    const uint32_t v_count = mesh.vertex_count;
    if (!allocate_block(around.starts, std::size_t{v_count} + 2) ||
        !allocate_block(around.faces, std::size_t{3} * mesh.face_count)) {
        return false;
    }
    uint32_t* starts = around.starts.data();
    auto for_each_corner = [&](auto&& visit) {
        for (uint32_t f = 0; f < mesh.face_count; ++f) {
            VertexSet s = vertex_set(mesh.faces[f]);
            for (int k = 0; k < 3; ++k) {
                if ((k == 0 || s[k] != s[k - 1]) && s[k] < v_count) visit(s[k], f);
            }
        }
    };
    for_each_corner([&](uint32_t v, uint32_t) { ++starts[v + 2]; });
    for (uint32_t v = 0; v < v_count; ++v) starts[v + 2] += starts[v + 1];
    for_each_corner([&](uint32_t v, uint32_t f) { around.faces[starts[v + 1]++] = f; });
    return true;
}

struct DisjointFaces {
    Block<uint32_t> parent;

    uint32_t root(uint32_t f) {
        while (parent[f] != f) {
            parent[f] = parent[parent[f]];
            f = parent[f];
        }
        return f;
    }
    void join(uint32_t p, uint32_t q) {
        p = root(p), q = root(q);
        if (p != q) parent[std::max(p, q)] = std::min(p, q);
    }
};

// Faces around one vertex are all neighbours of each other unless they are all copies of one
// triangle: then none is, as far as this vertex goes.
void join_around_vertices(const Mesh& mesh, const VertexFaces& around, DisjointFaces& sets) {
    for (uint32_t v = 0; v < mesh.vertex_count; ++v) {
        const uint32_t* first = around.faces.data() + around.starts[v];
        const uint32_t* last = around.faces.data() + around.starts[v + 1];
        if (last - first < 2) continue;
        VertexSet shape = vertex_set(mesh.faces[*first]);
        bool all_copies = std::all_of(first + 1, last, [&](uint32_t f) { return vertex_set(mesh.faces[f]) == shape; });
        if (all_copies) continue;
        for (const uint32_t* f = first + 1; f != last; ++f) sets.join(*first, *f);
    }
}

// Chunks numbered in the order of their lowest face, as a flood from each unnumbered face
// in face order numbers them.
uint32_t number_chunks(const Mesh& mesh, DisjointFaces& sets, Block<uint32_t>& root_number, uint16_t* face_chunk) {
    uint32_t chunk = 0;
    for (uint32_t f = 0; f < mesh.face_count; ++f) {
        uint32_t r = sets.root(f);
        if (root_number[r] == 0) root_number[r] = ++chunk;
        face_chunk[f] = static_cast<uint16_t>(root_number[r]);
    }
    return chunk;
}

}  // namespace

bool detect_chunks(const Mesh& mesh, ChunkNumbers& numbers, const Feedback& feedback) {
    assert(mesh.faces.records >= mesh.face_count);
    report_progress(feedback, chunks_progress_text);
    VertexFaces around;
    DisjointFaces sets;
    Block<uint32_t> root_number;
    Block<uint16_t> face_chunk;
    if (!gather_vertex_faces(mesh, around) || !allocate_block(sets.parent, mesh.face_count) ||
        !allocate_block(root_number, mesh.face_count) ||
        !allocate_block(face_chunk, mesh.face_count, narrow_spare_bytes)) {
        report_failure(feedback, memory_fail_text);
        return false;
    }
    for (uint32_t f = 0; f < mesh.face_count; ++f) sets.parent[f] = f;
    join_around_vertices(mesh, around, sets);
    numbers.chunk_count = number_chunks(mesh, sets, root_number, face_chunk.data());
    numbers.face_chunk = std::move(face_chunk);
    return true;
}

void delete_chunk(Mesh& mesh, uint16_t n) {
    assert(mesh.face_chunk.records >= mesh.face_count);
    for (uint32_t f = 0; f < mesh.face_count; ++f) {
        if (mesh.face_chunk[f] == n) mesh.faces[f] = {0, 0, 0};
    }
}

void invert_chunk(Mesh& mesh, uint16_t n) {
    assert(mesh.face_chunk.records >= mesh.face_count);
    for (uint32_t f = 0; f < mesh.face_count; ++f) {
        if (mesh.face_chunk[f] == n) std::swap(mesh.faces[f].a, mesh.faces[f].b);
    }
}

}  // namespace veltrana
