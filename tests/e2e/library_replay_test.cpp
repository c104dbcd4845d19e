// The library against the program itself: the same pictures as the replayed view, and the same
// objects and written files after the same workbench buttons.
#include <gtest/gtest.h>

#include "e2e/program_run.h"
#include "support/test_support.h"
#include "veltrana/veltrana.h"

namespace veltrana::testing {
namespace {

namespace api = veltrana::api;

// Stopped after two passes turned it about y: turn (0, 2, 0).
constexpr const char* stopped_view_script = "key F11\n";
constexpr uint8_t stopped_view_turn_y = 2;

// "rotary" on "cust" takes the counters x and y from the rotation drag, none so far, so every
// later frame, and the view that the commands in the view and "save obj." read, is at turn
// (0, 0, 0). Its keys step it without scrolling the panel, whose drag would turn the object.
constexpr const char* unturned_lines = "key F12\nkey F12\nkey F12\nframes 1\n";
constexpr const char* panel_to_bottom = "press 982 10\nmove 982 210\nrelease 982 210\n";

std::filesystem::path model_path(const std::string& name) {
    if (name == "torus_knot.3ds") return samples_dir() / name;
    return models_dir().empty() ? std::filesystem::path() : models_dir() / name;
}

// Uses EXPECT because the fatal ASSERT macros work only in functions that return void. After a
// failed load the test is marked failed but goes on with whatever the mesh holds.
api::Mesh loaded(const std::filesystem::path& path) {
    api::Mesh mesh;
    api::Status status = api::load(path.string(), mesh);
    EXPECT_TRUE(status.ok()) << status.text();
    return mesh;
}

struct PictureCase {
    std::string model;
    int mode;
    int width, height;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PictureCase.
void PrintTo(const PictureCase& c, std::ostream* os) {
    *os << c.model << " mode " << c.mode << " " << c.width << "x" << c.height;
}

// Drops the extension and turns whatever is not a letter or digit into an underscore, since
// GoogleTest accepts only such names: torus_knot.3ds in mode 0 at 400 x 380 gives
// "torus_knot_mode0_400x380". Names must also be unique within the suite. The cast is needed
// because isalnum is undefined for negative char values.
std::string picture_case_name(const ::testing::TestParamInfo<PictureCase>& info) {
    std::string name = info.param.model.substr(0, info.param.model.find('.')) + "_mode" +
                       std::to_string(info.param.mode) + "_" + std::to_string(info.param.width) + "x" +
                       std::to_string(info.param.height);
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

class LibraryPicture : public ::testing::TestWithParam<PictureCase> {
protected:
    // The parameter info is built by hand with index 0, which the name function ignores. The
    // directory is thus named after the case, and cases do not share files.
    std::filesystem::path dir = scratch_dir("library_picture_" + picture_case_name({GetParam(), 0}));
    // Runs after a failed ASSERT too, because that only returns from the test body.
    ~LibraryPicture() override { std::filesystem::remove_all(dir); }
};

TEST_P(LibraryPicture, EqualsTheReplayedView) {
    const PictureCase& c = GetParam();
    const std::filesystem::path object = model_path(c.model);
    if (object.empty()) GTEST_SKIP() << "no sample models here";
    std::string script = stopped_view_script;
    // This mode is switched on by its own button, while the others are picked by number from the
    // list.
    if (c.mode == api::ray_cast_shadow_mode) {
        script += "button Ray shdows\n";
    } else {
        script += "choose dr. model " + std::to_string(c.mode) + "\n";
    }
    script += "frames 1\nview " + (dir / "view.png").string() + "\n";
    // The view is smaller than the screen by 430 columns and 100 rows, so a 400 x 380 picture
    // needs a screen of 830 x 480. The size checks below fail if this margin no longer fits the
    // panel layout.
    const std::string screen = std::to_string(c.width + 430) + "x" + std::to_string(c.height + 100);
    ProgramRun run = run_headless(script, {"--screen", screen, object.string()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    Picture view = read_png(dir / "view.png");
    // Both sizes must match before the comparison, which uses one index for both pixel arrays.
    ASSERT_EQ(view.width, c.width);
    ASSERT_EQ(view.height, c.height);

    api::Mesh mesh = loaded(object);
    api::RenderOptions options;
    options.mode = c.mode;
    options.width = c.width;
    options.height = c.height;
    // Index 1 is the turn about y. It has to equal the turn at which the script stopped the
    // program, or the two pictures show different views.
    options.turn[1] = stopped_view_turn_y;
    // The width is widened before the multiplication, so the product is computed in size_t and not
    // in int.
    std::vector<uint32_t> pixels(static_cast<std::size_t>(c.width) * c.height);
    ASSERT_TRUE(api::render(mesh, options, pixels).ok());
    // Counts the differing pixels instead of checking each one, so a mismatch gives one message
    // with the total. No tolerance is allowed.
    std::size_t differing = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i) differing += pixels[i] != view.pixels[i];
    EXPECT_EQ(differing, 0u) << "of " << pixels.size() << " pixels";
}

std::vector<PictureCase> picture_cases() {
    std::vector<PictureCase> cases;
    // The knot goes through every mode number below mode_count. The shadow mode added next must
    // lie outside that range, or two cases would get the same name.
    for (int mode = 0; mode < api::mode_count; ++mode) cases.push_back({"torus_knot.3ds", mode, 400, 380});
    cases.push_back({"torus_knot.3ds", api::ray_cast_shadow_mode, 400, 380});
    // At 592 x 668 the script asks for a screen of 1022 x 768.
    for (int mode : {0, 1, 13, 18, 20, 21}) cases.push_back({"jeep1.3ds", mode, 592, 668});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Modes, LibraryPicture, ::testing::ValuesIn(picture_cases()), picture_case_name);

// The replay lines doing the same on the panel: object-space buttons before the turn is set to
// (0, 0, 0), and the buttons that work in the view after it, with the panel scrolled to them
// (or their keys).
struct OperationCase {
    // Passed unchanged to run_operations: names separated by commas, some with a value after "=".
    std::string operation;
    // Script lines without the final newline, which the test adds. Left empty, it gives a blank
    // script line.
    std::string buttons;
    std::string view_buttons = "";
    // Unlike the button fields it carries its own final newline, because the test puts the next
    // key line directly behind it.
    const char* panel_scroll = "";
    // Left empty in the table and filled in by operation_cases for each model.
    std::string model = "";
};

void PrintTo(const OperationCase& c, std::ostream* os) { *os << c.operation << " on " << c.model; }

// "displace=3" on torus_knot.3ds becomes "displace_3_on_torus_knot". Operations that differ only
// in punctuation would collide here.
std::string operation_case_name(const ::testing::TestParamInfo<OperationCase>& info) {
    std::string name = info.param.operation + "_on_" + info.param.model.substr(0, info.param.model.find('.'));
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

class LibraryOperation : public ::testing::TestWithParam<OperationCase> {
protected:
    std::filesystem::path dir = scratch_dir("library_operation_" + operation_case_name({GetParam(), 0}));
    ~LibraryOperation() override { std::filesystem::remove_all(dir); }
};

TEST_P(LibraryOperation, ChangesTheObjectAsTheButtonsDo) {
    const OperationCase& c = GetParam();
    const std::filesystem::path object = model_path(c.model);
    if (object.empty()) GTEST_SKIP() << "no sample models here";
    // The order matters: the scroll drag turns the object, so it comes before the keys that bring
    // the turn back to (0, 0, 0), and the view buttons come after them. The statistics are asked
    // for last, so they count the finished object.
    const std::string script = "key F11\n" + c.buttons + "\n" + c.panel_scroll + unturned_lines + c.view_buttons +
                               "\nframes 1\nkey F8\nstats\n";
    ProgramRun run = run_headless(script, {object.string()}, dir);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::vector<std::string> lines = output_lines(run.out);
    // The script asks for statistics once, so one line is expected, and the checks below read
    // lines[0].
    ASSERT_EQ(lines.size(), 1u) << run.out;

    api::Mesh mesh = loaded(object);
    std::vector<api::OperationReport> reports;
    api::Status status = api::run_operations(mesh, c.operation, reports);
    ASSERT_TRUE(status.ok()) << status.text();
    // With several operations in one string, only the counts after the last one are compared, as
    // the program's statistics also show just the end state.
    const api::OperationReport& last = reports.back();
    EXPECT_EQ(std::to_string(last.after.vertices), stats_field(lines[0], "vertices"));
    EXPECT_EQ(std::to_string(last.after.faces), stats_field(lines[0], "faces"));
    EXPECT_EQ(std::to_string(last.after.edges), stats_field(lines[0], "edges"));
    for (const char* name : {"object.asc", "object.3ds"}) {
        // The prefix keeps the library's export from overwriting the program's file of the same
        // name in this directory.
        const std::filesystem::path exported = dir / ("library_" + std::string(name));
        ASSERT_TRUE(api::export_mesh(mesh, exported.string()).ok());
        // Comparing inside EXPECT_TRUE keeps the contents of both files out of the failure
        // message.
        EXPECT_TRUE(read_file(exported) == read_file(dir / name)) << name << " differs from the program's";
    }
}

std::vector<OperationCase> operation_cases() {
    // The number after "choose" is not the value itself: "set ap tol" 1, 2 and 3 stand beside
    // 0.0009, 0.009 and 0.02, and "dsp factor" 2 beside 3. Both columns of a row must be changed
    // together.
    const std::vector<OperationCase> operations = {
        {"rm-unused", "button Rm unu ver"},
        {"rm-redundant", "button Rm red ver"},
        {"rm-redundant=0.009", "choose set ap tol 2\nbutton Rm red ver"},
        {"rm-redundant-careful=0.02", "choose set ap tol 3\nchoose Norm. care 1\nbutton Rm red ver"},
        {"rm-cracks", "button Rm cracks"},
        {"triangulate", "", "key T"},
        {"clip-faces", "", "button Clip faces", panel_to_bottom},
        {"rm-inside-faces", "button Rm ins fac"},
        {"crop-front", "", "button Crop front", panel_to_bottom},
        {"smooth-inside-edges", "button Sm ins edg"},
        {"displace", "button do displ."},
        {"displace=3", "choose dsp factor 2\nbutton do displ."},
        {"clean-chunks", "choose Del. chunk 2"},
        {"tessellate-inner", "choose Mark in vr 1\nchoose Ma Coll Ed 1\nbutton Tes TIV IE"},
        {"rm-inner-faces", "choose Mark in vr 1\nchoose Ma Coll Ed 1\nbutton Rm TIV NIE"},
        {"rm-unused,rm-redundant=0.0009,rm-cracks,triangulate",
         "button Rm unu ver\nchoose set ap tol 1\nbutton Rm red ver\nbutton Rm cracks", "key T"},
    };
    std::vector<OperationCase> cases;
    for (const char* model : {"torus_knot.3ds", "mp5_sil.3ds"}) {
        // Taken by value, so the model is set on a copy and the table stays as it is for the next
        // model.
        for (OperationCase c : operations) {
            c.model = model;
            cases.push_back(c);
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Workbench, LibraryOperation, ::testing::ValuesIn(operation_cases()), operation_case_name);

}  // namespace
}  // namespace veltrana::testing
