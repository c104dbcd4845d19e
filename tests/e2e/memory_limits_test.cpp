// The real program under a stepped address-space limit, from too little to start up to enough
// for everything: at every limit it either starts and loads fully, or fails cleanly with the
// memory message and keeps what it had; it never ends by a signal.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "e2e/program_run.h"
#include "support/test_support.h"

namespace veltrana::testing {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool address_space_is_the_sanitizers = true;  // their shadow memory needs terabytes of it
#else
constexpr bool address_space_is_the_sanitizers = false;
#endif

constexpr int lowest_limit_mb = 40;
constexpr int limit_step_mb = 8;
constexpr int highest_limit_mb = 2048;
constexpr int full_runs_to_stop = 3;

// A wavy n x n grid of vertices, two triangles per cell, shifted along x.
TestObject grid_object(int n, float shift) {
    TestObject grid;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            grid.xyz.insert(grid.xyz.end(), {x + shift, static_cast<float>(y), 0.1f * static_cast<float>((x * y) % 7)});
        }
    }
    for (int y = 0; y + 1 < n; ++y) {
        for (int x = 0; x + 1 < n; ++x) {
            auto a = static_cast<uint16_t>(y * n + x);
            auto right = static_cast<uint16_t>(a + 1), below = static_cast<uint16_t>(a + n);
            grid.abc.insert(grid.abc.end(), {a, right, below, right, static_cast<uint16_t>(below + 1), below});
        }
    }
    return grid;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The object's counts at the start of a stats line: "vertices=.. faces=.. edges=..".
std::string counts_of(const std::string& stats_line) {
    std::size_t end = stats_line.find(" chunks=");
    return stats_line.substr(0, end);
}

int memory_fail_boxes(const std::vector<std::string>& err) {
    int boxes = 0;
    for (const std::string& line : err) boxes += line == "message: Memory fail.";
    return boxes;
}

struct LimitCase {
    const char* name;
    std::string (*script)(const std::string& big);
    bool big_on_command_line;
    bool loads_after_start;  // the script loads the big object with a key after starting on the small one
};

void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }

std::string stats_only(const std::string&) { return "stats\n"; }
std::string dialog_at_start(const std::string& big) { return "dialog " + big + "\nstats\n"; }
std::string replace_with_n(const std::string& big) { return "stats\ndialog " + big + "\nkey N\nframes 2\nstats\n"; }
std::string merge_with_m(const std::string& big) { return "stats\ndialog " + big + "\nkey M\nframes 2\nstats\n"; }

class AddressSpaceLimit : public ::testing::TestWithParam<LimitCase> {
protected:
    std::filesystem::path dir = scratch_dir(std::string("limit-") + GetParam().name);
    ~AddressSpaceLimit() override { std::filesystem::remove_all(dir); }

    std::string write(const char* name, const std::vector<uint8_t>& bytes) const {
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return (dir / name).string();
    }

    ProgramRun run(int limit_kb) const {
        const LimitCase& c = GetParam();
        std::vector<std::string> arguments;
        if (c.big_on_command_line) arguments.push_back(big);
        if (c.loads_after_start) arguments.push_back(small);
        std::string prefix = limit_kb == 0 ? "" : "ulimit -v " + std::to_string(limit_kb) + ";";
        return run_headless(c.script(big), arguments, {}, prefix);
    }

    std::string small = write("small.3ds", make_3ds_image({grid_object(3, 0.0f)}));
    std::string big = write("big.3ds", make_3ds_image({grid_object(180, 0.0f), grid_object(180, 200.0f),
                                                       grid_object(180, 400.0f)}));
};

// Too little memory for the program itself: a message box at most, then one line that says
// so, exit 1 and no statistics.
void expect_clean_start_up_failure(const ProgramRun& run, int limit_mb) {
    std::vector<std::string> err = lines_of(run.err);
    ASSERT_FALSE(err.empty()) << limit_mb << " MB";
    EXPECT_EQ(err.back().rfind("veltrana: not enough memory", 0), 0u) << limit_mb << " MB: " << run.err;
    EXPECT_EQ(memory_fail_boxes(err), static_cast<int>(err.size()) - 1) << limit_mb << " MB: " << run.err;
    EXPECT_EQ(run.out, "") << limit_mb << " MB";
}

TEST_P(AddressSpaceLimit, EveryLimitEndsInAFullLoadOrACleanFailure) {
    if (address_space_is_the_sanitizers) GTEST_SKIP() << "the sanitizers take the address space for themselves";
    ProgramRun unlimited = run(0);
    ASSERT_EQ(unlimited.exit_code, 0) << unlimited.err;
    ASSERT_EQ(without_reports(unlimited.err), "");
    std::vector<std::string> full = lines_of(unlimited.out);
    ASSERT_FALSE(full.empty());
    std::string loaded = counts_of(full.back());
    std::string kept = counts_of(full.front());  // the small object, when the script loads after starting

    int clean_failures = 0, full_runs_in_a_row = 0;
    for (int limit_mb = lowest_limit_mb; limit_mb <= highest_limit_mb && full_runs_in_a_row < full_runs_to_stop;
         limit_mb += limit_step_mb) {
        ProgramRun limited = run(limit_mb * 1024);
        ASSERT_TRUE(limited.exit_code == 0 || limited.exit_code == 1)
            << limit_mb << " MB: exit " << limited.exit_code << "\n" << limited.err;
        if (limited.exit_code == 1) {
            expect_clean_start_up_failure(limited, limit_mb);
            ++clean_failures;
            full_runs_in_a_row = 0;
            continue;
        }
        std::vector<std::string> out = lines_of(limited.out), err = lines_of(without_reports(limited.err));
        ASSERT_EQ(out.size(), full.size()) << limit_mb << " MB: " << limited.out << limited.err;
        std::string now = counts_of(out.back());
        if (now == loaded) {
            EXPECT_EQ(limited.out, unlimited.out) << limit_mb << " MB";
            EXPECT_EQ(limited.err, unlimited.err) << limit_mb << " MB";
            ++full_runs_in_a_row;
            continue;
        }
        // The load failed: the object is the one from before, whole, and the box said why.
        ASSERT_TRUE(GetParam().loads_after_start) << limit_mb << " MB: " << limited.out;
        EXPECT_EQ(now, kept) << limit_mb << " MB";
        EXPECT_EQ(out.front(), full.front()) << limit_mb << " MB";
        EXPECT_EQ(err, std::vector<std::string>{"message: Memory fail."}) << limit_mb << " MB";
        ++clean_failures;
        full_runs_in_a_row = 0;
    }
    EXPECT_EQ(full_runs_in_a_row, full_runs_to_stop) << "no limit up to " << highest_limit_mb << " MB was enough";
    EXPECT_GT(clean_failures, 0) << "the lowest limit was already enough";
}

INSTANTIATE_TEST_SUITE_P(
    Loads, AddressSpaceLimit,
    ::testing::Values(LimitCase{"command_line", stats_only, true, false},
                      LimitCase{"start_up_dialog", dialog_at_start, false, false},
                      LimitCase{"key_n", replace_with_n, false, true}, LimitCase{"key_m", merge_with_m, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veltrana::testing
