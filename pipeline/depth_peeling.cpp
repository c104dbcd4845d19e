/*
 * Turns per-pixel fragment counts into one packed array of depth runs and shades the frame from
 * it. Counts are summed within each row and then across rows, so every row knows its start and can
 * set up its pixels in parallel. Tiles then insert, order and shade on their own copies of the
 * target, all sharing the one array. The counts must be final before the call, since they fix the
 * array's size and the length of each run.
 */
#include "pipeline/depth_peeling.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>
#include <vector>

#include "pipeline/element_drawers.h"
#include "pipeline/view_buffers.h"
#include "scene/feedback.h"

namespace veltrana {

namespace {

constexpr uint32_t rows_per_job = 16;

// Calls row(y) for every row of the view, a few rows per job on the pool.
template <typename Row>
void for_each_row(WorkerPool& pool, int height, Row&& row) {
    auto rows = static_cast<uint32_t>(height);
    // The division rounds up so that a short last group gets a job: 20 rows give (20 + 15) / 16 =
    // 2 jobs, the second with rows 16 to 19.
    run_jobs(pool, (rows + rows_per_job - 1) / rows_per_job, [&](uint32_t job) {
        for (uint32_t y = job * rows_per_job; y < std::min(rows, (job + 1) * rows_per_job); ++y) row(y);
    });
}

// first[y] = the fragments of the rows above y; first[height] = the total.
std::vector<std::size_t> row_firsts(WorkerPool& pool, const ViewTarget& target) {
    const auto width = static_cast<std::size_t>(target.width);
    std::vector<std::size_t> first(static_cast<std::size_t>(target.height) + 1, 0);
    for_each_row(pool, target.height, [&](uint32_t y) {
        const uint8_t* counts = target.layer_count + y * width;
        // Each row writes only its own entry, so the jobs need no lock. The running sum below
        // turns row totals 3, 0, 2 into starts 0, 3, 3, 5.
        first[y + 1] = std::accumulate(counts, counts + width, std::size_t{0});
    });
    std::partial_sum(first.begin(), first.end(), first.begin());
    return first;
}

// Each counted pixel's run start in the AuxBuffer, pixels in row order, its depths all far
// and none placed yet.
void open_runs(WorkerPool& pool, const ViewTarget& target, const std::vector<std::size_t>& first, float* lists) {
    const auto width = static_cast<std::size_t>(target.width);
    for_each_row(pool, target.height, [&](uint32_t y) {
        std::fill(lists + first[y], lists + first[y + 1], depth_far_float);
        std::size_t start = first[y];
        for (std::size_t p = y * width; p < (y + 1) * width; ++p) {
            // A pixel without fragments keeps its old start word, so a reader must look at the
            // count first.
            if (target.layer_count[p] == 0) continue;
            target.aux[p] = static_cast<uint32_t>(start);
            target.shadow_mask[p] = 0;
            start += target.layer_count[p];
        }
    });
}

}  // namespace

bool take_fragment_storage(Block<float>& storage, std::size_t count) { return allocate_block(storage, count); }

PeelingFrame draw_peeled_layers(FrameState& frame, const RenderModeEntry& mode, const BandInputs& inputs,
                                const ViewTarget& target, FragmentStorageSource storage) {
    std::vector<std::size_t> first = row_firsts(frame.pool, target);
    PeelingFrame result{first.back(), false};
    if (result.fragments == 0) return result;
    Block<float> lists;
    // Run starts are 32-bit words of the AuxBuffer.
    if (result.fragments > std::numeric_limits<uint32_t>::max() || !storage(lists, result.fragments)) {
        report_storage_failure(frame);
        return result;
    }
    if (frame.storage_failure != nullptr) frame.storage_failure->shown = false;
    open_runs(frame.pool, target, first, lists.data());
    FrameTiles& tiles = frame.tiles;
    lay_out_tiles(tiles, mode.band_kind, target.width, target.height,
                  strip_rows(tiles, frame.pool, mode.band_kind, target.width, target.height));
    bin_elements(tiles, frame.pool, inputs, frame.mesh.face_count, face_reach);
    // The lists are set only in this copy, so the caller's target is not left pointing at storage
    // that ends with this call.
    ViewTarget with_runs = target;
    with_runs.fragment_lists = lists.data();
    run_tile_job(tiles, frame.pool, with_runs, [&](const TileArea& area, std::span<const uint32_t> faces,
                                                   ViewTarget& own) {
        // All depths go in before the runs are ordered, and ordering ends before any face is
        // shaded, because a face's layer is its place in the finished run.
        for (uint32_t face : faces) insert_face_fragments(inputs, area, face, own);
        order_tile_fragment_runs(area, own);
        for (uint32_t face : faces) mode.draw(inputs, area, face, own);
    });
    result.drawn = true;
    return result;
}

}  // namespace veltrana
