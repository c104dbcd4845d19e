/*
 * Computes the light, environment, bump, texture and fur maps of a surface, and texture
 * coordinates projected from vertex positions. The light map goes through SSE2 four texels at a
 * time and the environment map through light_colour one at a time; in both, the brightest of three
 * lights wins in each colour channel. At start-up the random bump and fur maps come from fixed
 * seeds, so a rebuild gives the same bytes. take_start_up_maps builds each map once in a shared
 * store, under its lock, and copies it to callers that lack it. The other builders take no lock
 * and write straight into the vectors passed to them.
 */
#include "scene/surface_maps.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <emmintrin.h>
#include <numbers>

namespace veltrana {

namespace {

constexpr int fur_layer_bytes = map_texels;
constexpr uint16_t fur_seed = 0x83A4;
constexpr int smoothing_passes = 4;
constexpr int stripe_width = 16;
constexpr uint32_t white_texel = 0xFFFFFFFFu;
constexpr uint32_t red_texel = 0x00FF0000u;
constexpr uint32_t environment_alpha = 0xFF000000u;

// Per-channel maximum of the blue, green and red bytes; the fourth byte is 0.
uint32_t channel_max(uint32_t a, uint32_t b) {
    uint32_t result = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        uint32_t channel = std::max((a >> shift) & 0xFF, (b >> shift) & 0xFF);
        result |= channel << shift;
    }
    return result;
}

// Rounds to nearest (ties to even) and saturates to signed 16 bits, NaN giving the minimum,
// as a four-lane convert followed by a saturating pack does.
int16_t round_to_int16(float value) {
    float rounded = std::nearbyint(value);
    // The comparison is negated so that NaN, which fails every ordered comparison, ends here too.
    // The cast below then sees only values that fit; converting others would be undefined.
    if (!(rounded >= -32768.0f)) return INT16_MIN;
    if (rounded > 32767.0f) return INT16_MAX;
    return static_cast<int16_t>(rounded);
}

// Maps 0..511 to -1..0.99609375, with texel 256 at exactly 0.
float map_axis(int coordinate) { return static_cast<float>(coordinate - 256) / 256.0f; }

// One light's weights for four texels at a time; each lane does the operations of
// `light_colour` in its order, so the texels are those of the one-texel routine.
struct LightLanes {
    __m128 direction[3];
    __m128 diffuse[3], ambient[3], specular[3], weight_sum[3];
    bool channel_lit[3];
    bool steep;
};

LightLanes light_lanes(const LightRecord& record) {
    LightLanes lanes{};
    for (int c = 0; c < 3; ++c) {
        lanes.direction[c] = _mm_set1_ps(record.direction[c]);
        const uint32_t d = record.diffuse[c], a = record.ambient[c], s = record.specular[c];
        lanes.diffuse[c] = _mm_set1_ps(static_cast<float>(d));
        lanes.ambient[c] = _mm_set1_ps(static_cast<float>(a));
        lanes.specular[c] = _mm_set1_ps(static_cast<float>(s));
        lanes.weight_sum[c] = _mm_set1_ps(static_cast<float>(d + a + s));
        // A channel whose weights are all 0 is skipped later, which avoids dividing 0 by 0.
        lanes.channel_lit[c] = d + a + s != 0;
    }
    lanes.steep = record.highlight_selector == 255;
    return lanes;
}

// The light's colour at four values of t, 0 in the lanes outside `lit`.
__m128i light_lane_colours(const LightLanes& lanes, __m128 t, __m128 lit) {
    // Three squarings give t^8; the steep highlight squares three times more for t^64.
    __m128 p = _mm_mul_ps(t, t);
    p = _mm_mul_ps(p, p);
    p = _mm_mul_ps(p, p);
    if (lanes.steep) {
        p = _mm_mul_ps(p, p);
        p = _mm_mul_ps(p, p);
        p = _mm_mul_ps(p, p);
    }
    __m128i colour = _mm_setzero_si128();
    for (int c = 0; c < 3; ++c) {
        if (!lanes.channel_lit[c]) continue;
        const __m128 S = lanes.specular[c];
        // The result is (p*S + t*D + A) * S / (D + A + S), so a specular weight of 0 blacks out
        // the channel. With t = 0.5, D = 100, A = 50, S = 200 and no steep highlight, p is 1/256,
        // the sum is 100.78 and the channel becomes 57.59, rounded to 58. As p and t are below 1
        // in lit lanes, it cannot exceed S.
        const __m128 shade = _mm_mul_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(p, S), _mm_mul_ps(t, lanes.diffuse[c])),
                                                   lanes.ambient[c]), S);
        const __m128i channel = _mm_and_si128(_mm_cvtps_epi32(_mm_div_ps(shade, lanes.weight_sum[c])),
                                              _mm_set1_epi32(0xFF));
        colour = _mm_or_si128(colour, _mm_slli_epi32(channel, 8 * c));
    }
    return _mm_and_si128(colour, _mm_castps_si128(lit));
}

