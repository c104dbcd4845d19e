// Fur: the surface lit per pixel, then short strands grown out of every drawn pixel along
// its normal, one point per fur layer, wherever the layer has a strand at the pixel's
// texture coordinate. The light of four pixels is worked out at once (it depends on nothing
// drawn); the depth tests and strands then go pixel by pixel, since a strand may change a
// pixel drawn after it.
#include <emmintrin.h>
#include <pmmintrin.h>

#include <algorithm>

#include "raster/float_shading.h"
#include "raster/float_walk.h"
#include "raster/raster.h"

namespace veltrana {

namespace {

constexpr float strand_unit = 4.0f;  // strand point k lies 4 k along the unit normal
constexpr int border_margin = 2;     // strand points this close to the band's border are dropped

// Lane-wise maximum over 0 and the lights' d * diffuse + d^8 * specular, each limited to 255;
// no ambient, d not clamped.
ChannelQuad fur_light(const PixelQuad& q, const LaneLightTable& lights) {
    ChannelQuad result = zero_channels();
    __m128 limit = _mm_set1_ps(255.0f);
    for (const LaneLight& light : lights) {
        __m128 d = light_dot(light, q), d8 = power8(d);
        for (int c = 0; c < 4; ++c) {
            __m128 term = _mm_add_ps(_mm_mul_ps(d, light.diffuse[c]), _mm_mul_ps(d8, light.specular[c]));
            result.channel[c] = _mm_max_ps(_mm_min_ps(term, limit), result.channel[c]);
        }
    }
    return result;
}

// One group's pixels, lane k for pixel k: the unit normal, depth, texture coordinate and colour.
struct FurGroup {
    alignas(16) float nx[4], ny[4], nz[4], z[4], u[4], v[4];
    alignas(16) uint32_t colour[4];
};

FurGroup lit_group(const ShadedGroup& pixels, const LaneLightTable& lights) {
    PixelQuad q = transposed(pixels.values);
    normalise_normals(q);
    FurGroup g;
    _mm_store_ps(g.nx, q.nx), _mm_store_ps(g.ny, q.ny), _mm_store_ps(g.nz, q.nz);
    _mm_store_ps(g.z, q.z), _mm_store_ps(g.u, q.u), _mm_store_ps(g.v, q.v);
    _mm_store_si128(reinterpret_cast<__m128i*>(g.colour), rounded_pixels(fur_light(q, lights)));
    return g;
}

int32_t rounded(float value) { return _mm_cvtss_si32(_mm_set_ss(value)); }

// trunc(value) held to a map row or column.
int32_t map_index(float value) { return std::clamp(_mm_cvttss_si32(_mm_set_ss(value)), 0, 511); }

struct FurTarget {
    const Band& band;
    const uint8_t* layers;
    const PixelTarget& pixels;
};

bool inside_strand_border(const Band& band, int64_t x, int64_t y) {
    return band.col_start + border_margin < x && x <= band.col_end - border_margin &&
           band.row_start + border_margin < y && y <= band.row_end - border_margin;
}

// Lane k of the group at pixel (x, y): the depth test, the colour, then layer k's strand at
// the pixel's texture coordinate (row u, column v of the layer), placed at 4 k n' with depth
// z + 4 k n'.z.
void fur_pixel(const FurTarget& target, const FurGroup& g, int k, int32_t x, int32_t y, std::size_t index) {
    float* depth = reinterpret_cast<float*>(target.pixels.depth);
    float z = g.z[k];
    if (!(z < depth[index])) return;
    depth[index] = z;
    target.pixels.pixels[index] = g.colour[k];
    std::size_t texel = static_cast<std::size_t>(map_index(g.u[k])) * 512 + map_index(g.v[k]);
    for (int layer = 1; layer <= fur_strand_layers; ++layer) {
        uint8_t strand = target.layers[layer * fur_layer_bytes + texel];
        if (strand == 0) continue;
        float length = strand_unit * static_cast<float>(layer);
        int64_t sx = int64_t{x} + rounded(g.nx[k] * length), sy = int64_t{y} + rounded(g.ny[k] * length);
        if (!inside_strand_border(target.band, sx, sy)) continue;
        std::size_t at = static_cast<std::size_t>(sy) * static_cast<std::size_t>(target.pixels.width) +
                         static_cast<std::size_t>(sx);
        float strand_depth = z + g.nz[k] * length;
        if (!(strand_depth < depth[at])) continue;
        depth[at] = strand_depth;
        target.pixels.pixels[at] = static_cast<uint32_t>(strand) * 32u;
    }
}

// The group's pixels nearer than their stored depths, one bit each. Strands only ever lower
// stored depths, so a pixel not nearer now stays hidden while the group is drawn; the others
// are tested again one by one.
int nearer_lanes(const PixelTarget& target, const ShadedGroup& pixels) {
    __m128 stored = load_group(reinterpret_cast<const float*>(target.depth) + pixels.index, pixels.count);
    return _mm_movemask_ps(_mm_cmplt_ps(group_depths(pixels.values), stored)) & ((1 << pixels.count) - 1);
}

}  // namespace

void draw_fur_triangle(const FloatTriangle& triangle, const Band& band, const uint8_t* fur_layers,
                       const LightTable& lights, const PixelTarget& target) {
    FloatWalkVertex<2> corners[3];
    shaded_corners(triangle, corners);
    sort_float_vertices(corners);
    if (!float_triangle_meets_band(corners, band)) return;
    LaneLightTable lanes;
    lane_lights(lights, lanes);
    const FurTarget fur{band, fur_layers, target};
    auto row = [&](int32_t y, int32_t x_a, const ShadedLanes& a, int32_t x_b, const ShadedLanes& b) {
        std::size_t first = static_cast<std::size_t>(y) * static_cast<std::size_t>(target.width);
        walk_float_span_groups(band, target.width, y, x_a, a, x_b, b, [&](const ShadedGroup& pixels) {
            int nearer = nearer_lanes(target, pixels);
            if (nearer == 0) return;
            FurGroup g = lit_group(pixels, lanes);
            for (int k = 0; nearer != 0; ++k, nearer >>= 1) {
                if ((nearer & 1) == 0) continue;
                std::size_t index = pixels.index + static_cast<std::size_t>(k);
                fur_pixel(fur, g, k, static_cast<int32_t>(index - first), y, index);
            }
        });
    };
    walk_float_triangle(corners, band.row_end, row);
}

}  // namespace veltrana
