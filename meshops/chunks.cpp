/*
 * Groups faces into connected chunks by a breadth-first flood, and edits the faces of one chunk by
 * its number. detect_chunks first sorts the faces into a list per vertex, then seeds a flood at
 * each face still unnumbered; the flood walks the lists of a face's corners and shrinks them as it
 * goes. The numbers go out through `numbers`, while delete_chunk and invert_chunk read
 * `mesh.face_chunk`, so the mesh must hold current numbers before either is called.
 */
#include "meshops/chunks.h"

#include <algorithm>
#include <cassert>
#include <utility>

namespace veltrana {

namespace {

constexpr const char* chunks_progress_text = "Chunks detecting ..";

bool holds(const Face& face, uint32_t v) { return face.a == v || face.b == v || face.c == v; }

// How many of `from`'s three indices `to` holds decides whether the flood passes.
bool reaches(const Face& from, const Face& to) {
    // Counted per slot of `from`, so the test is not symmetric: (1, 1, 2) finds all three slots in
    // (1, 2, 7) and does not pass, while (1, 2, 7) finds two in (1, 1, 2) and does.
    int held = int{holds(to, from.a)} + int{holds(to, from.b)} + int{holds(to, from.c)};
    return held == 1 || held == 2;
}

std::size_t index_bound(const Mesh& mesh) {
    uint32_t highest = 0;
    for (uint32_t f = 0; f < mesh.face_count; ++f) {
        const Face& face = mesh.faces[f];
        highest = std::max({highest, face.a, face.b, face.c});
    }
    return mesh.face_count == 0 ? 0 : std::size_t{highest} + 1;
}

// For every vertex the faces around it that the flood has not numbered yet, in face order;
// entries of numbered faces are dropped as the lists are walked.
struct WaitingFaces {
    Block<uint32_t> starts;  // list of v: starts[v] .. ends[v] - 1
    Block<uint32_t> ends;
    Block<uint32_t> faces;
};

// A face such as (4, 4, 7) visits 4 once, so it enters that vertex's list once.
template <typename Visit>
void for_each_distinct_corner(const Face& face, Visit&& visit) {
    visit(face.a);
    if (face.b != face.a) visit(face.b);
    if (face.c != face.a && face.c != face.b) visit(face.c);
}

// A counting sort in which `ends` serves first as counts, then as write cursors, and last as the
// list ends. Faces (0, 1, 2) and (2, 1, 3) give counts 1, 2, 2, 1 and starts 0, 1, 3, 5.
bool gather_waiting_faces(const Mesh& mesh, WaitingFaces& waiting) {
    const std::size_t bound = index_bound(mesh);
    if (!allocate_block(waiting.starts, bound + 1) || !allocate_block(waiting.ends, bound) ||
        !allocate_block(waiting.faces, std::size_t{3} * mesh.face_count)) {
        return false;
    }
    uint32_t* ends = waiting.ends.data();
    for (uint32_t f = 0; f < mesh.face_count; ++f) for_each_distinct_corner(mesh.faces[f], [&](uint32_t v) { ++ends[v]; });
    uint32_t total = 0;
    for (std::size_t v = 0; v < bound; ++v) {
        waiting.starts[v] = total;
        total += ends[v];
        ends[v] = waiting.starts[v];
    }
    waiting.starts[bound] = total;
    for (uint32_t f = 0; f < mesh.face_count; ++f) {
        for_each_distinct_corner(mesh.faces[f], [&](uint32_t v) { waiting.faces[ends[v]++] = f; });
    }
    return true;
}

struct Flood {
    const Mesh& mesh;
    WaitingFaces& waiting;
    Block<uint32_t> queue;
    // Kept apart from face_chunk because chunk 65,536 is stored as 0, which could not be told from
    // a face without a number.
    Block<uint8_t> numbered;
    uint16_t* face_chunk;
};

// Marks the face as it is queued, not when it is taken out, so no face enters twice and face_count
// slots are enough.
void number_face(Flood& flood, uint32_t f, uint32_t chunk, uint32_t& queue_end) {
    flood.numbered[f] = 1;
    flood.face_chunk[f] = static_cast<uint16_t>(chunk);
    flood.queue[queue_end++] = f;
}

// Numbers the faces around v that `from` reaches and keeps the rest waiting.
void expand_through(Flood& flood, const Face& from, uint32_t v, uint32_t chunk, uint32_t& queue_end) {
    uint32_t* list = flood.waiting.faces.data();
    // `kept` never passes i, so compacting in place overwrites only entries already read.
    uint32_t kept = flood.waiting.starts[v];
    for (uint32_t i = kept; i < flood.waiting.ends[v]; ++i) {
        uint32_t g = list[i];
        if (flood.numbered[g]) continue;
        if (reaches(from, flood.mesh.faces[g])) number_face(flood, g, chunk, queue_end);
        else list[kept++] = g;
    }
    flood.waiting.ends[v] = kept;
}

void flood_chunk(Flood& flood, uint32_t seed, uint32_t chunk) {
    uint32_t queue_start = 0, queue_end = 0;
    number_face(flood, seed, chunk, queue_end);
    while (queue_start < queue_end) {
        const Face from = flood.mesh.faces[flood.queue[queue_start++]];
        for_each_distinct_corner(from, [&](uint32_t v) { expand_through(flood, from, v, chunk, queue_end); });
    }
}

}  // namespace

bool detect_chunks(const Mesh& mesh, ChunkNumbers& numbers, const Feedback& feedback) {
    assert(mesh.faces.records >= mesh.face_count);
    report_progress(feedback, chunks_progress_text);
    WaitingFaces waiting;
    Block<uint16_t> face_chunk;
    Flood flood{mesh, waiting, {}, {}, nullptr};
    if (!gather_waiting_faces(mesh, waiting) || !allocate_block(flood.queue, mesh.face_count) ||
        !allocate_block(flood.numbered, mesh.face_count) ||
        !allocate_block(face_chunk, mesh.face_count, narrow_spare_bytes)) {
        report_failure(feedback, memory_fail_text);
        return false;
    }
    flood.face_chunk = face_chunk.data();
    uint32_t chunk = 0;
    for (uint32_t f = 0; f < mesh.face_count; ++f) {
        if (!flood.numbered[f]) flood_chunk(flood, f, ++chunk);
    }
    numbers.chunk_count = chunk;
    numbers.face_chunk = std::move(face_chunk);
    return true;
}

// Faces keep their places and face_count is unchanged, so face_chunk still lines up with them.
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
