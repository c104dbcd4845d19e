// The start-up maps are built side by side or one at a time at their first use; either way they
// must be those of the routines run one after the other in the program's order, with the random
// state left where that order leaves it.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "app/program_state.h"

namespace veltrana {
namespace {

// The maps and random state of the program's start-up order, one routine after the other.
struct InTurn {
    Lights lights = make_initial_lights();
    SurfaceMaps maps;
    RandomState random;
    InTurn() {
        normalise_lights(lights);
        build_environment_map(lights, maps.environment_map);
        build_light_map(lights, maps.light_map);
        build_bump_map(BumpSource::random, maps.surface_texture, random, maps.bump_map);
        generate_texture(TextureKind::stripes, maps.surface_texture);
        fill_fur_layers(maps.fur_layers, random);
    }
};

const InTurn& in_turn() {
    static const InTurn built;
    return built;
}

void expect_maps_of(const SurfaceMaps& maps, MapSet kinds) {
    const SurfaceMaps& expected = in_turn().maps;
    const SurfaceMaps none{{}, {}, {}, {}, {}, {}};
    auto of = [&](MapKind kind) -> const SurfaceMaps& { return holds(kinds, kind) ? expected : none; };
    EXPECT_TRUE(maps.light_map == of(MapKind::light).light_map);
    EXPECT_TRUE(maps.environment_map == of(MapKind::environment).environment_map);
    EXPECT_TRUE(maps.bump_map == of(MapKind::bump).bump_map);
    EXPECT_TRUE(maps.surface_texture == of(MapKind::texture).surface_texture);
    EXPECT_TRUE(maps.fur_layers == of(MapKind::fur).fur_layers);
}

TEST(StartUpMaps, SideBySideAreTheMapsBuiltInTurn) {
    ProgramState state;
    ASSERT_TRUE(build_program_state(state, 1024, 768));
    expect_maps_of(state.maps, all_maps);
    EXPECT_EQ(state.random.s, in_turn().random.s);
}

TEST(StartUpMaps, AStateWithoutMapsHasTheLightsAndRandomStateOfOneWithThem) {
    ProgramState state;
    ASSERT_TRUE(initialise_program_state_like(state, make_start_up_settings(1024, 768)));
    expect_maps_of(state.maps, no_maps);
    EXPECT_EQ(state.random.s, in_turn().random.s);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(std::memcmp(state.lights.records[i].direction, in_turn().lights.records[i].direction, 12), 0);
        EXPECT_EQ(std::memcmp(state.lights.table[i].direction, in_turn().lights.table[i].direction, 16), 0);
    }
}

TEST(StartUpMaps, EachMapAloneIsTheOneBuiltWithTheOthers) {
    for (MapKind kind : {MapKind::light, MapKind::environment, MapKind::bump, MapKind::texture, MapKind::fur}) {
        SCOPED_TRACE(static_cast<int>(kind));
        SurfaceMaps maps{{}, {}, {}, {}, {}, {}};
        build_start_up_map(kind, in_turn().lights, maps);
        expect_maps_of(maps, map_bit(kind));
    }
}

// Maps taken at first use: only those asked for, each built once however many states take it
// at the same time, and a map a state already has is its own.
TEST(StartUpMaps, TakenMapsAreTheStartUpOnesAndOnlyThoseAskedFor) {
    SharedStartUpMaps shared;
    shared.lights = in_turn().lights;
    const MapSet asked[] = {map_bit(MapKind::light), map_bit(MapKind::light) | map_bit(MapKind::fur),
                            map_bit(MapKind::bump) | map_bit(MapKind::environment), all_maps};
    std::vector<SurfaceMaps> taken(std::size(asked), SurfaceMaps{{}, {}, {}, {}, {}, {}});
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < std::size(asked); ++i)
        threads.emplace_back([&, i] { take_start_up_maps(shared, asked[i], taken[i]); });
    for (std::thread& thread : threads) thread.join();
    for (std::size_t i = 0; i < std::size(asked); ++i) {
        SCOPED_TRACE(i);
        expect_maps_of(taken[i], asked[i]);
    }

    SurfaceMaps own{{}, {}, {}, {}, {}, {}};
    generate_texture(TextureKind::xor_pattern, own.surface_texture);
    const std::vector<uint32_t> xor_texture = own.surface_texture;
    take_start_up_maps(shared, all_maps, own);
    EXPECT_TRUE(own.surface_texture == xor_texture);
    EXPECT_TRUE(own.light_map == in_turn().maps.light_map);
}

}  // namespace
}  // namespace veltrana
