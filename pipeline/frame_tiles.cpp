/*
 * Cuts the view's bands into strips of rows and sorts elements (faces or edges) into per-tile
 * lists, so that threads can draw tiles independently. A strip height is picked first, the layout
 * then fills the tile areas and the row lookup, and binning turns each element's reach into tile
 * numbers through that lookup. Binning counts, sums and then fills, so its lists follow index
 * order whatever the thread count. Running a tile job reads those lists, so the layout and the
 * binning must come before it, in that order. Layout, lists and scratch buffers all live in the
 * one FrameTiles, reused from frame to frame.
 */
#include "pipeline/frame_tiles.h"

#include <emmintrin.h>

#include <algorithm>
#include <numeric>
#include <utility>

#include "pipeline/band_dispatch.h"
#include "pipeline/vertex_inputs.h"
#include "raster/float_walk.h"

namespace veltrana {

namespace {

constexpr uint32_t elements_per_chunk = 4096;

// `leftmost`: the band at the left edge of its rows, whose tiles tile_of_row gives.
void add_band_tiles(FrameTiles& tiles, const Band& band, bool leftmost) {
    // Taken before the band's own strips are appended, so it is the index of the first of them.
    tiles.band_first_tile.push_back(static_cast<uint32_t>(tiles.areas.size()));
    for (int row = band.row_start; row < band.row_end; row += tiles.strip_height) {
        // The last strip is cut off at the band's end: 100 rows in strips of 30 give 30, 30, 30
        // and 10.
        auto end = static_cast<uint16_t>(std::min<int>(row + tiles.strip_height, band.row_end));
        tiles.areas.push_back({band, {static_cast<uint16_t>(row), end, band.col_start, band.col_end}});
    }
    // Rows map to tiles by division from the band's start: with strips of 30 in a band starting at
    // row 0, row 65 is in the band's third tile. Bands that share their rows with a left neighbour
    // are left out, or they would overwrite its entries.
    if (leftmost)
        for (int row = band.row_start; row < band.row_end; ++row)
            tiles.tile_of_row[row] = tiles.band_first_tile.back() + (row - band.row_start) / tiles.strip_height;
    tiles.banded_rows_end = std::max<int>(tiles.banded_rows_end, band.row_end);
}

void start_layout(FrameTiles& tiles, int tile_rows, bool bins_columns, int view_width, int view_height) {
    tiles.view_width = view_width;
    tiles.view_height = view_height;
    tiles.areas.clear();
    tiles.band_first_tile.clear();
    // Rows no band covers keep tile 0, so lookups have to stop at banded_rows_end.
    tiles.tile_of_row.assign(static_cast<std::size_t>(view_height), 0);
    tiles.banded_rows_end = 0;
    // At least 1, because the strip loop steps by this height and the row lookup divides by it.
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

// The reach within the view's rows and one column either side: the tiles it meets stay the same.
ClippedReach clipped_reach(const ElementReach& reach, int view_width, int view_height) {
    // A reach wholly above or below the view ends up with equal first and end rows, which meets no
    // tile.
    auto row = [&](int32_t y) { return static_cast<uint16_t>(std::clamp<int32_t>(y, 0, view_height)); };
    // Columns -1 and view_width survive as marks for "off to the side": in a view 640 wide, 700 ..
    // 800 becomes 640 .. 640, which the right-hand test x_first < view_width still rejects.
    auto column = [&](int32_t x) { return static_cast<int16_t>(std::clamp<int32_t>(x, -1, view_width)); };
    return {row(reach.y_first), row(reach.y_end), column(reach.x_first), column(reach.x_last)};
}

// Calls visit(tile) for the left band's tiles of rows top .. bottom - 1, top to bottom.
template <typename Visit>
void visit_row_run(const FrameTiles& tiles, int top, int bottom, Visit&& visit) {
    // Needs top < bottom, which the callers check: `bottom` is exclusive, so the last row looked
    // up is bottom - 1.
    uint32_t last = tiles.tile_of_row[bottom - 1];
    for (uint32_t tile = tiles.tile_of_row[top]; tile <= last; ++tile) visit(tile);
}

// Calls visit(tile) for every tile the reach meets, band by band, strips top to bottom.
template <typename Visit>
void for_each_tile_reached(const FrameTiles& tiles, const ClippedReach& reach, Visit&& visit) {
    if (!tiles.bins_columns) {  // the bands follow each other down the view: their tiles are one run
        // Columns are not tested here, so an element beside the view is still listed for the
        // strips of its rows.
        int bottom = std::min<int>(reach.y_end, tiles.banded_rows_end);
        if (reach.y_first < bottom) visit_row_run(tiles, reach.y_first, bottom, visit);
        return;
    }
    const QuadrantTiles& q = tiles.quadrants;
    // Both flags can hold: an element that crosses right_column goes into the lists of both sides.
    bool left = reach.x_last >= 0 && reach.x_first < q.right_column;
    bool right = reach.x_last >= q.right_column && reach.x_first < tiles.view_width;
    for (int lower = 0; lower < 2; ++lower) {
        int top = std::max<int>(reach.y_first, lower != 0 ? q.lower_row : 0);
        int bottom = std::min<int>(reach.y_end, lower != 0 ? tiles.banded_rows_end : q.lower_row);
        // Skips the half of the view the element does not enter, and keeps empty row ranges away
        // from visit_row_run.
        if (top >= bottom) continue;
        if (left) visit_row_run(tiles, top, bottom, visit);
        // Only left tiles are in the row lookup; the right band has the same strips, so its tile
        // is a fixed distance further on.
        uint32_t offset = q.right_offset[lower];
        if (right) visit_row_run(tiles, top, bottom, [&](uint32_t tile) { visit(tile + offset); });
    }
}

// x and y of a point in the two lowest lanes.
__m128 plane_point(const Float3& p) { return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&p))); }

