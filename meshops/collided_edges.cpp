/*
 * Finds edges that run through faces they share no vertex with, and either flags them or shortens
 * them to the face. Both entry points build a face tree over the current positions, then spread
 * the edges over the worker pool in fixed jobs. Each edge becomes a segment that is tested against
 * the tree. Workers only read the mesh and write results of their own edges; the mesh itself
 * changes afterwards, on the calling thread, once every allocation has succeeded.
 */
#include "meshops/collided_edges.h"

#include <bit>
#include <cassert>
#include <cmath>
#include <utility>

#include "geometry/face_bvh.h"

namespace veltrana {

namespace {

constexpr const char* detect_progress_text = "Collided edges detecting ..";
constexpr const char* smooth_progress_text = "Smooth inside edges..";
// Edges per job: a multiple of 8, so that each job writes whole bytes of the bit string.
constexpr uint32_t edges_per_job = 4096;
constexpr std::size_t collided_bits_spare_bytes = 32;

struct EdgeSegment {
    bool valid;
    Segment segment;
};

// From B towards A; an edge of no length, or naming a vertex past the last, has no direction.
EdgeSegment edge_segment(const Mesh& mesh, const Edge& edge) {
    if (edge.first >= mesh.vertex_count || edge.second >= mesh.vertex_count) return {false, {}};
    const Float3 a = mesh.positions[edge.first], b = mesh.positions[edge.second];
    const Float3 d = {a.x - b.x, a.y - b.y, a.z - b.z};
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // Written as a negated comparison so that a NaN length is refused too; an overflow to infinity
    // falls to the second test. Past this line the division is by a finite, positive length.
    if (!(length > 0.0f) || !std::isfinite(length)) return {false, {}};
    const float inv = 1.0f / length;
    return {true, {b, {d.x * inv, d.y * inv, d.z * inv}, length}};
}

struct PiercedFace {
    uint32_t face;
    float t;
};

// Faces naming either end are skipped because they touch the segment at that end without being
// pierced. The returned `t` is a distance from B, as the direction has unit length.
PiercedFace first_pierced_face(const Mesh& mesh, const FaceBvh& bvh, const Edge& edge, const Segment& segment) {
    auto names_an_end = [&mesh, &edge](uint32_t f) {
        const Face& face = mesh.faces[f];
        return face.a == edge.first || face.b == edge.first || face.c == edge.first || face.a == edge.second ||
               face.b == edge.second || face.c == edge.second;
    };
    float t = 0.0f;
    const uint32_t face = lowest_pierced_face(bvh, object_faces(mesh), segment, names_an_end, t);
    return {face, t};
}

// Rounds up, so 4,097 edges take two jobs and no edges take none.
uint32_t job_count_for(uint32_t edge_count) { return (edge_count + edges_per_job - 1) / edges_per_job; }

template <typename PerEdge>
void for_each_edge_in_jobs(WorkerPool& pool, uint32_t edge_count, PerEdge&& per_edge) {
    run_jobs(pool, job_count_for(edge_count), [&](uint32_t job) {
        const uint32_t first = job * edges_per_job;
        const uint32_t end = std::min(edge_count, first + edges_per_job);
        for (uint32_t e = first; e < end; ++e) per_edge(e);
    });
}

// Whole bytes are counted at once, the rest bit by bit: with 20 edges, bytes 0 and 1 go through
// popcount and bits 16 to 19 singly, so nothing past the last edge is counted.
uint32_t count_set_bits(const uint8_t* bits, uint32_t bit_count) {
    uint32_t count = 0;
    for (uint32_t i = 0; i < bit_count / 8; ++i) count += static_cast<uint32_t>(std::popcount(bits[i]));
    for (uint32_t i = bit_count / 8 * 8; i < bit_count; ++i) count += bit_is_set(bits, i);
    return count;
}

// Where one edge puts one of its ends; no vertex past the last is ever named.
struct Move {
    uint32_t vertex;
    Float3 position;
};
constexpr uint32_t no_move = 0xFFFFFFFFu;

Move inside_edge_move(const Mesh& mesh, const FaceBvh& bvh, const Edge& edge) {
    const EdgeSegment edge_line = edge_segment(mesh, edge);
    if (!edge_line.valid) return {no_move, {}};
    const Segment& s = edge_line.segment;
    const PiercedFace pierced = first_pierced_face(mesh, bvh, edge, s);
    if (pierced.face == no_face) return {no_move, {}};
    const Float3 h = {s.origin.x + pierced.t * s.direction.x, s.origin.y + pierced.t * s.direction.y,
                      s.origin.z + pierced.t * s.direction.z};
    const Float3 a = mesh.positions[edge.first];
    const Float3 n = mesh.face_normals[pierced.face];
    // Negative when A lies on the side the face normal points to, which puts B behind the face.
    // With A at z = 1, B at z = -1 and a face at z = 0 facing +z, `side` is -1 and B moves to z =
    // -0.008889. Otherwise A is the end that moves, stepping from the hit towards its old place.
    const float side = (h.x - a.x) * n.x + (h.y - a.y) * n.y + (h.z - a.z) * n.z;
    const float k = inside_edge_offset;
    if (side < 0.0f) {
        return {edge.second, {h.x - k * s.direction.x, h.y - k * s.direction.y, h.z - k * s.direction.z}};
    }
    return {edge.first, {h.x + k * s.direction.x, h.y + k * s.direction.y, h.z + k * s.direction.z}};
}

}  // namespace

bool detect_collided_edges(Mesh& mesh, WorkerPool& pool, const Feedback& feedback) {
    assert(mesh.edges.records >= mesh.edge_count);
    report_progress(feedback, detect_progress_text);
    FaceBvh bvh;
    Block<uint8_t> bits;
    // The division drops a partial last byte, which the spare bytes make up for: 10 edges need two
    // bytes and get 1 + 32.
    if (!build_face_bvh(object_faces(mesh), bvh) || !allocate_block(bits, mesh.edge_count / 8 + collided_bits_spare_bytes)) {
        report_failure(feedback, memory_fail_text);
        return false;
    }
    // Jobs can set bits without locking because no two of them share a byte.
    for_each_edge_in_jobs(pool, mesh.edge_count, [&](uint32_t e) {
        const Edge& edge = mesh.edges[e];
        const EdgeSegment edge_line = edge_segment(mesh, edge);
        if (edge_line.valid && first_pierced_face(mesh, bvh, edge, edge_line.segment).face != no_face) {
            set_bit(bits.data(), e);
        }
    });
    mesh.collided_edge_count = count_set_bits(bits.data(), mesh.edge_count);
    mesh.collided_edge_bits = std::move(bits);
    return true;
}

uint32_t smooth_inside_edges(Mesh& mesh, WorkerPool& pool, const Feedback& feedback, bool* ok) {
    assert(mesh.face_normals.records >= mesh.face_count && mesh.edges.records >= mesh.edge_count);
    report_progress(feedback, smooth_progress_text);
    FaceBvh bvh;
    Block<Move> moves;
    if (!build_face_bvh(object_faces(mesh), bvh) || !allocate_block(moves, mesh.edge_count)) {
        report_failure(feedback, memory_fail_text);
        if (ok != nullptr) *ok = false;
        return 0;
    }
    // All moves are worked out from the unmoved positions before any is applied, so the result
    // does not depend on how the jobs are scheduled or on earlier moves.
    for_each_edge_in_jobs(pool, mesh.edge_count,
                          [&](uint32_t e) { moves[e] = inside_edge_move(mesh, bvh, mesh.edges[e]); });
    uint32_t moved = 0;
    // Runs serially in ascending order, which is what lets the last edge win a shared vertex.
    for (uint32_t e = 0; e < mesh.edge_count; ++e) {
        if (moves[e].vertex == no_move) continue;
        mesh.positions[moves[e].vertex] = moves[e].position;
        ++moved;
    }
    if (ok != nullptr) *ok = true;
    return moved;
}

}  // namespace veltrana