__m128i light_map_texels(const LightLanes (&lanes)[3], __m128 nx, __m128 ny) {
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 length = _mm_sub_ps(_mm_add_ps(_mm_mul_ps(nx, nx), _mm_mul_ps(ny, ny)), _mm_set1_ps(1.0f));
    // Clearing the sign bit takes the absolute value, so texels outside the unit circle also get a
    // real root; setting it afterwards makes nz zero or negative. At the corner nx = ny = -1 the
    // length is 1 and nz is -1.
    const __m128 nz = _mm_xor_ps(_mm_sqrt_ps(_mm_andnot_ps(sign, length)), sign);
    __m128i texels = _mm_setzero_si128();
    for (const LightLanes& light : lanes) {
        const __m128 t = _mm_add_ps(_mm_add_ps(_mm_mul_ps(light.direction[0], nx), _mm_mul_ps(light.direction[1], ny)),
                                    _mm_mul_ps(light.direction[2], nz));
        // Both bounds are exclusive: a lane with t exactly 1 gets no light, just as one at 0 or
        // below.
        const __m128 lit = _mm_and_ps(_mm_cmpgt_ps(t, _mm_setzero_ps()), _mm_cmplt_ps(t, _mm_set1_ps(1.0f)));
        // Lights combine by the maximum of each byte, not by a sum, so nothing overflows. The
        // fourth byte stays 0.
        if (_mm_movemask_ps(lit) != 0) texels = _mm_max_epu8(texels, light_lane_colours(light, t, lit));
    }
    return texels;
}

struct SpotCentre {
    int16_t u, v;
};

uint32_t environment_texel(const Lights& lights, const SpotCentre* centres, int U, int V) {
    uint32_t texel = 0;
    for (int i = 0; i < 3; ++i) {
        // The 16-bit wrap cannot bring a distant centre into range: U = 255 with a centre at
        // -32768 gives 33023, which wraps to -32513 and is still rejected below.
        auto a = static_cast<int16_t>(U - centres[i].u);
        auto b = static_cast<int16_t>(V - centres[i].v);
        if (a < -256 || a > 256 || b < -256 || b > 256) continue;
        float r = std::sqrt(static_cast<float>(a * a + b * b));
        // The factor 1.05 gives the spot a flat core: t is held at 1 up to about 12 texels from
        // the centre, is 0.525 at r = 128 and 0 from r = 256 on.
        float t = std::clamp((256.0f - r) * 1.05f / 256.0f, 0.0f, 1.0f);
        texel = channel_max(texel, light_colour(lights.records[i], t));
    }
    return texel | environment_alpha;
}

uint8_t texel_brightness(uint32_t texel) {
    uint32_t sum = (texel & 0xFF) + ((texel >> 8) & 0xFF) + ((texel >> 16) & 0xFF);
    return static_cast<uint8_t>(sum / 3);
}

// One in-place pass over the map as a ring: updated left and upper neighbours are reused.
void smooth_ring(uint8_t* height) {
    // Masking works as a modulo only while map_texels is a power of two. At i = 0 the left
    // neighbour wraps to the last texel, and the left neighbour of a row's first texel is the end
    // of the row above.
    constexpr uint32_t mask = map_texels - 1;
    for (uint32_t i = 0; i < map_texels; ++i) {
        uint32_t sum = height[(i - 1) & mask] + height[(i + 1) & mask] + height[(i - map_size) & mask] +
                       height[(i + map_size) & mask];
        height[i] = static_cast<uint8_t>(sum / 4);
    }
}

// The state after one fur layer's draws, which fill a map each; counted in rows of draws, as
// one loop of all of them would pass the compiler's step limit for constant evaluation.
constexpr RandomState state_after_fur_layer() {
    RandomState random{fur_seed};
    // The range 0, 0 is enough, since a draw advances the state in the same way whatever its
    // bounds.
    for (int row = 0; row < map_size; ++row)
        for (int column = 0; column < map_size; ++column) random_in_range(random, 0, 0);
    return random;
}