struct Chunking {
    uint32_t chunks;
    uint32_t per_chunk;
};

// Small counts stay in one chunk, and large ones get at most four chunks per participant. 12290
// elements with three or more chunks allowed give 3 chunks of 4097, the last one holding 4096. A
// count of 0 still gives one chunk, with an empty range.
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

int strip_rows(const FrameTiles& tiles, const WorkerPool& pool, BandKind kind, int view_width, int view_height) {
    if (tiles.tile_rows > 0) return tiles.tile_rows;
    // Quadrant bands are half as wide, so the same pixel budget allows them taller strips.
    int band_width = std::max(kind == BandKind::quadrant ? view_width / 2 : view_width, 1);
    int tallest = std::max(tallest_tile_rows, tile_pixel_budget / band_width);
    if (pool_participants(pool) == 1) return tallest;  // nothing to share out: each strip costs set-up only
    // Left and right quadrants each have their own strips, so the rows to share out count twice.
    // For 640 x 480 and 4 participants, quadrants get 960 / 16 = 60 rows and the other layouts 480
    // / 16 = 30.
    int rows_of_all_bands = kind == BandKind::quadrant ? 2 * view_height : view_height;
    int rows = rows_of_all_bands / (tiles_per_participant * pool_participants(pool));
    return std::clamp(rows, shortest_tile_rows, tallest);
}

int edge_strip_rows(const FrameTiles& tiles, const WorkerPool& pool, int view_height) {
    if (tiles.tile_rows > 0) return tiles.tile_rows;
    return std::max(view_height / (edge_strips_per_participant * pool_participants(pool)), shortest_tile_rows);
}

int mode_strip_rows(const FrameTiles& tiles, const WorkerPool& pool, const RenderModeEntry& mode, int view_width,
                    int view_height) {
    // No band is taller than the view, so each band becomes a single tile.
    if (mode.whole_band_tiles) return view_height;
    if (mode.walk == WalkKind::edges) return edge_strip_rows(tiles, pool, view_height);
    return strip_rows(tiles, pool, mode.band_kind, view_width, view_height);
}

// Replaces the areas and the row lookup but leaves the element lists alone: they belong to the
// previous layout until bin_elements runs again.
void lay_out_tiles(FrameTiles& tiles, BandKind kind, int view_width, int view_height, int tile_rows) {
    start_layout(tiles, tile_rows, kind == BandKind::quadrant, view_width, view_height);
    for (uint32_t b = 0; b < band_count(kind); ++b)
        add_band_tiles(tiles, make_band(kind, b, view_width, view_height), kind != BandKind::quadrant || b % 2 == 0);
    // The closing entry lets a band's tile count be read as the difference of two neighbours, for
    // the last band too.
    tiles.band_first_tile.push_back(static_cast<uint32_t>(tiles.areas.size()));
    if (kind != BandKind::quadrant) return;
    const std::vector<uint32_t>& first = tiles.band_first_tile;
    // Bands come as upper left, upper right, lower left, lower right. The left band's tile count
    // is therefore the distance to its right neighbour's matching strip.
    tiles.quadrants = {make_band(kind, 2, view_width, view_height).row_start,
                       make_band(kind, 1, view_width, view_height).col_start,
                       {first[1] - first[0], first[3] - first[2]}};
}

