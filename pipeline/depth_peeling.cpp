#include "pipeline/depth_peeling.h"

#include <emmintrin.h>
#include <pmmintrin.h>

#include <algorithm>
#include <cassert>
#include <mutex>
#include <new>
#include <vector>

#include "pipeline/vector_math.h"
#include "pipeline/vertex_inputs.h"
#include "pipeline/view_buffers.h"
#include "raster/float_walk.h"

namespace veltrana {

namespace {

// ---- the walk shared by the three passes ----

// Group 0 (depth, 0, 0, 0) in the count and insert passes; in the shade pass group 0 is
// the normal (x, y, z, 0) and group 1 (depth, u, v, 0).
using DepthLanes = FloatLanes<1>;
using ShadeLanes = FloatLanes<2>;

template <int Groups>
using FaceCorners = FloatWalkVertex<Groups>[3];

void depth_corners(const Mesh& mesh, uint32_t face_index, FaceCorners<1>& corners) {
    const Face& face = mesh.faces[face_index];
    const uint32_t v[3] = {face.a, face.b, face.c};
    for (int k = 0; k < 3; ++k) {
        const Float3& p = mesh.view_positions[v[k]];
        ScreenPoint s = screen_point(p);
        corners[k] = {s.x, s.y, {{_mm_set_ss(p.z)}}};
    }
}

void shade_corners(const Mesh& mesh, uint32_t face_index, FaceCorners<2>& corners) {
    const Face& face = mesh.faces[face_index];
    const uint32_t v[3] = {face.a, face.b, face.c};
    for (int k = 0; k < 3; ++k) {
        const Float3& p = mesh.view_positions[v[k]];
        const Float3& n = mesh.view_vertex_normals[v[k]];
        const TexCoord& t = mesh.tex_coords[v[k]];
        ScreenPoint s = screen_point(p);
        corners[k].x = s.x;
        corners[k].y = s.y;
        corners[k].values.group[0] = _mm_setr_ps(n.x, n.y, n.z, 0.0f);
        corners[k].values.group[1] = _mm_setr_ps(p.z, static_cast<float>(static_cast<uint16_t>(t.u)),
                                                 static_cast<float>(static_cast<uint16_t>(t.v)), 0.0f);
    }
}

template <int Groups>
bool all_left_or_above(const FaceCorners<Groups>& c) {
    return (c[0].x < 0 && c[1].x < 0 && c[2].x < 0) || (c[0].y < 0 && c[1].y < 0 && c[2].y < 0);
}

// The tile's rows from row 1 on, the band's columns: the band's left clip fixes each
// pixel's values whatever tile draws it.
Band peel_clip(const TileArea& area) {
    return {std::max<uint16_t>(area.tile.row_start, 1), area.tile.row_end, area.band.col_start, area.band.col_end};
}

// Calls pixel(index, values) for every pixel of the face inside `clip`.
template <int Groups, typename Pixel>
void walk_peel_face(FaceCorners<Groups>& corners, const Band& clip, int width, Pixel&& pixel) {
    if (all_left_or_above(corners)) return;
    draw_float_triangle(corners, clip, width, pixel);
}

std::size_t pixel_index(int width, int x, int y) {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
}

// ---- count pass ----

void clear_counts(const Band& tile, int width, uint8_t* counts) {
    for (int y = tile.row_start; y < tile.row_end; ++y)
        std::fill_n(counts + pixel_index(width, tile.col_start, y), tile.col_end - tile.col_start, uint8_t{0});
}

void count_face(const BandInputs& inputs, const Band& clip, uint32_t face_index, uint8_t* counts) {
    FaceCorners<1> corners;
    depth_corners(inputs.mesh, face_index, corners);
    walk_peel_face(corners, clip, inputs.view_width, [counts](std::size_t index, const DepthLanes&) {
        counts[index] = static_cast<uint8_t>(counts[index] + (counts[index] != peeling_count_limit));
    });
}

std::size_t tile_fragments(const Band& tile, int width, const uint8_t* counts) {
    std::size_t total = 0;
    for (int y = tile.row_start; y < tile.row_end; ++y) {
        const uint8_t* row = counts + pixel_index(width, tile.col_start, y);
        for (int x = 0; x < tile.col_end - tile.col_start; ++x) total += row[x];
    }
    return total;
}

// ---- storage: one block, each tile's runs together ----

struct TileRun {
    Band tile;
    std::size_t fragments;
    std::size_t start;
};

bool same_tile(const Band& a, const Band& b) {
    return a.row_start == b.row_start && a.row_end == b.row_end && a.col_start == b.col_start &&
           a.col_end == b.col_end;
}

// Tiles in row, then column order, each run starting where the one before ends.
std::size_t place_tile_runs(std::vector<TileRun>& runs) {
    std::sort(runs.begin(), runs.end(), [](const TileRun& a, const TileRun& b) {
        return a.tile.row_start != b.tile.row_start ? a.tile.row_start < b.tile.row_start
                                                    : a.tile.col_start < b.tile.col_start;
    });
    std::size_t start = 0;
    for (TileRun& run : runs) {
        run.start = start;
        start += run.fragments;
    }
    return start;
}

// The runner hands the same tiles to every pass.
const TileRun& find_tile_run(const std::vector<TileRun>& runs, const Band& tile) {
    auto found = std::find_if(runs.begin(), runs.end(), [&](const TileRun& run) { return same_tile(run.tile, tile); });
    assert(found != runs.end());
    return *found;
}

// Each counted pixel's run start in the AuxBuffer, pixels in row order; all its depths far.
void open_runs(const TileRun& run, int width, const uint8_t* counts, uint32_t* starts, float* lists) {
    std::fill_n(lists + run.start, run.fragments, depth_far_float);
    std::size_t start = run.start;
    for (int y = run.tile.row_start; y < run.tile.row_end; ++y) {
        for (int x = run.tile.col_start; x < run.tile.col_end; ++x) {
            std::size_t p = pixel_index(width, x, y);
            if (counts[p] == 0) continue;
            starts[p] = static_cast<uint32_t>(start);
            start += counts[p];
        }
    }
}

// ---- insert pass ----

// The run keeps its n nearest depths ascending: z goes in front of the first depth it is
// nearer than, and the farthest falls off.
void insert_fragment(float* run, int n, float z) {
    int k = 0;
    while (k < n && !(z < run[k])) ++k;
    if (k == n) return;
    std::copy_backward(run + k, run + n - 1, run + n);
    run[k] = z;
}

struct FragmentView {
    const uint8_t* counts;
    const uint32_t* starts;
    float* lists;
};

void insert_face(const BandInputs& inputs, const Band& clip, uint32_t face_index, const FragmentView& fragments) {
    FaceCorners<1> corners;
    depth_corners(inputs.mesh, face_index, corners);
    walk_peel_face(corners, clip, inputs.view_width, [&fragments](std::size_t index, const DepthLanes& values) {
        int n = fragments.counts[index];
        if (n != 0) insert_fragment(fragments.lists + fragments.starts[index], n, _mm_cvtss_f32(values.group[0]));
    });
}

// ---- shade pass ----

// The layer a fragment at depth z lies in: the first stored depth within 1.1 of it; the
// count when none is and there are fewer than ten; -1 when it lies deeper than ten layers.
int fragment_layer(const float* run, int n, float z) {
    for (int j = 0; j < peeling_shaded_layers; ++j) {
        if (j == n) return n;
        if (z - 1.1f < run[j] && run[j] <= z + 1.1f) return j;
    }
    return -1;
}

__m128 broadcast_dot(__m128 a, __m128 b) {
    __m128 products = _mm_mul_ps(a, b);
    __m128 pairs = _mm_hadd_ps(products, products);
    return _mm_hadd_ps(pairs, pairs);
}

__m128 unit_normal(__m128 n) {
    float length_squared = _mm_cvtss_f32(broadcast_dot(n, n));
    return _mm_mul_ps(n, _mm_set1_ps(approximate_reciprocal_sqrt(length_squared)));
}

__m128 power16(__m128 e) {
    __m128 p = _mm_mul_ps(e, e);
    p = _mm_mul_ps(p, p);
    p = _mm_mul_ps(p, p);
    return _mm_mul_ps(p, p);
}

__m128 texel_lanes(uint32_t texel) {
    __m128i bytes = _mm_cvtsi32_si128(static_cast<int>(texel));
    __m128i zero = _mm_setzero_si128();
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero));
}

