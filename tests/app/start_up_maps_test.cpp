// The start-up maps are built side by side; they must be those of the routines run one after
// the other in the program's order, with the random state left where that order leaves it.
#include <gtest/gtest.h>

#include "app/program_state.h"

namespace veltrana {
namespace {

TEST(StartUpMaps, SideBySideAreTheMapsBuiltInTurn) {
    ProgramState state;
    ASSERT_TRUE(build_program_state(state, 1024, 768));

    Lights lights = make_initial_lights();
    normalise_lights(lights);
    SurfaceMaps maps;
    RandomState random;
    build_environment_map(lights, maps.environment_map);
    build_light_map(lights, maps.light_map);
    build_bump_map(BumpSource::random, maps.surface_texture, random, maps.bump_map);
    generate_texture(TextureKind::stripes, maps.surface_texture);
    fill_fur_layers(maps.fur_layers, random);

    EXPECT_TRUE(state.maps.environment_map == maps.environment_map);
    EXPECT_TRUE(state.maps.light_map == maps.light_map);
    EXPECT_TRUE(state.maps.bump_map == maps.bump_map);
    EXPECT_TRUE(state.maps.surface_texture == maps.surface_texture);
    EXPECT_TRUE(state.maps.fur_layers == maps.fur_layers);
    EXPECT_EQ(state.random.s, random.s);
}

}  // namespace
}  // namespace veltrana
