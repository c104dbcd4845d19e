#include "meshops/edge_table.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace veltrana {

namespace {

constexpr const char* edges_progress_text = "Calculating edges ..";

// Runs up to this length are insertion-sorted by second index; longer ones (fans around
// one vertex) take std::sort.
constexpr std::size_t short_run = 32;
// The bucket sort by first index is taken while its starts table is no larger than this
// many entries per record; wider index ranges are sorted by comparison.
constexpr std::size_t bucket_entries_per_record = 2;

Edge oriented(uint32_t p, uint32_t q) { return p < q ? Edge{p, q} : Edge{q, p}; }

bool same_edge(const Edge& p, const Edge& q) { return p.first == q.first && p.second == q.second; }

bool edge_less(const Edge& p, const Edge& q) { return p.first != q.first ? p.first < q.first : p.second < q.second; }

void expand_face_edges(const Mesh& mesh, Edge* records) {
    for (uint32_t f = 0; f < mesh.face_count; ++f) {
        const Face& face = mesh.faces[f];
        Edge* out = records + std::size_t{3} * f;
        out[0] = oriented(face.a, face.b);
        out[1] = oriented(face.b, face.c);
        out[2] = oriented(face.c, face.a);
    }
}

uint32_t largest_first_index(const Edge* records, std::size_t count) {
    uint32_t largest = 0;
    for (std::size_t i = 0; i < count; ++i) largest = records[i].first > largest ? records[i].first : largest;
    return largest;
}

void sort_run_by_second(Edge* run, std::size_t length) {
    if (length > short_run) {
        std::sort(run, run + length, [](const Edge& p, const Edge& q) { return p.second < q.second; });
        return;
    }
    for (std::size_t i = 1; i < length; ++i) {
        Edge moving = run[i];
        std::size_t j = i;
        for (; j > 0 && run[j - 1].second > moving.second; --j) run[j] = run[j - 1];
        run[j] = moving;
    }
}

// Counting sort of `records` by first index into `sorted`, then every run of equal first
// index sorted by second. `starts` has room for first_limit + 1 entries.
void bucket_sort_edges(const Edge* records, std::size_t count, std::size_t first_limit, std::size_t* starts,
                       Edge* sorted) {
    for (std::size_t i = 0; i < count; ++i) ++starts[std::size_t{records[i].first} + 1];
    for (std::size_t v = 0; v < first_limit; ++v) starts[v + 1] += starts[v];
    for (std::size_t i = 0; i < count; ++i) sorted[starts[records[i].first]++] = records[i];
    std::size_t run_start = 0;
    for (std::size_t v = 0; v < first_limit; ++v) {
        sort_run_by_second(sorted + run_start, starts[v] - run_start);
        run_start = starts[v];
    }
}

// Keeps one record of each run of identical records, in order; `to` may be `from`.
std::size_t collapse_identical(const Edge* from, std::size_t count, Edge* to) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (kept == 0 || !same_edge(from[i], to[kept - 1])) to[kept++] = from[i];
    }
    return kept;
}

uint32_t fail_edge_table(Mesh& mesh, const Feedback& feedback, bool* ok) {
    report_failure(feedback, memory_fail_text);
    mesh.edge_count = 0;
    if (ok != nullptr) *ok = false;
    return 0;
}

// Sorts the 3 x face_count records held in `table` and collapses them there into
// `distinct` edges; false when scratch memory is short.
bool sort_and_collapse(Mesh& mesh, Block<Edge>& table, std::size_t count, std::size_t& distinct) {
    std::size_t first_limit = count == 0 ? 0 : std::size_t{largest_first_index(table.data(), count)} + 1;
    if (first_limit > bucket_entries_per_record * count) {
        std::sort(table.data(), table.data() + count, edge_less);
        distinct = collapse_identical(table.data(), count, table.data());
        return true;
    }
    // The old table, when it has room, is the second buffer; else a scratch block.
    Block<Edge> scratch;
    Block<std::size_t> starts;
    bool old_block_has_room = mesh.edges && mesh.edges.records >= count;
    if ((!old_block_has_room && !allocate_block(scratch, count)) || !allocate_block(starts, first_limit + 1)) {
        return false;
    }
    Edge* buckets = old_block_has_room ? mesh.edges.data() : scratch.data();
    bucket_sort_edges(table.data(), count, first_limit, starts.data(), buckets);
    distinct = collapse_identical(buckets, count, table.data());
    return true;
}

}  // namespace

// The new table is built beside the old one, so a block sized for an earlier face count is
// never overrun; on failure no stale edge stays counted.
uint32_t build_edge_table(Mesh& mesh, const Feedback& feedback, bool* ok) {
    assert(mesh.faces.records >= mesh.face_count);
    report_progress(feedback, edges_progress_text);
    const std::size_t record_count = std::size_t{3} * mesh.face_count;
    Block<Edge> table;
    std::size_t distinct = 0;
    if (!allocate_block(table, record_count, wide_spare_bytes)) return fail_edge_table(mesh, feedback, ok);
    expand_face_edges(mesh, table.data());
    if (!sort_and_collapse(mesh, table, record_count, distinct)) return fail_edge_table(mesh, feedback, ok);
    mesh.edges = std::move(table);
    mesh.edge_count = static_cast<uint32_t>(distinct);
    if (ok != nullptr) *ok = true;
    return mesh.edge_count;
}

}  // namespace veltrana