void lay_out_whole_view_tiles(FrameTiles& tiles, int view_width, int view_height, int tile_rows) {
    lay_out_tiles(tiles, BandKind::whole_view, view_width, view_height, tile_rows);
}

// The three corners rounded and saturated as screen_point does, x and y side by side in 16-bit
// lanes, then their least and greatest in one go: no branch on the corners' order.
ElementReach face_reach(const BandInputs& inputs, uint32_t face_index) {
    const Face& face = inputs.mesh.faces[face_index];
    const Float3* view = inputs.mesh.view_positions.data();
    __m128i ab = _mm_cvtps_epi32(_mm_movelh_ps(plane_point(view[face.a]), plane_point(view[face.b])));
    __m128i c = _mm_cvtps_epi32(plane_point(view[face.c]));
    __m128i corners = _mm_packs_epi32(ab, _mm_shuffle_epi32(c, _MM_SHUFFLE(1, 0, 1, 0)));  // a, b, c, c
    __m128i later = _mm_srli_si128(corners, 4), last = _mm_srli_si128(corners, 8);
    // Shifting by one and by two points brings b and c under a, so the lowest 32 bits hold the
    // result over all three, x in the low half and y in the high half. Corners (3,10), (7,2),
    // (5,6) give least (3,2) and most (7,10), hence rows 2 .. 9.
    uint32_t least = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_min_epi16(_mm_min_epi16(corners, later), last)));
    uint32_t most = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_max_epi16(_mm_max_epi16(corners, later), last)));
    auto high = [](uint32_t pair) { return static_cast<int16_t>(pair >> 16); };
    auto low = [](uint32_t pair) { return static_cast<int16_t>(pair & 0xFFFF); };
    // Rows y0 .. y2 - 1 are walked; spans stay between the vertices' columns.
    return {high(least), high(most), low(least), low(most)};
}

namespace {

// The depths play no part in whether a walk draws: they are left at 0.
template <CoversNoPixel covers_no_pixel>
ElementReach drawn_face_reach(const BandInputs& inputs, uint32_t face_index) {
    const Face& face = inputs.mesh.faces[face_index];
    const Float3* view = inputs.mesh.view_positions.data();
    TriangleCorners corners{{screen_point(view[face.a]), screen_point(view[face.b]), screen_point(view[face.c])}, {}};
    const ScreenPoint* p = corners.p;
    ElementReach reach{std::min({p[0].y, p[1].y, p[2].y}), std::max({p[0].y, p[1].y, p[2].y}),
                       std::min({p[0].x, p[1].x, p[2].x}), std::max({p[0].x, p[1].x, p[2].x})};
    // Only faces of 1 to tiny_triangle_rows rows are worth the exact test; a flat one is already
    // empty, and a taller one keeps its whole box.
    if (reach.y_first == reach.y_end || reach.y_end - reach.y_first > tiny_triangle_rows) return reach;
    // Tested against the whole view, not one tile, because this one reach serves all the tiles.
    Band view_rows{0, static_cast<uint16_t>(inputs.view_height), 0, static_cast<uint16_t>(inputs.view_width)};
    // The target carries only the view's size, so the test must not touch pixels or depths. An
    // empty row range then keeps the face out of all the lists.
    if (covers_no_pixel(corners, view_rows, {nullptr, nullptr, inputs.view_width, inputs.view_height}))
        reach.y_end = reach.y_first;
    return reach;
}

}  // namespace

ElementReach flat_face_reach(const BandInputs& inputs, uint32_t face_index) {
    return drawn_face_reach<flat_triangle_covers_no_pixel>(inputs, face_index);
}

ElementReach gouraud_face_reach(const BandInputs& inputs, uint32_t face_index) {
    return drawn_face_reach<gouraud_triangle_covers_no_pixel>(inputs, face_index);
}

