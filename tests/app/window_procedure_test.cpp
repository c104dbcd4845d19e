/*
 * Sends hand-made window messages to window_procedure and checks what they change in a headless
 * ProgramState. The fixture loads one triangle and turns keys, clicks and pad positions into
 * messages, which are handled before the helper returns. No main loop runs, so tests that depend
 * on time, rotation or drawn panels call the clock, advance_rotation or the drawing functions
 * themselves, after the messages that should affect them. Drags need the order press, move,
 * release, and several tests send one more move to show that the release ended the drag.
 */
#include "app/window_procedure.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/main_loop.h"
#include "app/program_state.h"
#include "app/help_overlays.h"
#include "app/read_outs.h"
#include "app/side_layout.h"
#include "support/test_support.h"

namespace veltrana {
namespace {

// GoogleTest builds a new fixture for each test, so the state and the scratch directory start
// afresh and one test's drags or choices do not reach the next.
class Procedure : public ::testing::Test {
protected:
    std::unique_ptr<ProgramState> state = testing::make_headless_state();
    std::filesystem::path dir = testing::scratch_dir("procedure");

    void SetUp() override {
        // One triangle in the plane z = 0. The order 0, 2, 1 makes its normal point towards
        // negative z.
        testing::load_triangles(*state, {-1, -1, 0, 1, -1, 0, 0, 1, 0}, {0, 2, 1});
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    void send(MessageKind kind, int x = 0, int y = 0, uint16_t key = 0) { window_procedure(*state, {kind, x, y, key}); }
    void key(uint16_t k) { send(MessageKind::key_down, 0, 0, k); }
    void click_button(ButtonId id) { testing::click_panel_button(*state, id); }
    // Turns a position on the placement pad into client coordinates, which the mouse messages
    // carry. The layout is asked at each call, so no pad position is fixed in the tests.
    int pad_x(int x) const { return side_layout(*state).pad.x + x; }
    int pad_y(int y) const { return side_layout(*state).pad.y + y; }
    std::string write_file(const char* name, std::size_t size, uint8_t fill) {
        std::filesystem::path path = dir / name;
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before its path is handed out.
        std::ofstream(path, std::ios::binary) << std::string(size, static_cast<char>(fill));
        return path.string();
    }
};

TEST_F(Procedure, ZoomKeysMultiplyTheScale) {
    float before = state->zoom_scale;
    click_button(ButtonId::zoom_in);
    key(vk::add);
    key(vk::subtract);
    // Zooming out is not the inverse of zooming in: 1.2 * 1.2 * 0.8 = 1.152, and one step each way
    // would leave 0.96.
    EXPECT_FLOAT_EQ(state->zoom_scale, before * 1.2f * 1.2f * 0.8f);
    EXPECT_NEAR(state->zoom_scale / before, 1.152, 1e-6);
    EXPECT_EQ(state->panel.last_command_id, 0);
}

TEST_F(Procedure, TooltipWaitsForTheHoverDelayAndGoesOnClickOrLeave) {
    ClientRect panel = side_layout(*state).panel;
    // Moves the headless clock on without sleeping, lets the overlays react and returns whether
    // the tooltip is up.
    auto rested = [&](uint64_t milliseconds) {
        advance_headless_clock(state->platform, milliseconds);
        present_help_overlays(*state);
        return state->overlays.hover.shown;
    };
    send(MessageKind::mouse_move, panel.x + 40, panel.y + 10);  // "rotary"
    // One millisecond short of the delay shows nothing; the next call adds the missing one, so the
    // tooltip is due exactly when the delay is reached.
    EXPECT_FALSE(rested(hover_delay_milliseconds - 1));
    EXPECT_TRUE(rested(1));
    send(MessageKind::left_down, panel.x + 40, panel.y + 10);
    // Checked without presenting the overlays again: the press itself takes the tooltip down.
    EXPECT_FALSE(state->overlays.hover.shown);
    send(MessageKind::left_up, panel.x + 40, panel.y + 10);
    EXPECT_TRUE(rested(hover_delay_milliseconds));  // again, with the new choice
    send(MessageKind::mouse_move, panel.x + 41, panel.y + 11);  // the same button: it stays
    EXPECT_TRUE(state->overlays.hover.shown);
    send(MessageKind::pointer_left);
    EXPECT_FALSE(rested(hover_delay_milliseconds));
    send(MessageKind::mouse_move, panel.x + 395, panel.y + 10);  // the panel's empty part
    EXPECT_FALSE(rested(hover_delay_milliseconds));
}

TEST_F(Procedure, HomePutsBackTheStartUpRotationZoomAndDragOffsets) {
    float start = state->zoom_scale;
    key(vk::f(3));
    // Nonzero values are planted in the fields so that the zeros expected below can come from the
    // Home key alone.
    state->rotation.steps[1] = 77;
    state->rotation.custom_dx = 5;
    key(vk::home);
    EXPECT_EQ(state->zoom_scale, start);
    EXPECT_EQ(state->rotation.steps[1], 0u);
    EXPECT_EQ(state->rotation.custom_dx, 0u);
}

TEST_F(Procedure, UpArrowDoesNothingAndEscapeQuits) {
    ControlPanel before = state->panel;
    key(vk::up);
    // Compares with the copy taken before the key, so a choice stepped on any button would be
    // noticed.
    for (int i = 0; i < panel_button_count; ++i) EXPECT_EQ(state->panel.buttons[i].current, before.buttons[i].current);
    EXPECT_FALSE(state->platform.quit_posted);
    key(vk::escape);
    EXPECT_TRUE(state->platform.quit_posted);
    EXPECT_EQ(state->platform.exit_code, 0);
}

TEST_F(Procedure, PadHandlesMoveOnlyWhileMergeEditingIsOn) {
    // Drawing the pad first puts the handles and their ids into its pixels before the presses.
    draw_placement_pad(*state);
    send(MessageKind::left_down, pad_x(392), pad_y(5));
    EXPECT_EQ(state->pointer.active_pad_handle, 0);  // "NextM edit" is off
    send(MessageKind::left_up, pad_x(392), pad_y(5));
    click_button(ButtonId::next_merge_edit);
    send(MessageKind::left_down, pad_x(392), pad_y(5));
    EXPECT_EQ(state->pointer.active_pad_handle, 4);
    send(MessageKind::mouse_move, pad_x(300), pad_y(120));
    EXPECT_EQ(state->merge.angle_first, 300);
    EXPECT_EQ(state->merge.angle_second, 120);
    // The top byte of a pad pixel is the handle's id. No drawing call stands between the move and
    // this check, so the move itself redrew the pad. The pixel is three columns left of the
    // dragged x, 300 - 3 = 297.
    EXPECT_EQ(state->panels.placement_pad[120 * pad_size + 297] >> 24, 4u);
    send(MessageKind::left_up, pad_x(300), pad_y(120));
    EXPECT_EQ(state->pointer.active_pad_handle, 0);
}

TEST(PlacementPad, HandlesAreClampedFiveByFiveBlocksWithTheirIds) {
    auto state = testing::make_headless_state();
    draw_placement_pad(*state);
    const ZeroedPixels& pad = state->panels.placement_pad;
    for (int y = 3; y <= 7; ++y)
        for (int x = 390; x <= 394; ++x) EXPECT_EQ(pad[y * pad_size + x], 0x04FF0F0Fu) << x << "," << y;
    // The row just below the block is background already. Its top byte is 0xFF, which is none of
    // the ids 1 to 4.
    EXPECT_EQ(pad[8 * pad_size + 392], 0xFF1F1F1Fu);
    EXPECT_EQ(pad[200 * pad_size + 197], 0x0100FFFFu);  // offset handle at (200, 200)
    EXPECT_EQ(pad[200 * pad_size + 3], 0x02FF00FFu);    // depth handle at (5, 200)
    EXPECT_EQ(pad[200 * pad_size + 388], 0x03FFFF00u);  // scale handle at (390, 200)
}

TEST_F(Procedure, AreaCornerDragFollowsThePointerInsideTheClamp) {
    click_button(ButtonId::set_texture_area);  // "on  "
    int x = 100, y = 80;                       // a view pixel marked as the second corner's handle
    // The handle map has two bits for each view pixel, the odd one for the second corner. With a
    // view width w the bit is 160w + 201, which is bit 1 of byte 20w + 25.
    std::size_t bit = 2 * (static_cast<std::size_t>(y) * state->view.width + x) + 1;
    state->view.area_handles[bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
    // The press is in client coordinates, one column and 30 rows beyond the marked view pixel.
    send(MessageKind::left_down, x + 1, y + 30);
    EXPECT_EQ(state->pointer.corner_drag, 1);
    send(MessageKind::mouse_move, 3000, 2);
    // The pointer is far right of the view and near the top of the client, so both coordinates
    // stop at a margin of 6 pixels.
    EXPECT_EQ(state->work_area.x1, static_cast<float>(state->layout.view_width - 6));
    EXPECT_EQ(state->work_area.y1, 6.0f);
    send(MessageKind::left_up, 3000, 2);
    send(MessageKind::mouse_move, 50, 50);
    EXPECT_EQ(state->work_area.y1, 6.0f);
}

TEST_F(Procedure, RightDragScrollsTheTextureWithThePointer) {
    std::vector<uint32_t>& texture = state->maps.surface_texture;
    // Each texel holds its own index, so after the scroll its value tells where it came from.
    for (int i = 0; i < map_texels; ++i) texture[i] = static_cast<uint32_t>(i);
    send(MessageKind::right_down, 200, 200);
    send(MessageKind::mouse_move, 197, 201);  // delta (3, -1)
    send(MessageKind::right_up, 197, 201);
    // The texel at row 10, column 20 now has the value from row 10 - 1 = 9, column 20 + 3 = 23:
    // index 5140 holds 4631. The picture moved 3 left and 1 down, as the pointer did.
    EXPECT_EQ(texture[10 * 512 + 20], static_cast<uint32_t>(9 * 512 + 23));
    send(MessageKind::mouse_move, 100, 100);
    EXPECT_EQ(texture[10 * 512 + 20], static_cast<uint32_t>(9 * 512 + 23));
}

TEST_F(Procedure, CustomRotationTakesTheDragAndKeepsIt) {
    set_choice(state->panel, ButtonId::rotary, 3);
    send(MessageKind::left_down, 100, 100);
    send(MessageKind::mouse_move, 140, 180);
    advance_rotation(*state);
    // The drag went 40 across and 80 down, and the steps are a quarter of that, 10 and 20. The
    // second advance below leaves them alone, so the drag is not added again on each call.
    EXPECT_EQ(state->rotation.steps[0], 10u);
    EXPECT_EQ(state->rotation.steps[1], 20u);
    send(MessageKind::left_up, 140, 180);
    send(MessageKind::mouse_move, 300, 300);
    advance_rotation(*state);
    EXPECT_EQ(state->rotation.steps[0], 10u);
    EXPECT_EQ(state->rotation.steps[1], 20u);
}

TEST_F(Procedure, StoppedRotationKeepsTheCounters) {
    set_choice(state->panel, ButtonId::run_stop, 0);
    state->rotation.steps[1] = 77;
    advance_rotation(*state);
    EXPECT_EQ(state->rotation.steps[1], 77u);
    set_choice(state->panel, ButtonId::run_stop, 1);
    // The counter wraps after 255, so one more step gives 0 and not 256.
    state->rotation.steps[1] = 255;
    advance_rotation(*state);
    EXPECT_EQ(state->rotation.steps[1], 0u);
}

// A choice of the current_object button and the counts expected of the object it builds. An edge
// count of 0 means that the edges are not checked.
struct ObjectChoice {
    uint8_t choice;
    uint32_t vertices, faces, edges;
};

// The braces turn the uint8_t into an int, as a stream would print it as a character.
void PrintTo(const ObjectChoice& c, std::ostream* out) { *out << "choice " << int{c.choice}; }

// Procedure is already a test class, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second ::testing::Test base.
class CurrentObject : public Procedure, public ::testing::WithParamInterface<ObjectChoice> {};

TEST_P(CurrentObject, BuildsTheChosenObjectAndDropsTheMergedPart) {
    state->mesh.merged_vertex_count = 3;
    state->mesh.merged_face_count = 1;
    // A click steps the button by one, so the choice is set one below the wanted value and the
    // click both selects and builds the object.
    set_choice(state->panel, ButtonId::current_object, static_cast<uint8_t>(GetParam().choice - 1));
    click_button(ButtonId::current_object);
    EXPECT_EQ(state->mesh.vertex_count, GetParam().vertices);
    EXPECT_EQ(state->mesh.face_count, GetParam().faces);
    if (GetParam().edges != 0) {
        EXPECT_EQ(state->mesh.edge_count, GetParam().edges);
    }
    EXPECT_EQ(state->mesh.merged_vertex_count, 0u);
    EXPECT_EQ(state->mesh.merged_face_count, 0u);
}

INSTANTIATE_TEST_SUITE_P(Choices, CurrentObject,
                         ::testing::Values(ObjectChoice{1, 76, 112, 0}, ObjectChoice{2, 4, 4, 6}));

TEST_F(Procedure, RawTextureOfTheWrongSizeIsRejectedAndTheTextureKept) {
    std::vector<uint32_t> before = state->maps.surface_texture;
    // One byte short of 512 * 512 * 3 = 786,432.
    std::string short_raw = write_file("short.raw", 786431, 7);
    state->platform.dialog_answers.push_back(short_raw);
    ::testing::internal::CaptureStderr();
    key('X');
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "message: Not an RAW 512X512 file or read error.\nmessage: " + short_raw +
                  ": only 786,431 bytes, a raw texture has 786,432\nreport: Texture: not done, see the message\n");
    EXPECT_EQ(state->maps.surface_texture, before);
    // Longer files are accepted: the last 13,568 of these 800,000 bytes are left over. Three bytes
    // of 9 make one texel 0x00090909, and the last texel is checked to show that the whole texture
    // was filled.
    state->platform.dialog_answers.push_back(write_file("long.raw", 800000, 9));
    key('X');
    EXPECT_EQ(state->maps.surface_texture[0], 0x00090909u);
    EXPECT_EQ(state->maps.surface_texture[map_texels - 1], 0x00090909u);
}

TEST_F(Procedure, StatisticsShowChunksOnlyWhenKnownOrSearched) {
    draw_statistics(*state);
    // Counts the pixels that are not 0 in a rectangle whose right and bottom edges are excluded.
    // It reads the panel at each call, so it also sees the second drawing.
    auto lit_in = [&](int x0, int y0, int x1, int y1) {
        int lit = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) lit += state->panels.statistics[y * statistics_width + x] != 0;
        return lit;
    };
    EXPECT_GT(lit_in(5, 2, 100, 18), 0);    // "Unique edges:"
    EXPECT_GT(lit_in(5, 53, 13, 69), 0);    // the face count "1"
    EXPECT_EQ(lit_in(200, 0, 400, 34), 0);  // no chunks line
    set_choice(state->panel, ButtonId::search_chunks, 1);
    draw_statistics(*state);
    EXPECT_GT(lit_in(200, 18, 208, 34), 0);  // "0" under "Separate chunks number:"
}

}  // namespace
}  // namespace veltrana
