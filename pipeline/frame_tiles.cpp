#include "pipeline/frame_tiles.h"

#include <algorithm>
#include <numeric>
#include <utility>

#include "pipeline/band_dispatch.h"
#include "pipeline/vertex_inputs.h"

namespace veltrana {

namespace {

constexpr uint32_t elements_per_chunk = 4096;

void add_band_tiles(FrameTiles& tiles, const Band& band) {
    tiles.band_first_tile.push_back(static_cast<uint32_t>(tiles.areas.size()));
    for (int row = band.row_start; row < band.row_end; row += tiles.strip_height) {
        auto end = static_cast<uint16_t>(std::min<int>(row + tiles.strip_height, band.row_end));
        tiles.areas.push_back({band, {static_cast<uint16_t>(row), end, band.col_start, band.col_end}});
    }
}

void start_layout(FrameTiles& tiles, int tile_rows, bool bins_columns) {
    tiles.areas.clear();
    tiles.band_first_tile.clear();
    tiles.strip_height = std::max(tile_rows, 1);
    tiles.bins_columns = bins_columns;
}

uint32_t band_count(BandKind kind) {
    switch (kind) {
        case BandKind::half: return 2;
        case BandKind::quadrant: return 4;
        case BandKind::whole_view: break;
    }
    return 1;
}

// Calls visit(tile) for every tile the reach meets, band by band, strips top to bottom.
template <typename Visit>
void for_each_tile_reached(const FrameTiles& tiles, const ElementReach& reach, Visit&& visit) {
    std::size_t bands = tiles.band_first_tile.size() - 1;
    for (std::size_t b = 0; b < bands; ++b) {
        uint32_t first = tiles.band_first_tile[b], end = tiles.band_first_tile[b + 1];
        if (first == end) continue;
        const Band& band = tiles.areas[first].band;
        int32_t top = std::max<int32_t>(reach.y_first, band.row_start);
        int32_t bottom = std::min<int32_t>(reach.y_end, band.row_end);
        if (top >= bottom) continue;
        if (tiles.bins_columns && (reach.x_last < band.col_start || reach.x_first >= band.col_end)) continue;
        uint32_t strip_first = static_cast<uint32_t>((top - band.row_start) / tiles.strip_height);
        uint32_t strip_last = static_cast<uint32_t>((bottom - 1 - band.row_start) / tiles.strip_height);
        for (uint32_t strip = strip_first; strip <= strip_last; ++strip) visit(first + strip);
    }
}

struct Chunking {
    uint32_t chunks;
    uint32_t per_chunk;
};

Chunking chunking(uint32_t count, const WorkerPool& pool) {
    uint32_t wanted = std::max<uint32_t>(1, count / elements_per_chunk);
    uint32_t chunks = std::min<uint32_t>(wanted, 4 * static_cast<uint32_t>(pool_participants(pool)));
    return {chunks, (count + chunks - 1) / chunks};
}

// Elements first .. end - 1 of the chunk.
std::pair<uint32_t, uint32_t> chunk_range(const Chunking& split, uint32_t count, uint32_t chunk) {
    uint32_t first = std::min(count, chunk * split.per_chunk);
    return {first, std::min(count, first + split.per_chunk)};
}

}  // namespace

int strip_rows(const FrameTiles& tiles, const WorkerPool& pool, BandKind kind, int view_height) {
    if (tiles.tile_rows > 0) return tiles.tile_rows;
    int rows_of_all_bands = kind == BandKind::quadrant ? 2 * view_height : view_height;
    int rows = rows_of_all_bands / (tiles_per_participant * pool_participants(pool));
    return std::clamp(rows, shortest_tile_rows, tallest_tile_rows);
}

int edge_strip_rows(const FrameTiles& tiles, const WorkerPool& pool, int view_height) {
    if (tiles.tile_rows > 0) return tiles.tile_rows;
    return std::max(view_height / (edge_strips_per_participant * pool_participants(pool)), shortest_tile_rows);
}

int mode_strip_rows(const FrameTiles& tiles, const WorkerPool& pool, const RenderModeEntry& mode, int view_height) {
    if (mode.whole_band_tiles) return view_height;
    if (mode.walk == WalkKind::edges) return edge_strip_rows(tiles, pool, view_height);
    return strip_rows(tiles, pool, mode.band_kind, view_height);
}

void lay_out_tiles(FrameTiles& tiles, BandKind kind, int view_width, int view_height, int tile_rows) {
    start_layout(tiles, tile_rows, kind == BandKind::quadrant);
    for (uint32_t b = 0; b < band_count(kind); ++b) add_band_tiles(tiles, make_band(kind, b, view_width, view_height));
    tiles.band_first_tile.push_back(static_cast<uint32_t>(tiles.areas.size()));
}

void lay_out_whole_view_tiles(FrameTiles& tiles, int view_width, int view_height, int tile_rows) {
    lay_out_tiles(tiles, BandKind::whole_view, view_width, view_height, tile_rows);
}

ElementReach face_reach(const BandInputs& inputs, uint32_t face_index) {
    const Face& face = inputs.mesh.faces[face_index];
    ScreenPoint a = screen_point(inputs.mesh.view_positions[face.a]);
    ScreenPoint b = screen_point(inputs.mesh.view_positions[face.b]);
    ScreenPoint c = screen_point(inputs.mesh.view_positions[face.c]);
    // Rows y0 .. y2 - 1 are walked; spans stay between the vertices' columns.
    return {std::min({a.y, b.y, c.y}), std::max({a.y, b.y, c.y}), std::min({a.x, b.x, c.x}),
            std::max({a.x, b.x, c.x})};
}

ElementReach edge_reach(const BandInputs& inputs, uint32_t edge_index) {
    const Edge& edge = inputs.mesh.edges[edge_index];
    ScreenPoint p = screen_point(inputs.mesh.view_positions[edge.first]);
    ScreenPoint q = screen_point(inputs.mesh.view_positions[edge.second]);
    return {std::min(p.y, q.y), std::max(p.y, q.y) + 1, std::min(p.x, q.x), std::max(p.x, q.x)};
}

void bin_elements(FrameTiles& tiles, WorkerPool& pool, const BandInputs& inputs, uint32_t count, ReachOf reach) {
    const std::size_t tile_count = tiles.areas.size();
    Chunking split = chunking(count, pool);
    tiles.chunk_counts.assign(split.chunks * tile_count, 0);
    run_jobs(pool, split.chunks, [&](uint32_t chunk) {
        uint32_t* counts = tiles.chunk_counts.data() + chunk * tile_count;
        auto [first, end] = chunk_range(split, count, chunk);
        for (uint32_t i = first; i < end; ++i) for_each_tile_reached(tiles, reach(inputs, i), [&](uint32_t t) { ++counts[t]; });
    });
    // Tile-major, chunk-minor offsets: each tile's list holds chunk 0's elements, then chunk 1's...
    tiles.element_start.assign(tile_count + 1, 0);
    uint32_t total = 0;
    for (std::size_t t = 0; t < tile_count; ++t) {
        tiles.element_start[t] = total;
        for (uint32_t chunk = 0; chunk < split.chunks; ++chunk) {
            uint32_t& slot = tiles.chunk_counts[chunk * tile_count + t];
            uint32_t n = slot;
            slot = total;  // from here on: where this chunk's next element of tile t goes
            total += n;
        }
    }
    tiles.element_start[tile_count] = total;
    if (tiles.elements.size() < total) tiles.elements.resize(total);
    run_jobs(pool, split.chunks, [&](uint32_t chunk) {
        uint32_t* cursor = tiles.chunk_counts.data() + chunk * tile_count;
        auto [first, end] = chunk_range(split, count, chunk);
        for (uint32_t i = first; i < end; ++i)
            for_each_tile_reached(tiles, reach(inputs, i), [&](uint32_t t) { tiles.elements[cursor[t]++] = i; });
    });
}

void draw_unordered_elements(WorkerPool& pool, const RenderModeEntry& mode, const BandInputs& inputs, uint32_t count,
                             const ViewTarget& target) {
    Band whole = make_band(BandKind::whole_view, 0, inputs.view_width, inputs.view_height);
    Chunking split = chunking(count, pool);
    run_jobs(pool, split.chunks, [&](uint32_t chunk) {
        ViewTarget own = target;
        auto [first, end] = chunk_range(split, count, chunk);
        for (uint32_t i = first; i < end; ++i) mode.draw(inputs, {whole, whole}, i, own);
    });
}

void run_tile_job(FrameTiles& tiles, WorkerPool& pool, const ViewTarget& target, const TileJob& job) {
    std::vector<uint32_t>& order = tiles.run_order;
    order.resize(tiles.areas.size());
    std::iota(order.begin(), order.end(), 0u);
    auto load = [&](uint32_t tile) { return tiles.element_start[tile + 1] - tiles.element_start[tile]; };
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return load(a) > load(b); });
    run_jobs(pool, static_cast<uint32_t>(order.size()), [&](uint32_t k) {
        uint32_t tile = order[k];
        ViewTarget own = target;
        job(tiles.areas[tile], tile_elements(tiles, tile), own);
    });
}

}  // namespace veltrana