// Any kind other than bump yields the fur layers, so check is_byte_map first.
std::vector<uint8_t>& byte_map(MapKind kind, SurfaceMaps& maps) {
    return kind == MapKind::bump ? maps.bump_map : maps.fur_layers;
}

// Byte map kinds would fall through to the surface texture here; callers rule them out beforehand.
std::vector<uint32_t>& word_map(MapKind kind, SurfaceMaps& maps) {
    switch (kind) {
        case MapKind::light: return maps.light_map;
        case MapKind::environment: return maps.environment_map;
        default: return maps.surface_texture;
    }
}

bool is_byte_map(MapKind kind) { return kind == MapKind::bump || kind == MapKind::fur; }

bool holds_map(MapKind kind, SurfaceMaps& maps) {
    return is_byte_map(kind) ? !byte_map(kind, maps).empty() : !word_map(kind, maps).empty();
}

void copy_map(MapKind kind, SurfaceMaps& from, SurfaceMaps& to) {
    if (is_byte_map(kind)) byte_map(kind, to) = byte_map(kind, from);
    else word_map(kind, to) = word_map(kind, from);
}

constexpr MapKind map_kinds[] = {MapKind::light, MapKind::environment, MapKind::bump, MapKind::texture, MapKind::fur};

TexCoord project(TexProjection projection, Float3 p) {
    switch (projection) {
        case TexProjection::xy:
            return {round_to_int16(256.0f * p.x + 256.0f), round_to_int16(256.0f * p.y + 256.0f)};
        case TexProjection::xz:  // the y and z components, by design of the choice
            return {round_to_int16(256.0f * p.y + 256.0f), round_to_int16(256.0f * p.z + 256.0f)};
        case TexProjection::yz:
            return {round_to_int16(256.0f * p.z + 256.0f), round_to_int16(256.0f * p.y + 256.0f)};
        // The angle around the y axis puts u in 128..384: x = 1, z = 0 gives a quarter turn and u
        // = 320. Because length includes y, the second angle stays within 45 degrees and v within
        // 192..320. The origin maps to 256, 256.
        case TexProjection::spherical: {
            constexpr float pi = std::numbers::pi_v<float>;
            float length = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
            float u = std::atan2(p.x, p.z) / (2.0f * pi) * 256.0f + 256.0f;
            float v = std::atan2(p.y, length) / pi * 256.0f + 256.0f;
            return {round_to_int16(u), round_to_int16(v)};
        }
    }
    return {0, 0};
}

}  // namespace

void build_light_map(const Lights& lights, std::vector<uint32_t>& light_map) {
    light_map.resize(map_texels);
    const LightLanes lanes[3] = {light_lanes(lights.records[0]), light_lanes(lights.records[1]),
                                 light_lanes(lights.records[2])};
    for (int v = 0; v < map_size; ++v) {
        const __m128 ny = _mm_set1_ps(map_axis(v));
        // Whole groups of four fill a row only while map_size is a multiple of 4.
        for (int u = 0; u < map_size; u += 4) {
            const __m128 nx = _mm_setr_ps(map_axis(u), map_axis(u + 1), map_axis(u + 2), map_axis(u + 3));
            __m128i texels = light_map_texels(lanes, nx, ny);
            // The unaligned store is needed because the vector's data need not start on a 16-byte
            // boundary.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(light_map.data() + v * map_size + u), texels);
        }
    }
}

void build_environment_map(const Lights& lights, std::vector<uint32_t>& environment_map) {
    environment_map.resize(map_texels);
    SpotCentre centres[3];
    for (int i = 0; i < 3; ++i) {
        const float* direction = lights.records[i].direction;
        // Centres are relative to the middle of the map: direction 0.5, -0.25 gives 128, -64,
        // which is texel u = 384, v = 192. A NaN component becomes -32768, so its spot reaches no
        // texel.
        centres[i] = {round_to_int16(256.0f * direction[0]), round_to_int16(256.0f * direction[1])};
    }
    uint32_t* texel = environment_map.data();
    for (int v = 0; v < map_size; ++v) {
        for (int u = 0; u < map_size; ++u) *texel++ = environment_texel(lights, centres, u - 256, v - 256);
    }
}

