// Views run on the pool, each on its worker's own buffers; the flags are a union over views,
// so neither the order of views nor the worker that draws one changes the result. Only the
// rectangle the object's vertices cover is cleared and read: no fill writes outside it.
#include "meshops/visibility_survey.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <unordered_set>

#include "meshops/nearest_depths.h"
#include "pipeline/vertex_inputs.h"
#include "raster/raster.h"

namespace veltrana {

namespace {

// Widened before multiplying; a window holds 1,000,000 cells, and each worker has its own depth
// for all of them.
constexpr std::size_t survey_cells = static_cast<std::size_t>(survey_size) * survey_size;
// Marks a cell no face has covered. It is above every valid face index, so the check against
// face_count that reads the ids also skips empty cells.
constexpr uint32_t no_face = 0xFFFFFFFFu;
// A round is this many views per worker: with 4 workers, 64 views are drawn between two progress
// reports.
constexpr uint32_t views_per_worker_and_report = 16;

// Rows and columns first .. last (inclusive) of the window; empty when first > last.
struct CellRectangle {
    int32_t x0, y0, x1, y1;
};

// One worker's buffers. Points, depth and ids are overwritten by each view; `seen` is not cleared
// between views and gathers the results of all the views this worker draws.
struct SurveyScratch {
    NearestFirstScratch nearest_first;
    Block<Float3> transformed;
    Block<SurveyPoint> points;
    Block<float> depth;
    Block<uint32_t> ids;   // face surveys only
    Block<uint8_t> seen;   // flags or bits
};

// Appends a_count * bc_count * bc_count views, with b and c starting from 0 and c changing
// fastest.
void add_runs(std::vector<SurveyView>& views, int32_t a_first, int32_t a_step, int a_count, int32_t bc_step,
              int bc_count) {
    for (int i = 0; i < a_count; ++i)
        for (int j = 0; j < bc_count; ++j)
            for (int k = 0; k < bc_count; ++k) views.push_back({a_first + i * a_step, j * bc_step, k * bc_step});
}

// Everything a worker needs for its views, so that no view allocates: a worker thread has
// no one to report a failure to.
bool allocate_scratch(std::vector<SurveyScratch>& scratch, std::size_t workers, const SurveyObject& object,
                      bool with_ids, std::size_t seen_bytes) {
    scratch.resize(workers);
    for (SurveyScratch& s : scratch) {
        if (!allocate_block(s.transformed, object.vertex_count, 16) || !allocate_block(s.points, object.vertex_count) ||
            !allocate_block(s.depth, survey_cells) || !allocate_block(s.seen, seen_bytes) ||
            (with_ids && !allocate_block(s.ids, survey_cells)))
            return false;
        // Only the vertex survey draws through the nearest-first path; the face survey needs the
        // ids instead.
        if (!with_ids) reserve_nearest_first(s.nearest_first, survey_size, object.face_count);
    }
    return true;
}

// Survey points of the view and the window cells their rounded positions cover.
CellRectangle place_points(const SurveyObject& object, SurveyView view, SurveyScratch& s) {
    survey_points(survey_matrix(view), object.points, object.vertex_count, s.transformed.data());
    // Starts inside out, so the first vertex sets all four edges, and an object without vertices
    // leaves the rectangle empty.
    CellRectangle r{survey_size, survey_size, -1, -1};
    for (uint32_t v = 0; v < object.vertex_count; ++v) {
        const Float3& p = s.transformed[v];
        SurveyPoint q{screen_point(p), p.z};
        s.points[v] = q;
        r = {std::min<int32_t>(r.x0, q.at.x), std::min<int32_t>(r.y0, q.at.y), std::max<int32_t>(r.x1, q.at.x),
             std::max<int32_t>(r.y1, q.at.y)};
    }
    // Clamping keeps an object wholly outside the window empty: with every x at 1200 or more, x0
    // stays at least 1200 while x1 becomes 999. Callers must test for this before filling.
    return {std::max(r.x0, 0), std::max(r.y0, 0), std::min(r.x1, survey_size - 1), std::min(r.y1, survey_size - 1)};
}

// The rectangle must not be empty and must lie inside the window; with x0 beyond x1 + 1, std::fill
// would get a reversed range.
template <typename T>
void fill_rectangle(T* cells, const CellRectangle& r, T value) {
    for (int32_t y = r.y0; y <= r.y1; ++y) {
        T* row = cells + static_cast<std::size_t>(y) * survey_size;
        std::fill(row + r.x0, row + r.x1 + 1, value);
    }
}

// Draws every face with its own index as the colour, so after the depth test each cell names the
// face nearest there.
void survey_faces_in_view(const SurveyObject& object, SurveyView view, SurveyScratch& s) {
    CellRectangle r = place_points(object, view, s);
    if (r.x0 > r.x1 || r.y0 > r.y1) return;
    // Depth and ids are reset together: an id left from this worker's previous view would mark a
    // face that this view does not show.
    fill_rectangle(s.depth.data(), r, survey_far);
    fill_rectangle(s.ids.data(), r, no_face);
    for (uint32_t f = 0; f < object.face_count; ++f) {
        const Face& face = object.faces[f];
        const SurveyPoint &a = s.points[face.a], &b = s.points[face.b], &c = s.points[face.c];
        draw_flat_triangle_float_depth(a.at, b.at, c.at, a.z, b.z, c.z, f, survey_size, survey_size, s.ids.data(),
                                       s.depth.data());
    }
    // Read only after the last face is drawn, since a later, nearer face may still take over a
    // cell.
    for (int32_t y = r.y0; y <= r.y1; ++y) {
        const uint32_t* row = s.ids.data() + static_cast<std::size_t>(y) * survey_size;
        for (int32_t x = r.x0; x <= r.x1; ++x)
            if (row[x] < object.face_count) s.seen[row[x]] = 1;
    }
}

// Looks at the cell and its neighbours, clipped to the window: at (0, 0) only four cells are read.
// One matching cell is enough, which allows for the vertex's position having been rounded to a
// cell.
bool depth_matches(const float* depth, int32_t x, int32_t y, float z) {
    for (int32_t row = std::max(y - 1, 0); row <= std::min(y + 1, survey_size - 1); ++row)
        for (int32_t column = std::max(x - 1, 0); column <= std::min(x + 1, survey_size - 1); ++column) {
            float d = depth[static_cast<std::size_t>(row) * survey_size + column];
            // The tolerance is only a few float steps wide. At d = 500 a step is about 0.00003, so
            // both bounds round to three steps away; with the lower one excluded, z passes from
            // two steps below d to three above.
            if (d - survey_depth_tolerance < z && z <= d + survey_depth_tolerance) return true;
        }
    return false;
}

// Draws depths without ids, then compares each vertex's own depth with what was drawn around it. A
// vertex hidden behind a nearer face finds no matching depth there.
void survey_vertices_in_view(const SurveyObject& object, SurveyView view, SurveyScratch& s) {
    CellRectangle r = place_points(object, view, s);
    if (r.x0 > r.x1 || r.y0 > r.y1) return;
    // Whole tiles around the cells read, so the tiles' farthest depths see only this view.
    auto tile_floor = [](int32_t v) { return v / depth_tile_size * depth_tile_size; };
    // Last cell of the tile, cut off at the window's edge in case the window is not a whole number
    // of tiles.
    auto tile_end = [](int32_t v) { return std::min(v / depth_tile_size * depth_tile_size + depth_tile_size, survey_size) - 1; };
    // Widened by one cell on each side before rounding to tiles, because depth_matches also reads
    // the neighbours of the outermost vertices; uncleared, those would hold an earlier view's
    // depths.
    CellRectangle cleared{tile_floor(std::max(r.x0 - 1, 0)), tile_floor(std::max(r.y0 - 1, 0)),
                          tile_end(std::min(r.x1 + 1, survey_size - 1)), tile_end(std::min(r.y1 + 1, survey_size - 1))};
    fill_rectangle(s.depth.data(), cleared, survey_far);
    draw_depths_nearest_first(object.faces, object.face_count, s.points.data(), survey_size, survey_far,
                              s.depth.data(), s.nearest_first);
    for (uint32_t v = 0; v < object.vertex_count; ++v) {
        // Set by an earlier view of this worker. The result is a union, so testing again could add
        // nothing.
        if (bit_is_set(s.seen.data(), v)) continue;
        const SurveyPoint& p = s.points[v];
        // Without this, a vertex at x = 1000 would be judged by column 999, since depth_matches
        // clips its columns to the window.
        if (p.at.x < 0 || p.at.y < 0 || p.at.x >= survey_size || p.at.y >= survey_size) continue;
        if (depth_matches(s.depth.data(), p.at.x, p.at.y, p.z)) set_bit(s.seen.data(), v);
    }
}

// The views without the repeats of the same three counters (the tables' shared boundary
// values): a repeated view sees exactly what it saw the first time.
std::vector<SurveyView> distinct_views(std::span<const SurveyView> views) {
    // Packs the counters into 20 bits each. Negative ones stay distinct after masking (-17 becomes
    // 0xFFFEF), but counters 2^20 apart would collide. 0 and 256 count as different views although
    // they are a whole turn apart.
    auto key = [](const SurveyView& v) {
        auto part = [](int32_t counter) { return static_cast<uint64_t>(static_cast<uint32_t>(counter) & 0xFFFFF); };
        return (part(v.a) << 40) | (part(v.b) << 20) | part(v.c);
    };
    std::unordered_set<uint64_t> taken;
    std::vector<SurveyView> distinct;
    for (const SurveyView& v : views)
        if (taken.insert(key(v)).second) distinct.push_back(v);
    return distinct;
}

// Every distinct view once, on `scratch.size()` workers, reporting after each round of views.
template <typename ViewWork>
void run_views(std::span<const SurveyView> table, WorkerPool& pool, const SurveyProgress& progress,
               std::vector<SurveyScratch>& scratch, ViewWork&& work) {
    const std::vector<SurveyView> views = distinct_views(table);
    const auto total = static_cast<uint32_t>(views.size());
    const auto workers = static_cast<uint32_t>(scratch.size());
    std::atomic<uint32_t> next{0};
    for (uint32_t done = 0; done < total;) {
        // With 4 workers and 729 views, eleven rounds of 64 reach 704 and a twelfth draws the last
        // 25.
        uint32_t end = std::min(total, done + workers * views_per_worker_and_report);
        // Each worker leaves the round by taking one number too many, so the counter ends past
        // `end`; without this reset the next round would skip views.
        next.store(done);
        // Job k uses scratch[k] alone, so jobs share only the counter. All jobs must have finished
        // before `done` moves on, and before the flags are merged.
        run_jobs(pool, workers, [&](uint32_t k) {
            for (uint32_t i; (i = next.fetch_add(1)) < end;) work(views[i], scratch[k]);
        });
        done = end;
        char text[96];
        std::snprintf(text, sizeof text, "%s %u / %u", progress.text, done, total);
        report_progress(progress.feedback, text);
    }
}

// At least one, because merge_seen reads the first worker's buffer even for an empty table; no
// more than the views, because each further worker costs a full set of buffers.
std::size_t worker_count(const WorkerPool& pool, std::size_t views) {
    return std::max<std::size_t>(1, std::min<std::size_t>(static_cast<std::size_t>(pool_participants(pool)), views));
}

// The workers' flags or bits ORed into the first worker's.
void merge_seen(std::vector<SurveyScratch>& scratch, std::size_t bytes, std::vector<uint8_t>& seen) {
    seen.assign(scratch[0].seen.data(), scratch[0].seen.data() + bytes);
    // A bytewise OR serves both layouts, one flag per byte and eight bits per byte.
    for (std::size_t k = 1; k < scratch.size(); ++k)
        for (std::size_t i = 0; i < bytes; ++i) seen[i] = static_cast<uint8_t>(seen[i] | scratch[k].seen[i]);
}

// The flags or bits `seen_bytes` long that `view_work` sets over all views; false after
// "Memory fail.", with `seen` empty.
template <typename ViewWork>
bool survey(const SurveyObject& object, std::span<const SurveyView> views, WorkerPool& pool,
            const SurveyProgress& progress, bool with_ids, std::size_t seen_bytes, std::vector<uint8_t>& seen,
            ViewWork&& view_work) {
    seen.clear();
    report_progress(progress.feedback, progress.text);
    // Blocks fail by returning false and are reported inside; the vectors and the set throw
    // instead, which is left to the wrapper.
    bool surveyed = reporting_memory_failure(progress.feedback, [&] {
        std::vector<SurveyScratch> scratch;
        if (!allocate_scratch(scratch, worker_count(pool, views.size()), object, with_ids, seen_bytes)) {
            report_failure(progress.feedback, memory_fail_text);
            return false;
        }
        run_views(views, pool, progress, scratch, view_work);
        merge_seen(scratch, seen_bytes, seen);
        return true;
    });
    if (!surveyed) seen.clear();
    return surveyed;
}

}  // namespace

// Each run ends on the a value the next begins with (0, 32, 64, then 64, 96, 128), so the 972
// views hold 9 * 9 * 9 = 729 distinct ones.
std::vector<SurveyView> inside_face_views() {
    std::vector<SurveyView> views;
    for (int32_t k = 0; k < 4; ++k) add_runs(views, 64 * k, 32, 3, 32, 9);
    return views;
}

// The same layout at half the step: 17 * 17 * 17 = 4,913 distinct views.
std::vector<SurveyView> inside_vertex_views() {
    std::vector<SurveyView> views;
    for (int32_t k = 0; k < 4; ++k) add_runs(views, 64 * k, 16, 5, 16, 17);
    return views;
}

// Three angles per axis, 16 counters or 22.5 degrees apart, centred on -1.
std::vector<SurveyView> crop_front_views() {
    std::vector<SurveyView> views;
    for (int32_t a : {-17, -1, 15})
        for (int32_t b : {-17, -1, 15})
            for (int32_t c : {-17, -1, 15}) views.push_back({a, b, c});
    return views;
}

Matrix3 survey_matrix(SurveyView view) {
    SineCosine x = step_sine_cosine(view.c), y = step_sine_cosine(view.b), z = step_sine_cosine(view.a);
    Matrix3 m = rotation_from_angles(x.sine, x.cosine, y.sine, y.cosine, z.sine, z.cosine);
    scale_matrix3(m, survey_scale);
    return m;
}

void survey_points(const Matrix3& matrix, const Float3* points, uint32_t count, Float3* out) {
    transform_points3(matrix, count, points, out);
    // The offset needs its own pass because a 3 x 3 matrix carries no translation.
    for (uint32_t i = 0; i < count; ++i)
        out[i] = {out[i].x + survey_offset, out[i].y + survey_offset, out[i].z + survey_offset};
}

bool survey_seen_faces(const SurveyObject& object, std::span<const SurveyView> views, WorkerPool& pool,
                       const SurveyProgress& progress, std::vector<uint8_t>& seen) {
    return survey(object, views, pool, progress, true, object.face_count, seen,
                  [&](SurveyView view, SurveyScratch& s) { survey_faces_in_view(object, view, s); });
}

bool survey_seen_vertices(const SurveyObject& object, std::span<const SurveyView> views, WorkerPool& pool,
                          const SurveyProgress& progress, std::vector<uint8_t>& seen_bits) {
    // Rounded up to whole bytes, so 9 vertices take 2; widened first so that adding 7 cannot wrap.
    return survey(object, views, pool, progress, false, (std::size_t{object.vertex_count} + 7) / 8, seen_bits,
                  [&](SurveyView view, SurveyScratch& s) { survey_vertices_in_view(object, view, s); });
}

}  // namespace veltrana
