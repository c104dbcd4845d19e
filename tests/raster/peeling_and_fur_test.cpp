// Depth peeling's three passes and the fur rasterizer against a plain one-value-at-a-time
// transcription of their rules, bit for bit (of a fragment run, the depths the shading reads),
// plus the pictures the rules promise.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "raster/raster.h"
#include "tests/raster/float_edge_reference.h"
#include "scene/lights.h"

namespace veltrana {
namespace {

// Starting value of the depth lists and buffers. Depth tests use a strict less-than, so a fragment
// at exactly this depth or beyond, such as 70000, never displaces it.
constexpr float far_float = 60000.1f;
constexpr int view_w = 40, view_h = 30;
constexpr std::size_t view_pixels = std::size_t{view_w} * view_h;

Lights start_up_lights() {
    Lights lights = make_initial_lights();
    normalise_lights(lights);
    return lights;
}

// Half-open bands: rows 0..14 and 15..29, columns 0..19 and 20..39, so every pixel belongs to
// exactly one. The reference and the rasterizers both walk them in this order.
std::vector<Band> quadrants() {
    const uint16_t w = view_w, h = view_h;
    return {{0, h / 2, 0, w / 2}, {0, h / 2, w / 2, w}, {h / 2, h, 0, w / 2}, {h / 2, h, w / 2, w}};
}

// ---- the plain transcription ----

using testing::attribute_count;
using testing::ref_edge;
using testing::ref_step;
using testing::RefEdge;
using testing::RefVertex;

using RefPixel = std::function<void(int x, int y, const float* a)>;

// The quadrant span: rows outside dropped, ends ordered, clipped to the band's columns with
// the left end advanced.
void ref_span(const Band& band, int y, int xl, const float* al, int xr, const float* ar, const RefPixel& pixel) {
    // The row test sits here rather than in the walk, so edges are still stepped through rows
    // outside the band and reach its first row with their accumulated values.
    if (y < band.row_start || y >= band.row_end) return;
    float l[attribute_count], r[attribute_count], step[attribute_count];
    std::copy(al, al + attribute_count, l);
    std::copy(ar, ar + attribute_count, r);
    // The long edge may lie on either side, so the attributes must change places together with
    // their x.
    if (xl > xr) {
        std::swap(xl, xr);
        std::swap(l, r);
    }
    // An empty span leaves before the division below, where xr - xl would be zero.
    if (xl == xr || xl >= band.col_end || xr <= band.col_start) return;
    for (int i = 0; i < attribute_count; ++i) step[i] = (r[i] - l[i]) / static_cast<float>(xr - xl);
    // The left end moves in one multiplication, not by repeated additions, which could round
    // differently and break a bit-for-bit match. With xl = 5 and a band starting at column 20,
    // each attribute gains 15 steps at once. The step itself comes from the unclipped width, so
    // clipping does not change the slope.
    if (xl < band.col_start) {
        for (int i = 0; i < attribute_count; ++i) l[i] += step[i] * static_cast<float>(band.col_start - xl);
        xl = band.col_start;
    }
    xr = std::min<int>(xr, band.col_end);
    for (int x = xl; x < xr; ++x) {
        pixel(x, y, l);
        for (int i = 0; i < attribute_count; ++i) l[i] += step[i];
    }
}

// Scan conversion shared by all the reference passes. Attributes 0 to 2 are the normal, 3 the
// depth, 4 and 5 the texture coordinates u and v. Rows run from the top corner up to but not
// including the bottom one, so a triangle lying on a single row yields no pixels.
void ref_walk(const FloatTriangle& t, const Band& band, const RefPixel& pixel) {
    RefVertex v[3];
    for (int k = 0; k < 3; ++k) {
        v[k] = {t.p[k].x, t.p[k].y,
                {t.normal[k][0], t.normal[k][1], t.normal[k][2], t.z[k], static_cast<float>(t.tex[k] & 0xFFFF),
                 static_cast<float>(t.tex[k] >> 16)}};
    }
    // Sorts the corners by y with strict comparisons, so corners on the same row are not swapped
    // with each other directly. Rows 9, 5, 2 become 5, 9, 2, then 5, 2, 9, and the second round
    // gives 2, 5, 9.
    for (;;) {
        if (v[0].y > v[1].y) std::swap(v[0], v[1]);
        if (v[1].y <= v[2].y) break;
        std::swap(v[1], v[2]);
    }
    // Edge x carries ten fraction bits, which the shift by 10 drops. The long edge spans the whole
    // height and is stepped through both halves; only the short edge is replaced at the middle
    // corner.
    RefEdge long_edge = ref_edge(v[0], v[2]), short_edge = ref_edge(v[0], v[1]);
    for (int y = v[0].y; y < v[1].y; ++y, ref_step(long_edge), ref_step(short_edge))
        ref_span(band, y, long_edge.x >> 10, long_edge.a, short_edge.x >> 10, short_edge.a, pixel);
    // The long edge must not be rebuilt here: it already stands at row v[1].y with its stepped
    // values. For a flat top the first loop ran zero times and this half draws everything.
    short_edge = ref_edge(v[1], v[2]);
    for (int y = v[1].y; y < v[2].y; ++y, ref_step(long_edge), ref_step(short_edge))
        ref_span(band, y, long_edge.x >> 10, long_edge.a, short_edge.x >> 10, short_edge.a, pixel);
}

// Multiplies by the reciprocal length instead of dividing each component, since the two can differ
// in the last bit.
void ref_unit(const float* n, float* out) {
    float r = 1.0f / std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (int c = 0; c < 3; ++c) out[c] = n[c] * r;
}

float ref_dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Raises d to the power 2^squarings: 3 gives d^8 and 4 gives d^16. The first squaring loses the
// sign, so a negative dot product still yields a positive highlight factor.
float ref_power(float d, int squarings) {
    for (int i = 0; i < squarings; ++i) d *= d;
    return d;
}

// Follows the current rounding mode, by default halves to even: 2.5 gives 2 and 3.5 gives 4.
int ref_round(float v) { return static_cast<int>(std::nearbyint(v)); }

// Clamping to 510 keeps the neighbour at iu + 1 or iv + 1 inside the 512 by 512 map, so a
// coordinate of 512 reads texel 510 with fraction zero. Here v picks the row and u the column. For
// u = 10.25, v = 20.5 the four weights are 0.375, 0.125, 0.375 and 0.125.
void ref_bilinear(const uint32_t* texture, float u, float v, float (&out)[4]) {
    u = std::min(std::max(u, 0.0f), 510.0f);
    v = std::min(std::max(v, 0.0f), 510.0f);
    int iu = static_cast<int>(u), iv = static_cast<int>(v);
    float fu = u - static_cast<float>(iu), fv = v - static_cast<float>(iv);
    uint32_t t00 = texture[iv * 512 + iu], t01 = texture[iv * 512 + iu + 1];
    uint32_t t10 = texture[(iv + 1) * 512 + iu], t11 = texture[(iv + 1) * 512 + iu + 1];
    for (int c = 0; c < 4; ++c) {
        auto ch = [c](uint32_t t) { return static_cast<float>((t >> (8 * c)) & 0xFF); };
        out[c] = ch(t00) * ((1 - fu) * (1 - fv)) + ch(t01) * (fu * (1 - fv)) + ch(t10) * ((1 - fu) * fv) +
                 ch(t11) * (fu * fv);
    }
}

// Depth peeling as its rules say: count, runs in pixel order, then per quadrant every face
// inserted, then every face shaded.
struct RefPeeling {
    // A count stops at 255 and doubles as the length of the pixel's run in lists.
    std::vector<uint8_t> counts = std::vector<uint8_t>(view_pixels, 0);
    // Offset of each pixel's run in lists. Pixels without fragments keep 0 here, which is harmless
    // because a zero count stops any read.
    std::vector<uint32_t> starts = std::vector<uint32_t>(view_pixels, 0);
    std::vector<float> lists;
    std::vector<uint32_t> frame = std::vector<uint32_t>(view_pixels, 0);
};

// Finds the fragment's layer k, then adds its lit texel to the frame with weight (10 - k) / 10. It
// needs the finished, ascending run of the pixel, because k is the position of the first stored
// depth within about 1.1 of z. With a run of 0, 3, 6, a fragment at 6 gets k = 2 and weight 0.8.
void ref_shade_pixel(RefPeeling& r, std::size_t p, const float* a, const uint32_t* texture, const LightTable& lights) {
    int n = r.counts[p];
    if (n == 0) return;
    const float* run = r.lists.data() + r.starts[p];
    float z = a[3];
    int k = -1;
    for (int j = 0; j < 10; ++j) {
        // Tested before run[j] is read, so the search stays inside the run. A run shorter than ten
        // with no matching depth gives its own length as the layer.
        if (j == n) {
            k = n;
            break;
        }
        if (z - 1.1f < run[j] && run[j] <= z + 1.1f) {
            k = j;
            break;
        }
    }
    // None of the ten nearest depths matched, so the fragment lies too deep to contribute.
    if (k < 0) return;
    float unit[3], texel[4];
    ref_unit(a, unit);
    ref_bilinear(texture, a[4], a[5], texel);
    uint32_t pixel = r.frame[p];
    for (int c = 0; c < 3; ++c) {
        // The brightest light decides each channel; lights are not summed. Diffuse is cut at zero
        // for a light behind the surface, ambient is added regardless, and the highlight goes to
        // layer 0 only.
        float light = 0.0f;
        for (const LightVectors& L : lights) {
            float e = ref_dot3(unit, L.direction);
            float term = std::max(0.0f, e) * L.diffuse[c] + L.ambient[c];
            if (k == 0) term += ref_power(e, 4) * L.specular[c];
            light = std::max(light, term);
        }
        // Light and texel are both at most about 255, so the product needs the shift by 8 to
        // become a byte. Light 200, texel 192 and k = 2 give 38400 * 0.8 = 30720, and 30720 >> 8
        // adds 120. The sum is capped per channel, so no carry reaches the next byte.
        light = std::min(light, 255.0f);
        float value = std::min(light * texel[c] * static_cast<float>(10 - k) * 0.1f, 65535.0f);
        int add = std::min(ref_round(value) >> 8, 255);
        int sum = std::min(static_cast<int>((pixel >> (8 * c)) & 0xFF) + add, 255);
        pixel = (pixel & ~(0xFFu << (8 * c))) | static_cast<uint32_t>(sum) << (8 * c);
    }
    r.frame[p] = pixel;
}

RefPeeling ref_peeling(const std::vector<FloatTriangle>& faces, const uint32_t* texture, const LightTable& lights) {
    RefPeeling r;
    // Row 0 is left out, so its pixels keep a count of zero and own no run.
    const Band counted{1, view_h, 0, view_w};
    for (const FloatTriangle& t : faces)
        ref_walk(t, counted, [&](int x, int y, const float*) {
            uint8_t& c = r.counts[static_cast<std::size_t>(y) * view_w + x];
            // Without the stop the byte would wrap to 0 at the 256th fragment and the pixel would
            // lose its run.
            if (c < 255) ++c;
        });
    std::size_t total = std::accumulate(r.counts.begin(), r.counts.end(), std::size_t{0});
    // Filling with the far depth lets the insertion below treat free places like any farther
    // fragment.
    r.lists.assign(total, far_float);
    // Running sum of the counts: 2, 0, 3 give starts 0 and 2 for the first and third pixel.
    for (std::size_t p = 0, start = 0; p < view_pixels; ++p) {
        if (r.counts[p] == 0) continue;
        r.starts[p] = static_cast<uint32_t>(start);
        start += r.counts[p];
    }
    for (Band q : quadrants()) {
        q.row_start = std::max<uint16_t>(q.row_start, 1);
        for (const FloatTriangle& t : faces)
            ref_walk(t, q, [&](int x, int y, const float* a) {
                std::size_t p = static_cast<std::size_t>(y) * view_w + x;
                int n = r.counts[p];
                float* run = r.lists.data() + r.starts[p];
                for (int k = 0; k < n; ++k) {
                    // A new depth goes behind equal ones, because only a strictly farther entry
                    // yields its place. The rest shift by one and the last drops out: 2 put into
                    // 1, 3, 4 leaves 1, 2, 3. As 0.0 and -0.0 compare equal, their order in the
                    // run is the order of the faces.
                    if (!(a[3] < run[k])) continue;
                    for (int j = n - 1; j > k; --j) run[j] = run[j - 1];
                    run[k] = a[3];
                    break;
                }
            });
        // A second walk over all faces, since a fragment's layer is known only after every face of
        // the quadrant has been inserted.
        for (const FloatTriangle& t : faces)
            ref_walk(t, q, [&](int x, int y, const float* a) {
                ref_shade_pixel(r, static_cast<std::size_t>(y) * view_w + x, a, texture, lights);
            });
    }
    return r;
}

// Fur as its rules say, on one band.
struct RefFur {
    std::vector<uint32_t> frame = std::vector<uint32_t>(view_pixels, 0xFFFFFFFFu);
    std::vector<float> depth = std::vector<float>(view_pixels, far_float);
};

// Draws the surface pixel, then up to seven strand points along its normal. The band matters
// beyond clipping the triangle, because it also decides which strand points are kept.
void ref_fur_pixel(RefFur& f, const Band& band, int x, int y, const float* a, const uint8_t* layers,
                   const LightTable& lights) {
    std::size_t p = static_cast<std::size_t>(y) * view_w + x;
    float z = a[3];
    // A hidden or equally deep fragment stops here, before its strands, so the first of two equal
    // surfaces stays.
    if (!(z < f.depth[p])) return;
    f.depth[p] = z;
    float n[3];
    ref_unit(a, n);
    uint32_t colour = 0;
    // All four bytes are shaded, unlike in peeling. Each light's sum is capped at 255 before the
    // brightest is chosen, and starting from zero discards negative sums.
    for (int c = 0; c < 4; ++c) {
        float best = 0.0f;
        for (const LightVectors& L : lights) {
            float d = ref_dot3(L.direction, n);
            best = std::max(best, std::min(d * L.diffuse[c] + ref_power(d, 3) * L.specular[c], 255.0f));
        }
        colour |= static_cast<uint32_t>(std::clamp(ref_round(best), 0, 255)) << (8 * c);
    }
    f.frame[p] = colour;
    // The coordinate is truncated, not filtered, and 512 falls back to 511. In the layer lookup iu
    // selects the row and iv the column, the reverse of the texture map.
    int iu = std::clamp(static_cast<int>(a[4]), 0, 511), iv = std::clamp(static_cast<int>(a[5]), 0, 511);
    for (int k = 1; k <= 7; ++k) {
        uint8_t b = layers[k * 262144 + iu * 512 + iv];
        if (b == 0) continue;
        // Layer k sits 4k units along the unit normal. For a normal of (0.3, -0.2, -0.9) before
        // scaling, layer 7 moves 28 units: 9 pixels right, 6 up and about 26 nearer.
        float length = 4.0f * static_cast<float>(k);
        int tx = x + ref_round(length * n[0]), ty = y + ref_round(length * n[1]);
        float tz = z + length * n[2];
        // For a band of columns 0 to 20 this admits 3..18. It also keeps the index q inside the
        // frame, so it must come before the depth read.
        if (!(band.col_start + 2 < tx && tx <= band.col_end - 2 && band.row_start + 2 < ty && ty <= band.row_end - 2))
            continue;
        std::size_t q = static_cast<std::size_t>(ty) * view_w + tx;
        // Strand points take the same depth test as surfaces, so they compete with each other and
        // with faces drawn earlier or later.
        if (!(tz < f.depth[q])) continue;
        f.depth[q] = tz;
        f.frame[q] = static_cast<uint32_t>(b) * 32u;
    }
}

// ---- drawing through the rasterizers ----

struct Peeled {
    std::vector<uint8_t> counts = std::vector<uint8_t>(view_pixels, 0);
    std::vector<uint32_t> starts = std::vector<uint32_t>(view_pixels, 0);
    std::vector<float> lists;
    std::vector<uint32_t> placed = std::vector<uint32_t>(view_pixels, 0);
    std::vector<uint32_t> frame = std::vector<uint32_t>(view_pixels, 0);
    // Pointers into this object's vectors. Resizing lists invalidates them, so the passes ask for
    // a fresh set instead of keeping one from the counting stage.
    FragmentRuns runs() { return {counts.data(), starts.data(), lists.data(), placed.data(), view_w}; }
};

// The passes as the frame runs them, the runs opened in pixel order.
Peeled peel(const std::vector<FloatTriangle>& faces, const uint32_t* texture, const LightTable& lights) {
    Peeled d;
    const Band counted{1, view_h, 0, view_w};
    // Counting comes first, while lists is still empty, because the counts determine how large it
    // must be.
    for (const FloatTriangle& t : faces) count_peel_triangle(t, counted, d.runs());
    d.lists.assign(std::accumulate(d.counts.begin(), d.counts.end(), std::size_t{0}), far_float);
    // Empty pixels get a start as well, equal to that of the next run, so starts may differ from
    // the reference there and is not compared.
    for (std::size_t p = 0, start = 0; p < view_pixels; ++p) {
        d.starts[p] = static_cast<uint32_t>(start);
        start += d.counts[p];
    }
    for (Band q : quadrants()) {
        q.row_start = std::max<uint16_t>(q.row_start, 1);
        // Within a quadrant all faces are inserted, then the runs ordered, then all faces shaded.
        // The reference has no separate ordering step because its insertion keeps each run sorted
        // throughout.
        for (const FloatTriangle& t : faces) insert_peel_triangle(t, q, d.runs());
        order_fragment_runs(q, d.runs());
        for (const FloatTriangle& t : faces) shade_peel_triangle(t, q, texture, lights, d.runs(), d.frame.data());
    }
    return d;
}

std::vector<uint32_t> varied_texture() {
    std::vector<uint32_t> texture(512 * 512);
    // Unsigned multiplication wraps by definition, scattering the bytes so that a wrong texel or
    // weight is likely to show in the frame.
    for (uint32_t i = 0; i < texture.size(); ++i) texture[i] = (i * 2654435761u) ^ (i >> 3);
    return texture;
}

// Nine layers of bytes, mostly empty, like the start-up fur.
std::vector<uint8_t> sparse_fur(uint32_t seed) {
    std::vector<uint8_t> layers(9 * 262144, 0);
    std::mt19937 random(seed);
    for (uint8_t& b : layers)
        if (random() % 4 == 0) b = static_cast<uint8_t>(1 + random() % 255);
    return layers;
}

// Packs u into the low and v into the high 16 bits, as ref_walk unpacks them. Both must be
// non-negative, or u's sign bits would spill into v.
MapCoord map_coord(int u, int v) { return static_cast<uint32_t>(u) | static_cast<uint32_t>(v) << 16; }

FloatTriangle triangle(ScreenPoint a, ScreenPoint b, ScreenPoint c, float za, float zb, float zc) {
    FloatTriangle t{};
    t.p[0] = a, t.p[1] = b, t.p[2] = c;
    t.z[0] = za, t.z[1] = zb, t.z[2] = zc;
    // The corners have different normals, none of unit length, so interpolation and rescaling both
    // matter. The texture corners reach 512, one past the last texel, to exercise the clamps.
    const float normals[3][3] = {{0.3f, -0.4f, -0.9f}, {-0.7f, 0.2f, -0.5f}, {0.1f, 0.6f, 0.8f}};
    std::memcpy(t.normal, normals, sizeof normals);
    t.tex[0] = map_coord(3, 500), t.tex[1] = map_coord(512, 17), t.tex[2] = map_coord(260, 512);
    return t;
}

// A triangle over the whole view at one depth, facing the viewer.
FloatTriangle covering(float z, float nz = -1.0f) {
    // The corners (-1, -1), (82, -1) and (-1, 62) put the slanted side beyond pixel (39, 29), so
    // every pixel of the view is covered.
    FloatTriangle t = triangle({-1, -1}, {2 * view_w + 2, -1}, {-1, 2 * view_h + 2}, z, z, z);
    for (auto& n : t.normal) n[0] = 0, n[1] = 0, n[2] = nz;
    for (auto& c : t.tex) c = map_coord(100, 100);
    return t;
}

// Shapes that cross quadrant borders, leave the view on every side, lie on one row, and
// overlap each other at depths both within and beyond the 1.1 of a layer.
const std::vector<FloatTriangle>& fixed_faces() {
    // The sixth shape spans rows 14 to 15 and draws row 14 only, while the seventh lies wholly on
    // row 9 and draws nothing. The ninth repeats the second 0.5 farther away, within the same
    // layer.
    static const std::vector<FloatTriangle> faces = {
        triangle({2, 1}, {37, 6}, {15, 28}, 10.0f, -20.0f, 35.5f),
        triangle({5, 3}, {30, 3}, {18, 25}, 1.0f, 2.0f, 3.0f),
        triangle({20, 2}, {3, 20}, {36, 20}, -5.0f, 7.25f, 0.5f),
        triangle({-12, -7}, {25, 4}, {8, 33}, 100.0f, -40.0f, 5.0f),
        triangle({30, 10}, {55, 18}, {34, 45}, 3.0f, 3.5f, -1.0f),
        triangle({4, 14}, {33, 14}, {12, 15}, 0.0f, 1.0f, 2.0f),
        triangle({4, 9}, {33, 9}, {12, 9}, 0.0f, 1.0f, 2.0f),
        triangle({19, 0}, {21, 29}, {20, 14}, 8.0f, -8.0f, 0.0f),
        triangle({5, 3}, {30, 3}, {18, 25}, 1.5f, 2.5f, 3.5f),
    };
    return faces;
}

std::vector<FloatTriangle> random_faces(uint32_t seed, int count) {
    std::mt19937 random(seed);
    auto coordinate = [&](int low, int high) {
        // The upper bound is excluded: coordinate(0, 513) gives 0..512, which includes the
        // coordinate just past the map.
        return static_cast<int16_t>(low + static_cast<int>(random() % (high - low)));
    };
    auto real = [&](float low, float high) {
        return low + (high - low) * static_cast<float>(random() % 10000) / 10000.0f;
    };
    std::vector<FloatTriangle> faces;
    for (int i = 0; i < count; ++i) {
        FloatTriangle t{};
        for (int k = 0; k < 3; ++k) {
            t.p[k] = {coordinate(-10, view_w + 10), coordinate(-8, view_h + 8)};
            t.z[k] = real(-30.0f, 30.0f);
            for (float& n : t.normal[k]) n = real(-1.0f, 1.0f);
            t.tex[k] = map_coord(coordinate(0, 513), coordinate(0, 513));
        }
        faces.push_back(t);
    }
    return faces;
}

struct FaceSet {
    // Becomes part of the test name, so it must be unique and hold only letters, digits and
    // underscores. Only the pointer is stored, hence string literals.
    const char* name;
    std::vector<FloatTriangle> faces;
};

// Stacks of layers over the whole view in a chosen order of depths.
std::vector<FloatTriangle> stack(const std::vector<float>& depths) {
    std::vector<FloatTriangle> faces;
    // The normals differ in length, from -0.80 to -0.74 along z, but share one direction, which
    // exercises the rescaling to unit length.
    for (float z : depths) faces.push_back(covering(z, -0.8f + 0.01f * static_cast<float>(faces.size() % 7)));
    return faces;
}

std::vector<float> spaced(int count, float first, float step) {
    std::vector<float> depths;
    // Each depth is computed from its index rather than by adding up, so rounding does not build
    // up; spaced(40, 120, -3) ends at 3.
    for (int i = 0; i < count; ++i) depths.push_back(first + step * static_cast<float>(i));
    return depths;
}

std::vector<float> shuffled(std::vector<float> depths, uint32_t seed) {
    // The standard does not fix the order std::shuffle produces, but both sides of a comparison
    // receive the same list.
    std::shuffle(depths.begin(), depths.end(), std::mt19937(seed));
    return depths;
}

// Flat-top triangles whose first pixel keeps its corner depth unstepped, so the signs of
// zero depths reach the runs in the faces' order.
std::vector<FloatTriangle> first_pixel_depths(const std::vector<float>& depths) {
    std::vector<FloatTriangle> faces;
    // Adding a zero step to -0.0 gives +0.0, so a stepped pixel loses the sign. Pixel (10, 10) is
    // the left end of the first row and needs no clipping, so it keeps it.
    for (float z : depths) faces.push_back(triangle({10, 10}, {20, 10}, {15, 20}, z, z, z));
    return faces;
}

std::vector<FaceSet> face_sets() {
    // Descending stacks put each new depth at the head of a run, ascending ones at its tail. The
    // special depths test ties: 60000.1 equals the fill value and 70000 lies beyond it. The 300
    // layers overflow the count of 255, so far depths must drop out.
    std::vector<FaceSet> sets = {
        {"fixed_shapes", fixed_faces()},
        {"stack_back_to_front", stack(spaced(40, 120.0f, -3.0f))},
        {"stack_front_to_back", stack(spaced(40, 0.0f, 3.0f))},
        {"stack_shuffled_within_a_layer", stack(shuffled(spaced(30, -5.0f, 0.25f), 5))},
        {"equal_signed_zero_and_far_depths",
         stack({0.0f, -0.0f, 1.0f, 0.0f, 60000.1f, -0.0f, 1.0f, 70000.0f, 0.5f, -0.0f, 0.0f, 2.0f})},
        {"signed_zeros_in_a_short_run", first_pixel_depths({0.0f, -0.0f, -0.0f, 0.0f, -0.0f, 0.0f})},
        {"signed_zeros_among_the_ten_nearest",
         first_pixel_depths({-0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f, -0.0f, 0.0f, 0.0f, 0.0f, -0.0f, 0.0f})},
        {"a_signed_zero_equal_to_the_tenth",
         first_pixel_depths({-0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f, -0.0f, 0.0f, 0.0f, -0.0f})},
        {"signed_zeros_coming_after_farther_ones",
         first_pixel_depths({-0.0f, 0.0f, 1, 1, 1, 1, 1, 1, 1, 1, 0.0f, -0.0f, 1, -0.0f, 2, 0.0f})},
        {"saturated_past_255_shuffled", stack(shuffled(spaced(300, -450.0f, 3.0f), 9))},
    };
    const char* names[] = {"random_seed_1", "random_seed_2", "random_seed_3", "random_seed_4"};
    for (uint32_t seed = 1; seed <= 4; ++seed)
        sets.push_back({names[seed - 1], random_faces(seed, 12 * static_cast<int>(seed))});
    return sets;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in FaceSet's namespace;
// failures then show the name instead of raw bytes.
void PrintTo(const FaceSet& s, std::ostream* out) { *out << s.name; }

// Bits rather than floats, because 0.0 == -0.0 would hide a difference in sign. The zero check
// avoids handing memcpy a null pointer when there are no fragments.
std::vector<uint32_t> bits_of(const float* run, int n) {
    std::vector<uint32_t> bits(static_cast<std::size_t>(n));
    if (n != 0) std::memcpy(bits.data(), run, bits.size() * sizeof(float));
    return bits;
}

// Where the runs part: the depths the shade pass reads (the first ten) bit for bit, a full
// run wholly, and every other run as the same depths in some order.
std::string run_difference(const Peeled& drawn, const RefPeeling& expected) {
    for (std::size_t p = 0; p < view_pixels; ++p) {
        // Both runs are read with the reference's count, so the caller checks counts and list
        // sizes beforehand.
        int n = expected.counts[p];
        std::vector<uint32_t> got = bits_of(drawn.lists.data() + drawn.starts[p], n);
        std::vector<uint32_t> want = bits_of(expected.lists.data() + expected.starts[p], n);
        // A run of 12 is compared in order over its first 10 depths, a run of 4 over all 4. This
        // must happen before the sorting, which destroys the order.
        std::size_t front = n == 255 ? got.size() : std::min<std::size_t>(got.size(), 10);
        bool same_front = std::equal(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(front), want.begin());
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        if (!same_front || got != want)
            return "run of pixel " + std::to_string(p) + " (" + std::to_string(n) + " depths)";
    }
    return "";
}

class PeelingAndFurAgainstTranscription : public ::testing::TestWithParam<FaceSet> {};

TEST_P(PeelingAndFurAgainstTranscription, DepthPeelingGivesTheSameCountsRunsAndPixels) {
    Lights lights = start_up_lights();
    std::vector<uint32_t> texture = varied_texture();
    Peeled drawn = peel(GetParam().faces, texture.data(), lights.table);
    RefPeeling expected = ref_peeling(GetParam().faces, texture.data(), lights.table);
    EXPECT_EQ(drawn.counts, expected.counts);
    // Stops the test on a mismatch, since the runs are then read through offsets into both lists.
    ASSERT_EQ(drawn.lists.size(), expected.lists.size());
    EXPECT_EQ(run_difference(drawn, expected), "");
    EXPECT_EQ(drawn.frame, expected.frame);
    // Two blank frames would also be equal, so something must have been drawn.
    EXPECT_TRUE(std::any_of(drawn.frame.begin(), drawn.frame.end(), [](uint32_t p) { return p != 0; }));
}

TEST_P(PeelingAndFurAgainstTranscription, FurGivesTheSamePixelsAndDepthsInEveryQuadrant) {
    Lights lights = start_up_lights();
    std::vector<uint8_t> fur = sparse_fur(7);
    std::vector<uint32_t> frame(view_pixels, 0xFFFFFFFFu);
    std::vector<float> depth(view_pixels, far_float);
    // The target takes depths as 32-bit words; the buffer itself stays float so the test can fill
    // and compare it directly.
    PixelTarget target{frame.data(), reinterpret_cast<uint32_t*>(depth.data()), view_w, view_h};
    RefFur expected;
    // Both sides run band by band with the faces in order inside, since the strands of one face
    // affect the depth tests of the next.
    for (const Band& band : quadrants()) {
        for (const FloatTriangle& t : GetParam().faces) {
            draw_fur_triangle(t, band, fur.data(), lights.table, target);
            ref_walk(t, band, [&](int x, int y, const float* a) {
                ref_fur_pixel(expected, band, x, y, a, fur.data(), lights.table);
            });
        }
    }
    EXPECT_EQ(frame, expected.frame);
    // A byte comparison also tells 0.0 from -0.0, which comparing the vectors would not.
    EXPECT_EQ(0, std::memcmp(depth.data(), expected.depth.data(), depth.size() * sizeof(float)));
}

INSTANTIATE_TEST_SUITE_P(FaceSets, PeelingAndFurAgainstTranscription, ::testing::ValuesIn(face_sets()),
                         [](const ::testing::TestParamInfo<FaceSet>& info) { return std::string(info.param.name); });

// ---- what depth peeling's rules promise ----

constexpr std::size_t probe = 10 * view_w + 10;

TEST(DepthPeeling, APixelOf256FragmentsCounts255AndKeepsThe255Nearest) {
    std::vector<FloatTriangle> faces;
    // 97 is odd and so shares no factor with 256, which makes the products hit each depth once: 0,
    // 97, 194, 35 and so on. Depth 255 is the one that must be dropped.
    for (int i = 0; i < 256; ++i) faces.push_back(covering(static_cast<float>((i * 97) % 256)));  // 0 .. 255, shuffled
    Lights lights = start_up_lights();
    std::vector<uint32_t> texture = varied_texture();
    Peeled drawn = peel(faces, texture.data(), lights.table);
    EXPECT_EQ(drawn.counts[probe], 255);
    EXPECT_EQ(drawn.lists.size(), 255 * (view_pixels - view_w));  // row 0 is never counted
    const float* run = drawn.lists.data() + drawn.starts[probe];
    for (int k = 0; k < 255; ++k) EXPECT_EQ(run[k], static_cast<float>(k)) << k;
    EXPECT_EQ(drawn.counts[5], 0) << "row 0";
}

// The contribution of each of eleven faces 3 apart, shaded alone over the runs of all eleven.
std::vector<uint32_t> layer_contributions(int layers) {
    std::vector<FloatTriangle> faces;
    // A spacing of 3 exceeds the 1.1 tolerance, so face i matches only its own depth and lands in
    // layer i.
    for (int i = 0; i < layers; ++i) faces.push_back(covering(3.0f * static_cast<float>(i)));
    Lights lights = start_up_lights();
    std::vector<uint32_t> grey(512 * 512, 0x00C0C0C0);
    Peeled drawn = peel(faces, grey.data(), lights.table);
    std::vector<uint32_t> added;
    for (const FloatTriangle& face : faces) {
        // A fresh frame per face isolates its contribution, while the runs still hold the depths
        // of all the faces.
        std::vector<uint32_t> frame(view_pixels, 0);
        for (const Band& q : quadrants())
            shade_peel_triangle(face, q, grey.data(), lights.table, drawn.runs(), frame.data());
        added.push_back(frame[probe]);
    }
    return added;
}

TEST(DepthPeeling, AFragmentBehindNineOthersAddsNothing) {
    std::vector<uint32_t> added = layer_contributions(11);
    EXPECT_NE(added[9] & 0xFF, 0u) << "the tenth layer still counts a tenth";
    EXPECT_EQ(added[10], 0u);
    // Each further layer one tenth less, the nearest with its highlight on top.
    EXPECT_GT(added[0] & 0xFF, added[1] & 0xFF);
    // Starts at 1 because the step from layer 0 to layer 1 also includes the loss of the
    // highlight.
    for (int k = 1; k < 9; ++k) EXPECT_GT(added[k] & 0xFF, added[k + 1] & 0xFF) << k;
    for (uint32_t a : added) EXPECT_EQ(a >> 24, 0u) << "the fourth byte is left alone";
}

TEST(DepthPeeling, AddedLayersSaturateAt255) {
    // Equal depths all match the first entry, so each face adds at full weight. One face adds at
    // most 65025 >> 8 = 254, so reaching 255 takes several additions and the cap.
    std::vector<FloatTriangle> faces(12, covering(1.0f));  // all in the nearest layer
    Lights lights = start_up_lights();
    std::vector<uint32_t> white(512 * 512, 0x00FFFFFF);
    Peeled drawn = peel(faces, white.data(), lights.table);
    EXPECT_EQ(drawn.frame[probe] & 0xFFFFFF, 0xFFFFFFu);
}

// ---- what fur's rules promise ----

struct FurView {
    std::vector<uint32_t> frame = std::vector<uint32_t>(view_pixels, 0xFFFFFFFFu);
    std::vector<float> depth = std::vector<float>(view_pixels, far_float);
    // Points into this view's own buffers, so it must be taken from the view being drawn and not
    // outlive it.
    PixelTarget target() { return {frame.data(), reinterpret_cast<uint32_t*>(depth.data()), view_w, view_h}; }
};

constexpr Band whole_view{0, view_h, 0, view_w};

// A face over the view with one normal and one texture coordinate everywhere.
FloatTriangle fur_face(float z, float nx, float ny, float nz, int u, int v) {
    FloatTriangle t = covering(z);
    for (auto& n : t.normal) n[0] = nx, n[1] = ny, n[2] = nz;
    for (auto& c : t.tex) c = map_coord(u, v);
    return t;
}

uint32_t shaded_only(float nx, float ny, float nz) {
    Lights lights = start_up_lights();
    // With every layer empty no strand is drawn, so the probe pixel holds the lit colour alone,
    // whatever the texture coordinate.
    std::vector<uint8_t> bare(9 * 262144, 0);
    FurView view;
    draw_fur_triangle(fur_face(5.0f, nx, ny, nz, 40, 70), whole_view, bare.data(), lights.table, view.target());
    return view.frame[probe];
}

TEST(Fur, WithoutStrandBytesThePixelShowsTheShadedColourOnly) {
    uint32_t colour = shaded_only(0, 0, -1);
    EXPECT_NE(colour, 0xFFFFFFFFu);
    Lights lights = start_up_lights();
    std::vector<uint8_t> bare(9 * 262144, 0);
    FurView view;
    draw_fur_triangle(fur_face(5.0f, 0, 0, -1, 40, 70), whole_view, bare.data(), lights.table, view.target());
    EXPECT_TRUE(std::all_of(view.frame.begin(), view.frame.end(), [&](uint32_t p) { return p == colour; }));
    EXPECT_TRUE(std::all_of(view.depth.begin(), view.depth.end(), [](float d) { return d == 5.0f; }));
}

// Facing the viewer, strand k lands on the pixel itself at depth z - 4k: the highest layer
// with a strand at the coordinate wins. The coordinate reads the layer at row u, column v.
TEST(Fur, AFacingNormalShowsTheHighestLayersStrandOnThePixelItself) {
    Lights lights = start_up_lights();
    std::vector<uint8_t> layers(9 * 262144, 0);
    const int u = 40, v = 70;
    // From z = 5, layer 2 lands at -3 and layer 5 at -15. The bytes in layer 8 and at the swapped
    // place in layer 6 would land at -27 and -19, nearer than both, so reading either would change
    // the result.
    layers[2 * 262144 + u * 512 + v] = 3;
    layers[5 * 262144 + u * 512 + v] = 6;
    layers[8 * 262144 + u * 512 + v] = 9;  // layer 8 is never read
    layers[6 * 262144 + v * 512 + u] = 7;  // the map convention's place: not read
    FurView view;
    draw_fur_triangle(fur_face(5.0f, 0, 0, -1, u, v), whole_view, layers.data(), lights.table, view.target());
    std::size_t inside = 15 * view_w + 20, border = 1 * view_w + 20;
    EXPECT_EQ(view.frame[inside], 6u * 32u);
    EXPECT_EQ(view.depth[inside], 5.0f - 20.0f);
    EXPECT_EQ(view.frame[border], shaded_only(0, 0, -1)) << "strands within two pixels of the border are dropped";
    EXPECT_EQ(view.depth[border], 5.0f);
}

TEST(Fur, APixelHiddenBehindADrawnSurfaceGrowsNoStrands) {
    Lights lights = start_up_lights();
    std::vector<uint8_t> layers(9 * 262144, 0);
    for (int k = 1; k <= 7; ++k) layers[k * 262144 + 40 * 512 + 70] = static_cast<uint8_t>(k);
    FurView view;
    std::vector<uint8_t> bare(9 * 262144, 0);
    draw_fur_triangle(fur_face(1.0f, 0, 0, -1, 40, 70), whole_view, bare.data(), lights.table, view.target());
    // Copies the buffers, so later drawing into view leaves this snapshot unchanged.
    FurView before = view;
    // Behind the first surface, and leaning so its strands would land nearer than it.
    draw_fur_triangle(fur_face(3.0f, 0.3f, 0.2f, -0.9f, 40, 70), whole_view, layers.data(), lights.table,
                      view.target());
    EXPECT_EQ(view.frame, before.frame);
    EXPECT_EQ(view.depth, before.depth);
}

// A leaning normal pushes strands sideways; every strand point lies more than two pixels
// inside the band it was drawn for, so bands never write each other's pixels.
TEST(Fur, StrandsStayTwoPixelsInsideTheBand) {
    Lights lights = start_up_lights();
    std::vector<uint8_t> layers(9 * 262144, 0);
    // Layer k holds the byte k, so its strand pixels have the value 32k, from 32 to 224.
    for (int k = 1; k <= 7; ++k) layers[k * 262144 + 40 * 512 + 70] = static_cast<uint8_t>(k);
    for (const Band& band : quadrants()) {
        FurView view;
        draw_fur_triangle(fur_face(5.0f, 0.3f, -0.2f, -0.9f, 40, 70), band, layers.data(), lights.table, view.target());
        std::size_t strands = 0;
        for (int y = 0; y < view_h; ++y) {
            for (int x = 0; x < view_w; ++x) {
                uint32_t p = view.frame[static_cast<std::size_t>(y) * view_w + x];
                // Recognises strands by value. Untouched pixels are all ones and leave a remainder
                // of 31, so they do not count.
                bool strand = p % 32 == 0 && p / 32 >= 1 && p / 32 <= 7;
                if (!strand) continue;
                ++strands;
                EXPECT_TRUE(band.col_start + 2 < x && x <= band.col_end - 2 && band.row_start + 2 < y &&
                            y <= band.row_end - 2)
                    << x << ", " << y;
            }
        }
        // Without at least one strand the position checks above would pass without testing
        // anything.
        EXPECT_GT(strands, 0u);
    }
}

}  // namespace
}  // namespace veltrana