ElementReach float_face_reach(const BandInputs& inputs, uint32_t face_index) {
    return drawn_face_reach<float_triangle_covers_no_pixel>(inputs, face_index);
}

ElementReach edge_reach(const BandInputs& inputs, uint32_t edge_index) {
    const Edge& edge = inputs.mesh.edges[edge_index];
    ScreenPoint p = screen_point(inputs.mesh.view_positions[edge.first]);
    ScreenPoint q = screen_point(inputs.mesh.view_positions[edge.second]);
    // Both end rows are drawn, hence the + 1: a horizontal edge on row 5 reaches rows 5 .. 6
    // exclusive and is still binned.
    return {std::min(p.y, q.y), std::max(p.y, q.y) + 1, std::min(p.x, q.x), std::max(p.x, q.x)};
}

// Each element's reach is worked out once: the counting pass keeps it for the filling pass.
void bin_elements(FrameTiles& tiles, WorkerPool& pool, const BandInputs& inputs, uint32_t count, ReachOf reach) {
    const std::size_t tile_count = tiles.areas.size();
    Chunking split = chunking(count, pool);
    tiles.chunk_counts.assign(split.chunks * tile_count, 0);
    if (tiles.reaches.size() < count) tiles.reaches.resize(count);
    // Each chunk writes only its own row of counts and its own range of reaches, so the jobs need
    // no locking. All must be done before the counts are summed.
    run_jobs(pool, split.chunks, [&](uint32_t chunk) {
        uint32_t* counts = tiles.chunk_counts.data() + chunk * tile_count;
        auto [first, end] = chunk_range(split, count, chunk);
        for (uint32_t i = first; i < end; ++i) {
            ClippedReach clipped = clipped_reach(reach(inputs, i), tiles.view_width, tiles.view_height);
            tiles.reaches[i] = clipped;
            for_each_tile_reached(tiles, clipped, [&](uint32_t t) { ++counts[t]; });
        }
    });
    // Tile-major, chunk-minor offsets: each tile's list holds chunk 0's elements, then chunk 1's...
    tiles.element_start.assign(tile_count + 1, 0);
    uint32_t total = 0;
    for (std::size_t t = 0; t < tile_count; ++t) {
        tiles.element_start[t] = total;
        for (uint32_t chunk = 0; chunk < split.chunks; ++chunk) {
            // With chunk 0 counting 2 and 1 for two tiles and chunk 1 counting 1 and 3, the slots
            // become 0 and 3 for chunk 0, 2 and 4 for chunk 1, and element_start 0, 3, 7.
            uint32_t& slot = tiles.chunk_counts[chunk * tile_count + t];
            uint32_t n = slot;
            slot = total;  // from here on: where this chunk's next element of tile t goes
            total += n;
        }
    }
    tiles.element_start[tile_count] = total;
    // Grows only, so the vector may be longer than the lists; element_start marks what is valid.
    if (tiles.elements.size() < total) tiles.elements.resize(total);
    // The same split and the kept reaches repeat the counting pass's visits exactly, so each
    // cursor fills just the slots reserved for it.
    run_jobs(pool, split.chunks, [&](uint32_t chunk) {
        uint32_t* cursor = tiles.chunk_counts.data() + chunk * tile_count;
        auto [first, end] = chunk_range(split, count, chunk);
        for (uint32_t i = first; i < end; ++i)
            for_each_tile_reached(tiles, tiles.reaches[i], [&](uint32_t t) { tiles.elements[cursor[t]++] = i; });
    });
}

void draw_unordered_elements(WorkerPool& pool, const RenderModeEntry& mode, const BandInputs& inputs, uint32_t count,
                             const ViewTarget& target) {
    // The whole view serves as both band and tile, so chunks may write anywhere in it at the same
    // time.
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
    // Reads one entry past the tile, so the lists must have been binned for the current layout.
    auto load = [&](uint32_t tile) { return tiles.element_start[tile + 1] - tiles.element_start[tile]; };
    // Stable, so tiles with equal loads keep their layout order. Only the starting order of tiles
    // changes, not the order of elements within one.
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return load(a) > load(b); });
    run_jobs(pool, static_cast<uint32_t>(order.size()), [&](uint32_t k) {
        uint32_t tile = order[k];
        ViewTarget own = target;
        job(tiles.areas[tile], tile_elements(tiles, tile), own);
    });
}

}  // namespace veltrana