// The texture at u, v (lanes 1 and 2), both held to 0 .. 510: the texel at the integer parts
// and its right and lower neighbours weighted by the fractions, never past row or column 511.
__m128 bilinear_texel(const uint32_t* texture, __m128 uv) {
    __m128 clamped = _mm_min_ps(_mm_max_ps(uv, _mm_setzero_ps()), _mm_set1_ps(510.0f));
    __m128i whole = _mm_cvttps_epi32(clamped);
    __m128 fraction = _mm_sub_ps(clamped, _mm_cvtepi32_ps(whole));
    int iu = _mm_cvtsi128_si32(_mm_shuffle_epi32(whole, 1)), iv = _mm_cvtsi128_si32(_mm_shuffle_epi32(whole, 2));
    __m128 fu = _mm_shuffle_ps(fraction, fraction, 0x55), fv = _mm_shuffle_ps(fraction, fraction, 0xAA);
    __m128 one = _mm_set1_ps(1.0f);
    __m128 gu = _mm_sub_ps(one, fu), gv = _mm_sub_ps(one, fv);
    const uint32_t* row = texture + iv * 512 + iu;
    __m128 sum = _mm_mul_ps(texel_lanes(row[0]), _mm_mul_ps(gu, gv));
    sum = _mm_add_ps(sum, _mm_mul_ps(texel_lanes(row[1]), _mm_mul_ps(fu, gv)));
    sum = _mm_add_ps(sum, _mm_mul_ps(texel_lanes(row[512]), _mm_mul_ps(gu, fv)));
    return _mm_add_ps(sum, _mm_mul_ps(texel_lanes(row[513]), _mm_mul_ps(fu, fv)));
}

