#pragma once
// The 512 x 512 maps: colour texture, height map, light and environment maps, fur layers.
#include <cstdint>
#include <mutex>
#include <vector>

#include "scene/lights.h"
#include "scene/mesh.h"
#include "scene/random.h"

namespace veltrana {

// Has to stay a power of two, because smoothing wraps its indices with map_texels - 1 as a bit
// mask.
inline constexpr int map_size = 512;
inline constexpr int map_texels = map_size * map_size;
inline constexpr int fur_layer_count = 9;
// Nine layers take 9 * 262144 = 2359296 bytes; fill_fur_layers leaves the 6553 bytes after them
// unwritten.
inline constexpr std::size_t fur_block_bytes = 2365849;

struct SurfaceMaps {
    std::vector<uint32_t> surface_texture = std::vector<uint32_t>(map_texels);
    std::vector<uint8_t> bump_map = std::vector<uint8_t>(map_texels);
    std::vector<uint32_t> light_map = std::vector<uint32_t>(map_texels);
    std::vector<uint32_t> environment_map = std::vector<uint32_t>(map_texels);
    std::vector<uint8_t> fur_layers = std::vector<uint8_t>(fur_block_bytes);
    std::vector<uint8_t> raw_file;  // kept and resized for the next raw load
};

enum class TextureKind : uint8_t { stripes = 0, xor_pattern = 1, white = 2 };      // "texture" choices
enum class BumpSource : uint8_t { random = 0, texture = 1 };                        // "bumps" choices
enum class TexProjection : uint8_t { xy = 0, xz = 1, yz = 2, spherical = 3 };       // "tex. mapp." choices

// The maps the start-up state holds, as bits of a set.
enum class MapKind : uint8_t { light = 1, environment = 2, bump = 4, texture = 8, fur = 16 };
using MapSet = uint8_t;
inline constexpr MapSet no_maps = 0;
inline constexpr MapSet all_maps = 31;
inline constexpr MapSet map_bit(MapKind kind) { return static_cast<MapSet>(kind); }
inline constexpr bool holds(MapSet set, MapKind kind) { return (set & map_bit(kind)) != 0; }

// One map as start-up builds it from the normalised start-up lights: the bump map from the
// start-up random state, the texture striped; the others depend on no random state.
void build_start_up_map(MapKind kind, const Lights& lights, SurfaceMaps& maps);

// Where the start-up random state stands once the fur layers are filled, without filling them:
// every layer draws from the same seed, so the state is the same whatever the order of the maps.
RandomState random_after_fur_layers();

// Start-up maps shared by states that take them at their first use, each built once.
struct SharedStartUpMaps {
    std::mutex lock;
    Lights lights;  // normalised start-up lights
    MapSet built = no_maps;
    SurfaceMaps maps{{}, {}, {}, {}, {}, {}};
};

// Copies into `maps` every map of `needed` it does not hold yet (an empty map is one never
// built), building it in `shared` first where no state asked for it before. Thread-safe.
void take_start_up_maps(SharedStartUpMaps& shared, MapSet needed, SurfaceMaps& maps);

void build_light_map(const Lights& lights, std::vector<uint32_t>& light_map);
void build_environment_map(const Lights& lights, std::vector<uint32_t>& environment_map);
void fill_fur_layers(std::vector<uint8_t>& fur_layers, RandomState& random);

void generate_texture(TextureKind kind, std::vector<uint32_t>& texture);
// `texture` needs at least map_texels entries when it is the source.
void build_bump_map(BumpSource source, const std::vector<uint32_t>& texture, RandomState& random,
                    std::vector<uint8_t>& bump_map);
// `tex_coords` must have room for `vertex_count` entries.
void compute_tex_coords(TexProjection projection, const Float3* positions, uint32_t vertex_count,
                        TexCoord* tex_coords);

}  // namespace veltrana
