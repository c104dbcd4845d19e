// Commands that run out of memory part-way: at every limit of the address space the command
// either does all of its work, exactly as without a limit, or says "Memory fail." and leaves
// the object, its analyses and the control points exactly as they were.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "app/commands.h"
#include "app/frame_inputs.h"
#include "app/panel_input.h"
#include "app/procedural_commands.h"
#include "app/program_state.h"
#include "app/survey_commands.h"
#include "app/window_procedure.h"
#include "pipeline/mode_table.h"
#include "support/test_support.h"

namespace veltrana {
namespace {

template <typename T>
std::vector<uint8_t> bytes_of(const T* records, std::size_t count) {
    if (records == nullptr || count == 0) return {};
    const auto* first = reinterpret_cast<const uint8_t*>(records);
    return {first, first + count * sizeof(T)};
}

// Everything a command may change, byte for byte.
struct ObjectRecord {
    std::vector<uint32_t> counts;
    std::vector<std::vector<uint8_t>> arrays;
    std::vector<uint8_t> analysis_switches;
    std::vector<uint8_t> control_points;
    bool operator==(const ObjectRecord&) const = default;
};

ObjectRecord record_of(const ProgramState& state) {
    const Mesh& m = state.mesh;
    const std::size_t mark_bytes = m.inner_vertex_marks ? (std::size_t{m.vertex_count} + 7) / 8 : 0;
    const std::vector<Float3>& pot = state.bezier.sets[0].points;
    return {{m.vertex_count, m.face_count, m.edge_count, m.chunk_count, m.inner_vertex_count, m.collided_edge_count,
             m.merged_vertex_count, m.merged_face_count},
            {bytes_of(m.positions.data(), m.vertex_count), bytes_of(m.faces.data(), m.face_count),
             bytes_of(m.edges.data(), m.edge_count), bytes_of(m.face_normals.data(), m.face_count),
             bytes_of(m.vertex_normals.data(), m.vertex_count), bytes_of(m.tex_coords.data(), m.vertex_count),
             bytes_of(m.face_chunk.data(), m.chunk_count != 0 ? m.face_count : 0),
             bytes_of(m.inner_vertex_marks.data(), mark_bytes)},
            {choice(state.panel, ButtonId::mark_inner_vertices), choice(state.panel, ButtonId::search_chunks),
             choice(state.panel, ButtonId::mark_collided_edges)},
            bytes_of(pot.data(), pot.size())};
}

void run_button_command(ProgramState& state, ButtonId id) {
    state.panel.last_command_id = static_cast<uint16_t>(id);
    run_command(state);
}

void switch_on(ProgramState& state, std::initializer_list<ButtonId> ids) {
    for (ButtonId id : ids) {
        set_choice(state.panel, id, 1);
        run_button_command(state, id);
    }
}

// A closed cube around a smaller one.
void nested_cubes(ProgramState& state) {
    std::vector<float> xyz;
    std::vector<uint32_t> abc;
    testing::add_box(xyz, abc, {-1, -1, -1}, {1, 1, 1});
    testing::add_box(xyz, abc, {-0.3f, -0.3f, -0.3f}, {0.25f, 0.25f, 0.25f});
    testing::load_triangles(state, xyz, abc);
}

// With the chunk search and the inner-vertex marks on, whose results the removal carries.
void nested_cubes_with_analyses(ProgramState& state) {
    nested_cubes(state);
    switch_on(state, {ButtonId::search_chunks, ButtonId::mark_inner_vertices});
}

// A bar half inside a cube, with its inner vertices and the edges that pierce the cube found.
void piercing_bar_with_analyses(ProgramState& state) {
    std::vector<float> xyz;
    std::vector<uint32_t> abc;
    testing::add_box(xyz, abc, {-1, -1, -1}, {1, 1, 1});
    testing::add_box(xyz, abc, {0.5f, -0.3f, -0.2f}, {1.6f, 0.3f, 0.2f}, true);
    testing::load_triangles(state, xyz, abc);
    switch_on(state, {ButtonId::mark_inner_vertices, ButtonId::mark_collided_edges});
}

// An n x n grid facing the view with a smaller one hidden behind it.
void load_grid_before_a_hidden_grid(ProgramState& state, int n) {
    std::vector<float> xyz;
    std::vector<uint32_t> abc;
    auto add_grid = [&](int n, float half, float z) {
        auto first = static_cast<uint32_t>(xyz.size() / 3);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                xyz.insert(xyz.end(), {half * (2.0f * x / (n - 1) - 1), half * (2.0f * y / (n - 1) - 1), z});
        for (uint32_t y = 0; y + 1 < static_cast<uint32_t>(n); ++y)
            for (uint32_t x = 0; x + 1 < static_cast<uint32_t>(n); ++x) {
                uint32_t a = first + y * n + x, b = a + 1, c = a + n, d = c + 1;
                abc.insert(abc.end(), {a, c, b, b, c, d});
            }
    };
    add_grid(n, 1.0f, 0.0f);
    add_grid(n / 10, 0.4f, 0.5f);
    testing::load_triangles(state, xyz, abc);
    set_choice(state.panel, ButtonId::run_stop, 0);
}

// Big enough that the arrays rebuilt after the crop need more than its survey.
void big_grids_in_view(ProgramState& state) {
    load_grid_before_a_hidden_grid(state, 400);
    render_frame(state);  // the view positions the crop surveys
}

// The teapot with its control net shown after one frame, and a control point's marker pressed.
struct MarkerPress {
    int x = -1, y = -1;
};

MarkerPress teapot_with_a_pressed_marker(ProgramState& state) {
    set_choice(state.panel, ButtonId::bezier_surface, 1);
    run_button_command(state, ButtonId::bezier_surface);
    set_choice(state.panel, ButtonId::bezier_edit, 0);  // "on  "
    set_choice(state.panel, ButtonId::run_stop, 0);
    state.rotation.steps[0] = 40;
    render_frame(state);
    for (std::size_t at = 0; at < state.view.frame.records; ++at) {
        if (state.view.frame[at] != 0xFFFF00 || state.view.face_ids[at] < 0) continue;
        MarkerPress press{static_cast<int>(at % state.view.width), static_cast<int>(at / state.view.width)};
        window_procedure(state, {MessageKind::left_down, press.x, press.y + 30, 0});
        if (state.bezier.drag.dragging) return press;
    }
    return {};
}

struct LimitedCommand {
    const char* name;
    std::function<void(ProgramState&)> set_up;
    std::function<void(ProgramState&)> command;
    std::size_t room_step;
    // The survey's buffers, one set per thread, are then small beside the arrays the command
    // rebuilds after it, so that the limits reach those too.
    bool on_one_thread = false;
};

void PrintTo(const LimitedCommand& c, std::ostream* out) { *out << c.name; }

constexpr int drag_dx = 12, drag_dy = 7;

const LimitedCommand limited_commands[] = {
    {"rm_ins_fac", nested_cubes_with_analyses,
     [](ProgramState& s) { run_button_command(s, ButtonId::remove_inside_faces); }, 16 << 20},
    {"mark_in_vr", nested_cubes,
     [](ProgramState& s) {
         set_choice(s.panel, ButtonId::mark_inner_vertices, 1);
         run_button_command(s, ButtonId::mark_inner_vertices);
     },
     4 << 20},
    {"tes_tiv_ie", piercing_bar_with_analyses,
     [](ProgramState& s) { run_button_command(s, ButtonId::tessellate_inner); }, 128 << 10},
    {"rm_tiv_nie", piercing_bar_with_analyses,
     [](ProgramState& s) { run_button_command(s, ButtonId::remove_inner_not_on_edges); }, 128 << 10},
    {"crop_front", big_grids_in_view, [](ProgramState& s) { run_button_command(s, ButtonId::crop_front); },
     2 << 20, true},
    {"bezier_pot",
     [](ProgramState& s) {
         nested_cubes(s);
         switch_on(s, {ButtonId::search_chunks});
     },
     [](ProgramState& s) {
         set_choice(s.panel, ButtonId::bezier_surface, 1);
         run_button_command(s, ButtonId::bezier_surface);
     },
     64 << 10},
    {"drag_move", [](ProgramState& s) { ASSERT_GE(teapot_with_a_pressed_marker(s).x, 0); },
     [](ProgramState& s) {
         const BezierControlDrag& drag = s.bezier.drag;
         window_procedure(s, {MessageKind::mouse_move, drag.start_x + drag_dx, drag.start_y + drag_dy, 0});
     },
     64 << 10},
    {"drag_release",
     [](ProgramState& s) {
         ASSERT_GE(teapot_with_a_pressed_marker(s).x, 0);
         const BezierControlDrag& drag = s.bezier.drag;
         window_procedure(s, {MessageKind::mouse_move, drag.start_x + drag_dx, drag.start_y + drag_dy, 0});
         render_frame(s);
     },
     [](ProgramState& s) {
         const BezierControlDrag& drag = s.bezier.drag;
         window_procedure(s, {MessageKind::left_up, drag.current_x, drag.current_y, 0});
     },
     64 << 10},
};

class MemoryFailure : public ::testing::TestWithParam<LimitedCommand> {
protected:
    std::unique_ptr<ProgramState> fresh_state() const {
        std::unique_ptr<ProgramState> state = testing::make_headless_state();
        if (GetParam().on_one_thread) stop_worker_pool(state->pool);
        GetParam().set_up(*state);
        return state;
    }
};

constexpr std::size_t highest_room = std::size_t{512} << 20;
// Heaps that threads of earlier tests in the same process left serve allocations past any
// limit; ctest runs every test in a process of its own.
constexpr const char* no_limit_text = "no room at all was still enough: the heaps of earlier tests in this process serve "
                                      "allocations beyond the limit; run the test alone";
constexpr int full_runs_to_stop = 2;

TEST_P(MemoryFailure, EveryLimitGivesTheWholeResultOrTheObjectAsItWas) {
    if (!testing::address_space_can_be_limited) GTEST_SKIP() << "the sanitizers take the address space for themselves";
    testing::map_large_blocks_separately();
    const LimitedCommand& c = GetParam();
    std::unique_ptr<ProgramState> state = fresh_state();
    const ObjectRecord before = record_of(*state);
    c.command(*state);
    const ObjectRecord whole = record_of(*state);
    ASSERT_NE(whole, before) << "the command changes nothing to test";

    int failures = 0, full_runs = 0;
    for (std::size_t room = 0; room <= highest_room && full_runs < full_runs_to_stop; room += c.room_step) {
        state = fresh_state();
        ::testing::internal::CaptureStderr();
        bool limited = testing::run_with_address_space_room(room, [&] { c.command(*state); });
        std::string messages = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(limited) << "the address space cannot be limited";
        ObjectRecord after = record_of(*state);
        if (after == whole) {
            if (room == 0) GTEST_SKIP() << no_limit_text;
            EXPECT_EQ(messages.find("Memory fail."), std::string::npos) << room << " bytes: " << messages;
            ++full_runs;
            continue;
        }
        ASSERT_EQ(after, before) << room << " bytes: a half-done command; " << messages;
        EXPECT_NE(messages.find("message: Memory fail."), std::string::npos) << room << " bytes";
        ++failures;
        full_runs = 0;
    }
    EXPECT_EQ(full_runs, full_runs_to_stop) << "no room up to " << highest_room << " bytes was enough";
    EXPECT_GT(failures, 0);
}

INSTANTIATE_TEST_SUITE_P(Commands, MemoryFailure, ::testing::ValuesIn(limited_commands),
                         [](const auto& info) { return std::string(info.param.name); });

// A frame short of memory for its lists shows the cleared view and says so; the program
// goes on. Modes of each walk: faces in half bands, faces owning their pixels in quadrants,
// faces after a depth pre-pass, and edges.
class FrameMemoryFailure : public ::testing::TestWithParam<int> {};

std::vector<uint32_t> picture_of(const ProgramState& state) {
    return {state.view.frame.data(), state.view.frame.data() + state.view.frame.records};
}

// The first frame of an object: its tile lists grow to the object's size.
std::unique_ptr<ProgramState> object_before_its_first_frame(int mode) {
    std::unique_ptr<ProgramState> state = testing::make_headless_state();
    load_grid_before_a_hidden_grid(*state, 150);
    set_choice(state->panel, ButtonId::draw_model, static_cast<uint8_t>(mode));
    return state;
}

TEST_P(FrameMemoryFailure, EveryLimitGivesTheWholePictureOrTheClearedView) {
    if (!testing::address_space_can_be_limited) GTEST_SKIP() << "the sanitizers take the address space for themselves";
    testing::map_large_blocks_separately();
    std::unique_ptr<ProgramState> state = object_before_its_first_frame(GetParam());
    render_frame(*state);
    const std::vector<uint32_t> whole = picture_of(*state);
    const std::vector<uint32_t> cleared(whole.size(), render_mode_entry(static_cast<uint32_t>(GetParam())).background);
    ASSERT_NE(whole, cleared);

    int failures = 0, full_runs = 0;
    for (std::size_t room = 0; room <= highest_room && full_runs < full_runs_to_stop; room += 32 << 10) {
        state = object_before_its_first_frame(GetParam());
        ::testing::internal::CaptureStderr();
        bool limited = testing::run_with_address_space_room(room, [&] {
            render_frame(*state);
            render_frame(*state);  // still short: no second box
        });
        std::string messages = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(limited) << "the address space cannot be limited";
        if (picture_of(*state) == whole) {
            if (room == 0) GTEST_SKIP() << no_limit_text;
            ++full_runs;
            continue;
        }
        ASSERT_EQ(picture_of(*state), cleared) << room << " bytes: " << messages;
        EXPECT_EQ(messages, "message: Memory fail.\n") << room << " bytes";
        ++failures;
        full_runs = 0;
    }
    EXPECT_EQ(full_runs, full_runs_to_stop) << "no room up to " << highest_room << " bytes was enough";
    EXPECT_GT(failures, 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, FrameMemoryFailure, ::testing::Values(1, 13, 15, 18),
                         [](const auto& info) { return "mode_" + std::to_string(info.param); });

}  // namespace
}  // namespace veltrana
