#pragma once
// Separate chunks: sets of faces connected through shared vertices.
#include <cstdint>

#include "scene/feedback.h"
#include "scene/mesh.h"

namespace veltrana {

struct ChunkNumbers {
    Block<uint16_t> face_chunk;  // one number per face, from 1 in the order of each chunk's lowest face
    uint32_t chunk_count = 0;    // numbers wrap in the 16-bit field past 65,535 chunks
};

// A flood over faces from the lowest unnumbered one. Face F reaches face G when G holds one or
// two of F's three indices: a copy of F (any order) is not reached through F, and a face that
// names a vertex twice reaches no face holding all of its vertices. Returns false after
// "Memory fail.".
bool detect_chunks(const Mesh& mesh, ChunkNumbers& numbers, const Feedback& feedback);

// Every face of chunk n becomes (0, 0, 0), for remove_degenerate_faces to drop.
void delete_chunk(Mesh& mesh, uint16_t n);
// Swaps the first two indices of every face of chunk n, reversing its winding.
void invert_chunk(Mesh& mesh, uint16_t n);

}  // namespace veltrana
