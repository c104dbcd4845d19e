// The statistics panel keeps its image while its figures stay and draws it again when one changes.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "app/control_panel.h"
#include "app/program_state.h"
#include "app/read_outs.h"
#include "support/test_support.h"

namespace veltrana {
namespace {

// The image as a first drawing of the current figures gives it.
ZeroedPixels freshly_drawn(ProgramState& state) {
    ZeroedPixels kept = state.panels.statistics;
    std::optional<StatisticsFigures> figures = state.panels.statistics_drawn;
    state.panels.statistics_drawn.reset();
    draw_statistics(state);
    ZeroedPixels fresh = state.panels.statistics;
    state.panels.statistics = kept;
    state.panels.statistics_drawn = figures;
    return fresh;
}

TEST(StatisticsPanel, DrawnAgainOnlyWhenAFigureOrALineChanges) {
    std::unique_ptr<ProgramState> state = testing::make_headless_state(1024, 768);
    std::vector<float> xyz;
    std::vector<uint32_t> abc;
    testing::add_box(xyz, abc, {-1, -1, -1}, {1, 1, 1});
    testing::load_triangles(*state, xyz, abc);
    draw_statistics(*state);
    ZeroedPixels first = state->panels.statistics;

    state->panels.statistics[0] = 0x123456;  // a mark no drawing makes: gone only when drawn again
    draw_statistics(*state);
    EXPECT_EQ(state->panels.statistics[0], 0x123456u) << "the same figures keep the image";
    state->panels.statistics[0] = first[0];

    testing::add_box(xyz, abc, {2, 2, 2}, {3, 3, 3});
    testing::load_triangles(*state, xyz, abc);
    draw_statistics(*state);
    EXPECT_NE(state->panels.statistics, first);
    EXPECT_EQ(state->panels.statistics, freshly_drawn(*state)) << "more faces and vertices";

    set_choice(state->panel, ButtonId::mark_collided_edges, 1);
    ZeroedPixels before_line = state->panels.statistics;
    draw_statistics(*state);
    EXPECT_NE(state->panels.statistics, before_line);
    EXPECT_EQ(state->panels.statistics, freshly_drawn(*state)) << "the collided edges' line";
}

}  // namespace
}  // namespace veltrana
