/*
 * Checks how the batch commands' argument lists become options, without opening a file or running
 * a command. A table of command lines goes through parse_batch_options, and each one either has to
 * leave the error empty or has to give an error with the expected words in it. Separate tests look
 * at the values of accepted lines, the list of operations and the help text. The parsers report
 * failure through an error string, so that string is checked before the parsed values are used.
 */
#include <gtest/gtest.h>

#include "batch/batch_options.h"

namespace veltrana::batch {
namespace {

struct CommandLineCase {
    const char* name;
    BatchCommand command;
    std::vector<std::string> arguments;
    const char* error;  // a part of the error, "" for a sound command line
};

// GoogleTest prints the parameter with this operator, so a failure shows the case's name and not
// the bytes of the struct.
std::ostream& operator<<(std::ostream& out, const CommandLineCase& c) { return out << c.name; }

class CommandLines : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLines, AreAcceptedOrRefusedWithTheReason) {
    const CommandLineCase& c = GetParam();
    const ParsedOptions parsed = parse_batch_options(c.command, c.arguments);
    // An empty text is found in every string, so the search below would accept any error for a
    // sound line; such cases need the stricter comparison. The std::string is needed because two
    // char pointers would compare by address.
    if (std::string(c.error).empty()) {
        EXPECT_EQ(parsed.error, "");
    } else {
        EXPECT_NE(parsed.error.find(c.error), std::string::npos) << parsed.error;
    }
}

const BatchCommand render = BatchCommand::render, clean = BatchCommand::clean;

// Each refused line is complete except for one fault, so its error can come from that fault alone;
// a new case should keep to this. The pairs mark limits: modes 2 and 100 pass but 22 does not, and
// both 0 and 257 views are refused. "64x64z" shows that a value must be read to its end, and
// --help passes although files, --out and --ops are absent. The names become test name suffixes
// and must be unique.
INSTANTIATE_TEST_SUITE_P(
    Batch, CommandLines,
    ::testing::Values(
        CommandLineCase{"render_sound", render, {"a.3ds", "--out", "o", "--mode", "2", "--size", "64x32"}, ""},
        CommandLineCase{"ray_cast_mode", render, {"a.3ds", "--out", "o", "--mode", "100"}, ""},
        CommandLineCase{"mode_past_21", render, {"a.3ds", "--out", "o", "--mode", "22"}, "--mode takes"},
        CommandLineCase{"size_without_x", render, {"a.3ds", "--out", "o", "--size", "256"}, "--size takes"},
        CommandLineCase{"size_too_small", render, {"a.3ds", "--out", "o", "--size", "8x8"}, "--size takes"},
        CommandLineCase{"size_with_tail", render, {"a.3ds", "--out", "o", "--size", "64x64z"}, "--size takes"},
        CommandLineCase{"no_views", render, {"a.3ds", "--out", "o", "--views", "0"}, "--views takes"},
        CommandLineCase{"views_past_a_turn", render, {"a.3ds", "--out", "o", "--views", "257"}, "--views takes"},
        CommandLineCase{"threads_zero", render, {"a.3ds", "--out", "o", "--threads", "0"}, "--threads takes"},
        CommandLineCase{"option_without_value", render, {"a.3ds", "--out"}, "--out needs a value"},
        CommandLineCase{"no_files", render, {"--out", "o"}, "no input files"},
        CommandLineCase{"no_out", render, {"a.3ds"}, "--out DIR is needed"},
        CommandLineCase{"clean_option_on_render", render, {"a.3ds", "--out", "o", "--ops", "rm-unused"}, "unknown option --ops"},
        CommandLineCase{"help_alone", clean, {"--help"}, ""},
        CommandLineCase{"clean_sound", clean, {"a.3ds", "--out", "o", "--ops", "rm-unused,rm-redundant=0.0009"}, ""},
        CommandLineCase{"clean_without_ops", clean, {"a.3ds", "--out", "o"}, "--ops is needed"},
        CommandLineCase{"unknown_format", clean, {"a.3ds", "--out", "o", "--ops", "rm-unused", "--format", "xyz"}, "--format takes"},
        CommandLineCase{"unknown_operation", clean, {"a.3ds", "--out", "o", "--ops", "rm-nothing"}, "no operation is named \"rm-nothing\""},
        CommandLineCase{"value_where_none_goes", clean, {"a.3ds", "--out", "o", "--ops", "rm-unused=3"}, "rm-unused takes no value"},
        CommandLineCase{"value_no_number", clean, {"a.3ds", "--out", "o", "--ops", "rm-redundant=abc"}, "is no number"},
        CommandLineCase{"empty_step", clean, {"a.3ds", "--out", "o", "--ops", "rm-unused,,rm-cracks"}, "empty operation"},
        CommandLineCase{"trailing_comma", clean, {"a.3ds", "--out", "o", "--ops", "rm-unused,"}, "empty operation"}),
    [](const ::testing::TestParamInfo<CommandLineCase>& info) { return std::string(info.param.name); });

TEST(BatchOptions, KeepFilesInOrderAndTheDefaults) {
    // Files may stand before and after an option, and a single dash counts as a file, not as an
    // option.
    const ParsedOptions parsed = parse_batch_options(BatchCommand::render, {"b.3ds", "--out", "o", "a.asc", "-"});
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.options.files, (std::vector<std::string>{"b.3ds", "a.asc", "-"}));
    EXPECT_EQ(parsed.options.mode, 18u);
    EXPECT_EQ(parsed.options.width, 256);
    EXPECT_EQ(parsed.options.height, 256);
    EXPECT_EQ(parsed.options.views, 8);
    // 0 is what remains when --threads is not given; written on the command line it is refused, as
    // the case threads_zero shows.
    EXPECT_EQ(parsed.options.threads, 0);
}

TEST(BatchOptions, WordsAfterDoubleDashAreFiles) {
    // After the double dash "--views" is just a file name: it asks for no value, and the number of
    // views keeps its default of 8.
    const ParsedOptions parsed = parse_batch_options(BatchCommand::render, {"--out", "o", "--", "-a.3ds", "--views"});
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.options.files, (std::vector<std::string>{"-a.3ds", "--views"}));
    EXPECT_EQ(parsed.options.views, 8);
}

TEST(BatchOptions, OperationListKeepsOrderAndValues) {
    std::string error;
    const std::vector<OperationStep> steps = parse_operation_list("rm-unused,rm-redundant=0.0009,rm-cracks", error);
    ASSERT_EQ(error, "");
    // The steps are indexed below, so a wrong count has to end the test here.
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].name, "rm-unused");
    EXPECT_EQ(steps[0].parameter, "");
    EXPECT_EQ(steps[1].name, "rm-redundant");
    // The value stays the text after the equals sign, not a number; a step without one has an
    // empty parameter.
    EXPECT_EQ(steps[1].parameter, "0.0009");
    EXPECT_EQ(steps[2].name, "rm-cracks");
}

TEST(BatchOptions, CleanHelpListsEveryOperation) {
    const std::string help = batch_help_text(BatchCommand::clean);
    // Goes through the catalogue itself, so an operation added there but left out of the help
    // makes this test fail without a change here.
    for (const OperationInfo& info : operation_catalogue())
        EXPECT_NE(help.find(info.name), std::string::npos) << info.name;
}

}  // namespace
}  // namespace veltrana::batch