void fill_fur_layers(std::vector<uint8_t>& fur_layers, RandomState& random) {
    // The block only grows; a larger one keeps its size and the bytes past the layers.
    fur_layers.resize(std::max(fur_layers.size(), fur_block_bytes));
    for (int k = 0; k < fur_layer_count; ++k) {
        uint8_t* layer = fur_layers.data() + static_cast<std::size_t>(k) * fur_layer_bytes;
        // Reseeding gives texel j the same generator state in every layer, so only the width
        // differs between layers. It also makes the final state independent of the layer count,
        // which state_after_fur_layer relies on.
        random.s = fur_seed;
        for (int j = 0; j < fur_layer_bytes; ++j) {
            // The width k - 4 is taken as unsigned 16 bits: k = 0 gives 65532, of which the low
            // byte is kept, k = 4 and 5 give only 0, and k = 6 gives 0 or 1.
            layer[j] = static_cast<uint8_t>(random_in_range(random, 0, k - 4) & 0xFF);
        }
    }
}

// The bump map draws from a fresh default state and does not read the texture, so the kinds can be
// built in any order.
void build_start_up_map(MapKind kind, const Lights& lights, SurfaceMaps& maps) {
    RandomState start_up_draws;
    switch (kind) {
        case MapKind::light: build_light_map(lights, maps.light_map); break;
        case MapKind::environment: build_environment_map(lights, maps.environment_map); break;
        case MapKind::bump: build_bump_map(BumpSource::random, maps.surface_texture, start_up_draws, maps.bump_map); break;
        case MapKind::texture: generate_texture(TextureKind::stripes, maps.surface_texture); break;
        case MapKind::fur: fill_fur_layers(maps.fur_layers, start_up_draws); break;
    }
}

// The state fill_fur_layers leaves behind, worked out at compile time, for use where the layers
// were copied instead of drawn.
RandomState random_after_fur_layers() {
    constexpr RandomState after = state_after_fur_layer();
    return after;
}

void take_start_up_maps(SharedStartUpMaps& shared, MapSet needed, SurfaceMaps& maps) {
    for (MapKind kind : map_kinds) {
        if (!holds(needed, kind) || holds_map(kind, maps)) continue;
        // The lock is held through both build and copy, so no thread copies a half-built map. It
        // is taken anew for each kind, and not at all for maps already held.
        std::lock_guard hold(shared.lock);
        if (!holds(shared.built, kind)) {
            build_start_up_map(kind, shared.lights, shared.maps);
            // Marked only after the build returns; if an allocation throws, the next caller builds
            // the map again.
            shared.built |= map_bit(kind);
        }
        copy_map(kind, shared.maps, maps);
    }
}

void generate_texture(TextureKind kind, std::vector<uint32_t>& texture) {
    texture.resize(map_texels);
    for (int v = 0; v < map_size; ++v) {
        uint32_t* row = texture.data() + v * map_size;
        for (int u = 0; u < map_size; ++u) {
            switch (kind) {
                case TextureKind::white:
                    row[u] = white_texel;
                    break;
                case TextureKind::xor_pattern:
                    // The multiplication repeats one byte in blue, green and red: u = 300, v = 10
                    // gives 294, masked to 38, hence 0x262626.
                    row[u] = static_cast<uint32_t>((u ^ v) & 0xFF) * 0x010101u;
                    break;
                case TextureKind::stripes:
                    // Columns 0 to 15 are white, 16 to 31 red, and so on.
                    row[u] = (u / stripe_width) % 2 == 0 ? white_texel : red_texel;
                    break;
            }
        }
    }
}

void build_bump_map(BumpSource source, const std::vector<uint32_t>& texture, RandomState& random,
                    std::vector<uint8_t>& bump_map) {
    bump_map.resize(map_texels);
    if (source == BumpSource::texture) {
        // The texture must already be filled, as the transform reads map_texels entries from it.
        assert(texture.size() >= map_texels);
        std::transform(texture.begin(), texture.begin() + map_texels, bump_map.begin(), texel_brightness);
    } else {
        // The upper bound is exclusive, so heights start as 0 to 254.
        for (uint8_t& height : bump_map) height = static_cast<uint8_t>(random_in_range(random, 0, 255) & 0xFF);
    }
    for (int pass = 0; pass < smoothing_passes; ++pass) smooth_ring(bump_map.data());
}

// Both arrays must have room for vertex_count entries.
void compute_tex_coords(TexProjection projection, const Float3* positions, uint32_t vertex_count,
                        TexCoord* tex_coords) {
    for (uint32_t i = 0; i < vertex_count; ++i) tex_coords[i] = project(projection, positions[i]);
}

}  // namespace veltrana
