#pragma once
// The frame's tiles: every band of the mode's layout cut into strips of rows, and for each
// tile the elements (faces or edges) that may touch it, in walk order. A tile is
// drawn by one thread from start to end, so each pixel still sees its elements in the order
// the band walk gives them: the picture is the bands' picture whatever the thread count.
#include <cstdint>
#include <span>
#include <vector>

#include "pipeline/band_inputs.h"
#include "pipeline/mode_table.h"
#include "pipeline/worker_pool.h"

namespace veltrana {

// Tile heights chosen from the thread count: tall tiles cost less set-up per face, short ones
// share the rows out more evenly among many threads. On a narrow view a strip may be taller,
// up to tile_pixel_budget pixels, which its frame and depth words still keep in the cache.
inline constexpr int tallest_tile_rows = 32;
inline constexpr int tile_pixel_budget = 32768;
inline constexpr int shortest_tile_rows = 12;
inline constexpr int tiles_per_participant = 4;

// An element's reach clipped to the view, as the binning keeps it between counting and filling.
struct ClippedReach {
    uint16_t y_first, y_end;
    int16_t x_first, x_last;
};

// Quadrants: the lower bands start at `lower_row`, the right ones at `right_column`; a right
// band's strips are its left neighbour's, `right_offset[lower]` tiles on.
struct QuadrantTiles {
    int lower_row;
    int right_column;
    uint32_t right_offset[2];
};

struct FrameTiles {
    std::vector<TileArea> areas;
    std::vector<uint32_t> band_first_tile;  // per band, then one past the last tile
    int tile_rows = 0;     // rows of a strip asked for; 0: chosen from the thread count
    int strip_height = 1;  // rows of a strip in the current layout
    bool bins_columns = false;              // bands that split the columns (quadrants)
    int view_width = 0, view_height = 0;    // of the current layout
    // Tile t's elements are elements[element_start[t]] .. elements[element_start[t + 1] - 1].
    std::vector<uint32_t> element_start;
    std::vector<uint32_t> elements;
    // Per view row, its tile in the band at the left edge, and the end of the rows the bands cover.
    std::vector<uint32_t> tile_of_row;
    int banded_rows_end = 0;
    QuadrantTiles quadrants{};  // while bins_columns
    std::vector<uint32_t> chunk_counts;  // scratch of the binning: chunks x tiles
    std::vector<ClippedReach> reaches;   // scratch of the binning: each element's reach, kept between its passes
    std::vector<uint32_t> run_order;     // scratch of a tile job: the busiest tiles first
};

// The strip height for a layout: `tiles.tile_rows` when set, else about tiles_per_participant
// strips for every thread of the pool, and for a pool of one the tallest strips.
int strip_rows(const FrameTiles& tiles, const WorkerPool& pool, BandKind kind, int view_width, int view_height);

// Every strip a line crosses sets the line up again, so the line modes' strips are taller:
// `tiles.tile_rows` when set, else about edge_strips_per_participant for every thread.
inline constexpr int edge_strips_per_participant = 2;
int edge_strip_rows(const FrameTiles& tiles, const WorkerPool& pool, int view_height);

// The strip height of a mode's main walk: its whole bands, the line strips or the usual ones.
int mode_strip_rows(const FrameTiles& tiles, const WorkerPool& pool, const RenderModeEntry& mode, int view_width,
                    int view_height);

// The bands of a layout as the mode's band kind defines them, each cut into strips.
void lay_out_tiles(FrameTiles& tiles, BandKind kind, int view_width, int view_height, int tile_rows);
// One band over the whole view, cut into strips: for the passes that cover every pixel.
void lay_out_whole_view_tiles(FrameTiles& tiles, int view_width, int view_height, int tile_rows);

ElementReach face_reach(const BandInputs& inputs, uint32_t face_index);
ElementReach edge_reach(const BandInputs& inputs, uint32_t edge_index);
// The face's reach, or none where the walk of mode 1 (of mode 2, corners in their order; of
// the float generation) would draw no pixel of it in the view.
ElementReach flat_face_reach(const BandInputs& inputs, uint32_t face_index);
ElementReach gouraud_face_reach(const BandInputs& inputs, uint32_t face_index);
ElementReach float_face_reach(const BandInputs& inputs, uint32_t face_index);

// Puts each of elements 0 .. count - 1 into the list of every tile its reach meets, in index
// order, counting and filling in slices on the pool.
void bin_elements(FrameTiles& tiles, WorkerPool& pool, const BandInputs& inputs, uint32_t count, ReachOf reach);

inline std::span<const uint32_t> tile_elements(const FrameTiles& tiles, std::size_t tile) {
    return {tiles.elements.data() + tiles.element_start[tile], tiles.element_start[tile + 1] - tiles.element_start[tile]};
}

// Elements whose pixels come out the same in any order (the nodes: one word each, all of one
// colour) need no tiles: slices of 0 .. count - 1 are drawn on the pool over the whole view.
void draw_unordered_elements(WorkerPool& pool, const RenderModeEntry& mode, const BandInputs& inputs, uint32_t count,
                             const ViewTarget& target);

// Runs the job once per tile on the pool, each with its own copy of the target. Tiles with
// the most elements start first, so the last tiles to finish are short ones.
void run_tile_job(FrameTiles& tiles, WorkerPool& pool, const ViewTarget& target, const TileJob& job);

}  // namespace veltrana
