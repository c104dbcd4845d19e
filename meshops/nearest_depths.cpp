// A face whose every depth lies behind everything stored in the tiles it reaches cannot change
// a cell. A face's depths stay within `cull_margin` of its vertices' depths (the roundings of
// the additions along edges and spans come to well under one), so a face is passed over only
// when its nearest vertex, less the margin, is no nearer than the farthest depth of each tile.
#include "meshops/nearest_depths.h"

#include <algorithm>

namespace veltrana {

namespace {

constexpr float cull_margin = 2.0f;
constexpr uint32_t faces_between_tile_updates = 1024;
constexpr int depth_buckets = 1024;

struct TileSpan {
    int32_t x0, y0, x1, y1;  // tiles, inclusive
};

// The tiles the face's vertices' box reaches inside the window; x0 > x1 when none.
TileSpan face_tiles(const SurveyPoint& a, const SurveyPoint& b, const SurveyPoint& c, int32_t size) {
    int32_t x0 = std::max<int32_t>(std::min({a.at.x, b.at.x, c.at.x}), 0);
    int32_t y0 = std::max<int32_t>(std::min({a.at.y, b.at.y, c.at.y}), 0);
    int32_t x1 = std::min<int32_t>(std::max({a.at.x, b.at.x, c.at.x}), size - 1);
    int32_t y1 = std::min<int32_t>(std::max({a.at.y, b.at.y, c.at.y}), size - 1);
    if (x0 > x1 || y0 > y1) return {1, 0, 0, 0};
    return {x0 / depth_tile_size, y0 / depth_tile_size, x1 / depth_tile_size, y1 / depth_tile_size};
}

bool hidden_in_tiles(const NearestFirstScratch& tiles, int32_t across, const TileSpan& span, float nearest) {
    for (int32_t ty = span.y0; ty <= span.y1; ++ty)
        for (int32_t tx = span.x0; tx <= span.x1; ++tx)
            if (nearest - cull_margin < tiles.farthest[ty * across + tx]) return false;
    return true;
}

void mark_tiles(NearestFirstScratch& tiles, int32_t across, const TileSpan& span) {
    for (int32_t ty = span.y0; ty <= span.y1; ++ty)
        for (int32_t tx = span.x0; tx <= span.x1; ++tx) tiles.changed[ty * across + tx] = 1;
}

// Recomputes the farthest depth of the tiles drawn into since the last update.
void update_tiles(NearestFirstScratch& tiles, int32_t across, const float* depth, int32_t size) {
    for (int32_t t = 0; t < across * across; ++t) {
        if (tiles.changed[t] == 0) continue;
        tiles.changed[t] = 0;
        int32_t x0 = (t % across) * depth_tile_size, y0 = (t / across) * depth_tile_size;
        int32_t x1 = std::min(x0 + depth_tile_size, size), y1 = std::min(y0 + depth_tile_size, size);
        float farthest = 0.0f;
        for (int32_t y = y0; y < y1; ++y) {
            const float* row = depth + static_cast<std::size_t>(y) * static_cast<std::size_t>(size);
            for (int32_t x = x0; x < x1; ++x) farthest = std::max(farthest, row[x]);
        }
        tiles.farthest[t] = farthest;
    }
}

// The faces by their nearest vertex, nearest first (a bucket sort; within a bucket in index
// order).
void order_faces_nearest_first(const Face* faces, uint32_t face_count, const SurveyPoint* points,
                               NearestFirstScratch& s) {
    float low = 1e30f, high = -1e30f;
    auto nearest = [&](uint32_t f) { return std::min({points[faces[f].a].z, points[faces[f].b].z, points[faces[f].c].z}); };
    for (uint32_t f = 0; f < face_count; ++f) low = std::min(low, nearest(f)), high = std::max(high, nearest(f));
    const float scale = high > low ? static_cast<float>(depth_buckets - 1) / (high - low) : 0.0f;
    auto bucket = [&](uint32_t f) { return std::clamp(static_cast<int>((nearest(f) - low) * scale), 0, depth_buckets - 1); };
    s.bucket_start.assign(depth_buckets + 1, 0);
    for (uint32_t f = 0; f < face_count; ++f) ++s.bucket_start[bucket(f) + 1];
    for (int b = 0; b < depth_buckets; ++b) s.bucket_start[b + 1] += s.bucket_start[b];
    s.order.resize(face_count);
    for (uint32_t f = 0; f < face_count; ++f) s.order[s.bucket_start[bucket(f)]++] = f;
}

int32_t tiles_across(int32_t size) { return (size + depth_tile_size - 1) / depth_tile_size; }

}  // namespace

void reserve_nearest_first(NearestFirstScratch& scratch, int32_t size, uint32_t face_count) {
    const auto tiles = static_cast<std::size_t>(tiles_across(size)) * static_cast<std::size_t>(tiles_across(size));
    scratch.farthest.reserve(tiles);
    scratch.changed.reserve(tiles);
    scratch.order.reserve(face_count);
    scratch.bucket_start.reserve(depth_buckets + 1);
}

void draw_depths_nearest_first(const Face* faces, uint32_t face_count, const SurveyPoint* points, int32_t size,
                               float far, float* depth, NearestFirstScratch& s) {
    const int32_t across = tiles_across(size);
    s.farthest.assign(static_cast<std::size_t>(across) * across, far);
    s.changed.assign(static_cast<std::size_t>(across) * across, 0);
    order_faces_nearest_first(faces, face_count, points, s);
    const Band whole{0, static_cast<uint16_t>(size), 0, static_cast<uint16_t>(size)};
    uint32_t drawn = 0;
    for (uint32_t f : s.order) {
        const SurveyPoint &a = points[faces[f].a], &b = points[faces[f].b], &c = points[faces[f].c];
        TileSpan span = face_tiles(a, b, c, size);
        if (span.x0 > span.x1 || hidden_in_tiles(s, across, span, std::min({a.z, b.z, c.z}))) continue;
        draw_depth_only_triangle(a.at, b.at, c.at, a.z, b.z, c.z, static_cast<uint32_t>(size),
                                 static_cast<uint32_t>(size), depth, whole);
        mark_tiles(s, across, span);
        if (++drawn % faces_between_tile_updates == 0) update_tiles(s, across, depth, size);
    }
}

}  // namespace veltrana
