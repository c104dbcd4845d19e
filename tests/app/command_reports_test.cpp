// The numbers and the strip of the command reports.
#include <gtest/gtest.h>

#include "app/command_reports.h"
#include "support/test_support.h"

namespace veltrana {
namespace {

struct Grouping {
    uint64_t value;
    const char* text;
};

class GroupedNumbers : public ::testing::TestWithParam<Grouping> {};

TEST_P(GroupedNumbers, PutACommaBeforeEachGroupOfThree) { EXPECT_EQ(grouped(GetParam().value), GetParam().text); }

// The cases sit on both sides of the first comma (999 and 1000), add a three-digit leading group
// (100,000), and end at the largest 32-bit value, which needs three commas.
INSTANTIATE_TEST_SUITE_P(Values, GroupedNumbers,
                         ::testing::Values(Grouping{0, "0"}, Grouping{999, "999"}, Grouping{1000, "1,000"},
                                           Grouping{1948, "1,948"}, Grouping{100000, "100,000"},
                                           Grouping{4294967295u, "4,294,967,295"}),
                         [](const auto& info) { return "v" + std::to_string(info.param.value); });

// With T for report_milliseconds, "second" is posted at T - 1 and checked at 2T - 2. "first" would
// have run out at T, but "second" is only T - 1 old and still shows. One more millisecond makes
// its age T, which ends it.
TEST(CommandReport, ANewReportTakesTheStripAndItsTimeRunsFromThen) {
    auto state = testing::make_headless_state();
    ASSERT_NE(state, nullptr);
    post_report(*state, "first");
    advance_headless_clock(state->platform, report_milliseconds - 1);
    post_report(*state, "second");
    advance_headless_clock(state->platform, report_milliseconds - 1);
    EXPECT_TRUE(present_command_report(*state));
    EXPECT_EQ(state->report.text, "second");
    advance_headless_clock(state->platform, 1);
    EXPECT_FALSE(present_command_report(*state));
    // Expiry also clears the text, besides making the call return false.
    EXPECT_TRUE(state->report.text.empty());
}

// Posting an empty line changes nothing; it is not a way to clear the strip.
TEST(CommandReport, AnEmptyLineLeavesTheShownOneAlone) {
    auto state = testing::make_headless_state();
    ASSERT_NE(state, nullptr);
    post_report(*state, "kept");
    post_report(*state, "");
    EXPECT_EQ(state->report.text, "kept");
}

}  // namespace
}  // namespace veltrana