// Lane-wise maximum over 0 and the lights' max(0, e) diffuse + ambient, with e^16 specular
// (of the unclamped e) on the nearest layer only; limited to 255.
__m128 layer_light(__m128 n, bool nearest, const LightVectors (&lights)[3]) {
    __m128 result = _mm_setzero_ps();
    for (const LightVectors& light : lights) {
        __m128 e = broadcast_dot(n, _mm_load_ps(light.direction));
        __m128 term = _mm_add_ps(_mm_mul_ps(_mm_max_ps(e, _mm_setzero_ps()), _mm_load_ps(light.diffuse)),
                                 _mm_load_ps(light.ambient));
        if (nearest) term = _mm_add_ps(term, _mm_mul_ps(power16(e), _mm_load_ps(light.specular)));
        result = _mm_max_ps(result, term);
    }
    return _mm_min_ps(result, _mm_set1_ps(255.0f));
}

// light x texel x (10 - k) x 0.1, limited to 65535, rounded, shifted right by 8, limited to 255.
uint32_t layer_colour(__m128 light, __m128 texel, int layer) {
    __m128 value = _mm_mul_ps(_mm_mul_ps(light, texel), _mm_set1_ps(static_cast<float>(peeling_shaded_layers - layer)));
    value = _mm_min_ps(_mm_mul_ps(value, _mm_set1_ps(0.1f)), _mm_set1_ps(65535.0f));
    __m128i words = _mm_srai_epi32(_mm_cvtps_epi32(value), 8);
    words = _mm_packs_epi32(words, words);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
}

uint32_t saturating_add(uint32_t pixel, uint32_t colour) {
    __m128i sum = _mm_adds_epu8(_mm_cvtsi32_si128(static_cast<int>(pixel)), _mm_cvtsi32_si128(static_cast<int>(colour)));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(sum));
}

void shade_face(const BandInputs& inputs, const Band& clip, uint32_t face_index, const FragmentView& fragments,
                uint32_t* frame) {
    FaceCorners<2> corners;
    shade_corners(inputs.mesh, face_index, corners);
    const uint32_t* texture = inputs.maps.surface_texture.data();
    walk_peel_face(corners, clip, inputs.view_width, [&](std::size_t index, const ShadeLanes& values) {
        int n = fragments.counts[index];
        if (n == 0) return;
        int layer = fragment_layer(fragments.lists + fragments.starts[index], n, _mm_cvtss_f32(values.group[1]));
        if (layer < 0) return;
        __m128 light = layer_light(unit_normal(values.group[0]), layer == 0, inputs.lights.table);
        __m128 texel = bilinear_texel(texture, values.group[1]);
        frame[index] = saturating_add(frame[index], layer_colour(light, texel, layer));
    });
}

}  // namespace

std::unique_ptr<float[]> take_fragment_storage(std::size_t count) {
    return std::unique_ptr<float[]>(new (std::nothrow) float[count]);
}

PeelingFrame draw_depth_peeling(const BandInputs& inputs, const TileRunner& run_tiles, const Feedback& feedback,
                                FragmentStorageSource storage) {
    const int width = inputs.view_width;
    std::vector<TileRun> runs;
    std::mutex runs_lock;
    run_tiles([&](const TileArea& area, std::span<const uint32_t> faces, ViewTarget& tile_target) {
        clear_counts(area.tile, width, tile_target.layer_count);
        Band clip = peel_clip(area);
        for (uint32_t face : faces) count_face(inputs, clip, face, tile_target.layer_count);
        TileRun run{area.tile, tile_fragments(area.tile, width, tile_target.layer_count), 0};
        std::lock_guard<std::mutex> hold(runs_lock);
        runs.push_back(run);
    });
    PeelingFrame frame{place_tile_runs(runs), false};
    if (frame.fragments == 0) return frame;
    std::unique_ptr<float[]> lists = storage(frame.fragments);
    if (lists == nullptr) {
        report_failure(feedback, memory_fail_text);
        return frame;
    }
    run_tiles([&](const TileArea& area, std::span<const uint32_t> faces, ViewTarget& tile_target) {
        const TileRun& run = find_tile_run(runs, area.tile);
        open_runs(run, width, tile_target.layer_count, tile_target.aux, lists.get());
        FragmentView fragments{tile_target.layer_count, tile_target.aux, lists.get()};
        Band clip = peel_clip(area);
        for (uint32_t face : faces) insert_face(inputs, clip, face, fragments);
        for (uint32_t face : faces) shade_face(inputs, clip, face, fragments, tile_target.frame);
    });
    frame.drawn = true;
    return frame;
}

}  // namespace veltrana
