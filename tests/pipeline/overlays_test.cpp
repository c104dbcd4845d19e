/*
 * Renders small meshes into a headless frame and checks, by exact colour and id, what the overlays
 * leave there. The shared fixture owns a program state; a test loads a mesh, sets panel choices
 * and renders through render_still or the control net's own draw, which fix the zoom so that model
 * points land on known pixels. Arrays sized from the mesh's counts are allocated after the mesh is
 * loaded. Some tests then edit the projected points and call draw_overlays alone, blanking the
 * frame first so that earlier marks are not counted.
 */
#include "app/frame_inputs.h"
#include "pipeline/overlays.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "app/program_state.h"
#include "pipeline/frame_driver.h"
#include "support/test_support.h"

namespace veltrana {
namespace {

// Colours are matched as whole words, so these four must stay different from each other;
// inner_mark differs from cyan only in bits 16 to 19.
constexpr uint32_t cyan = 0x00FFFF, green = 0x00FF00, yellow = 0xFFFF00, inner_mark = 0x0FFFFF;

class OverlayFixture : public ::testing::Test {
protected:
    std::unique_ptr<ProgramState> state = testing::make_headless_state(1024, 768);
    int width() const { return state->view.width; }
    int height() const { return state->view.height; }
    int centre_x() const { return state->layout.view_centre[0]; }
    int centre_y() const { return state->layout.view_centre[1]; }
    std::size_t pixels() const { return static_cast<std::size_t>(width()) * height(); }
    uint32_t frame(int x, int y) const { return state->view.frame[static_cast<std::size_t>(y) * width() + x]; }
    int32_t face_id(int x, int y) const { return state->view.face_ids[static_cast<std::size_t>(y) * width() + x]; }
    std::size_t count_colour(uint32_t colour) const {
        const uint32_t* first = state->view.frame.data();
        return static_cast<std::size_t>(std::count(first, first + pixels(), colour));
    }
    void set(ButtonId id, uint8_t value) { set_choice(state->panel, id, value); }
    void blank_frame() { fill_words(state->view.frame.data(), pixels(), 0); }
    // Renders with the points-only mode at rotation 0, so the picture holds little besides the overlays.
    void render_still(float zoom) {
        // With no rotation the zoom acts as pixels per model unit: at 100, a vertex at y = -1
        // lands 100 rows above the view centre.
        state->zoom_scale = zoom;
        std::fill(std::begin(state->rotation.steps), std::end(state->rotation.steps), 0u);
        set(ButtonId::draw_model, 14);
        render_frame(*state);
    }
    // An edge-on triangle in the plane x = 0 whose face and vertex normals point along +x.
    void load_edge_on_triangle() { testing::load_triangles(*state, {0, -1, -1, 0, 1, -1, 0, 1, 1}, {0, 1, 2}); }
    bool handle_bit(std::size_t pixel, uint32_t offset) const {
        // Each pixel advances the bit index by two, so one byte serves four pixels. Pixel 5 with
        // offset 1 gives j = 11, bit 3 of byte 1; offset 2 gives j = 12, bit 4. Offset 1 hits odd
        // bits and offset 2 even ones, so the corners' bits never clash between neighbouring
        // pixels.
        std::size_t j = 2 * pixel + offset;
        return ((state->view.area_handles[j / 8] >> (j % 8)) & 1) != 0;
    }
    std::size_t set_handle_bits() const {
        std::size_t bits = 0;
        for (std::size_t i = 0; i < pixels() / 4; ++i)
            bits += static_cast<std::size_t>(std::popcount(state->view.area_handles[i]));
        return bits;
    }
};

struct NormalCase {
    const char* name;
    uint8_t draw_normals;
    bool from_face_centre;  // else from vertex 0
};

class NormalOverlay : public OverlayFixture, public ::testing::WithParamInterface<NormalCase> {};

// The face centre has y = (-1 + 1 + 1) / 3, which at zoom 100 is 33 rows below the view centre. A
// normal of length 30 stops short of column centre + 30, and the row of the kind not chosen must
// stay free of cyan.
TEST_P(NormalOverlay, IsThirtyCyanPixelsAlongTheNormalFromItsBase) {
    load_edge_on_triangle();
    set(ButtonId::draw_normals, GetParam().draw_normals);
    render_still(100.0f);
    // Face centre (0, 1/3, -1/3) and vertex 0 (0, -1, -1) at zoom 100; both normals are (1, 0, 0).
    int face_row = centre_y() + 33, vertex_row = centre_y() - 100;
    int drawn_row = GetParam().from_face_centre ? face_row : vertex_row;
    int other_row = GetParam().from_face_centre ? vertex_row : face_row;
    for (int x = centre_x() + 1; x < centre_x() + 30; ++x) {
        EXPECT_EQ(frame(x, drawn_row), cyan) << x;
        EXPECT_NE(frame(x, other_row), cyan) << x;
    }
    EXPECT_NE(frame(centre_x() + 30, drawn_row), cyan);
    EXPECT_NE(frame(centre_x() - 1, drawn_row), cyan);
}

INSTANTIATE_TEST_SUITE_P(Choices, NormalOverlay,
                         ::testing::Values(NormalCase{"faces", 1, true}, NormalCase{"vertices", 2, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct BorderCase {
    int x, y;  // base of a normal of length 30 along +x
    bool drawn;
};

void PrintTo(const BorderCase& c, std::ostream* out) { *out << "base " << c.x << "," << c.y; }

class NormalBorder : public OverlayFixture, public ::testing::WithParamInterface<BorderCase> {};

// The cases put the left and top limits at 5 and the right and bottom ones at 4 from the edge. A
// base at W - 34 has its tip at W - 4 and is drawn; one column further right the tip is at W - 3
// and the whole normal is dropped, not clipped.
TEST_P(NormalBorder, IsDroppedWhenBaseOrTipIsWithinFourPixelsOfTheEdge) {
    load_edge_on_triangle();
    render_still(100.0f);
    int x = GetParam().x < 0 ? width() + GetParam().x : GetParam().x;
    int y = GetParam().y < 0 ? height() + GetParam().y : GetParam().y;
    // With all three vertices on one point, the face centre is that point, so the normal's base
    // can be placed to the pixel. This follows render_still so that draw_overlays reads these
    // values.
    for (int v = 0; v < 3; ++v) state->mesh.view_positions[v] = {static_cast<float>(x), static_cast<float>(y), 0.0f};
    state->mesh.view_face_normals[0] = {1.0f, 0.0f, 0.0f};
    set(ButtonId::draw_normals, 1);
    blank_frame();
    draw_overlays(*state);
    EXPECT_EQ(count_colour(cyan), GetParam().drawn ? 30u : 0u) << x << ", " << y;
}

// Negative coordinates count from the right or bottom edge.
INSTANTIATE_TEST_SUITE_P(Edges, NormalBorder,
                         ::testing::Values(BorderCase{5, 100, true}, BorderCase{4, 100, false},
                                           BorderCase{-34, 100, true}, BorderCase{-33, 100, false},
                                           BorderCase{100, 5, true}, BorderCase{100, 4, false},
                                           BorderCase{100, -4, true}, BorderCase{100, -3, false}));

struct AreaCase {
    WorkArea area;  // negative values count from the right or bottom edge
    // The first case pins the rounding: 30.6 gives 31, and 200.5 gives 200, where rounding halves
    // away from zero would give 201.
    int x0, y0, x1, y1;  // corners after rounding
    // A corner without a handle still gets its outline. The cases drop the handle at x = 5 and at
    // W - 4 and keep it at 6 and W - 5.
    bool first_handle, second_handle;
};

void PrintTo(const AreaCase& c, std::ostream* out) {
    *out << "corners " << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
}

class WorkAreaOverlay : public OverlayFixture, public ::testing::WithParamInterface<AreaCase> {
protected:
    // Handle of one corner: yellow pixels owning only that corner's bit.
    void expect_handle(int x, int y, uint32_t own_bit, uint32_t other_bit) {
        for (int row = y - 3; row <= y + 2; ++row) {
            for (int column = x - 3; column <= x + 2; ++column) {
                std::size_t p = static_cast<std::size_t>(row) * width() + column;
                EXPECT_EQ(frame(column, row), yellow) << column << ", " << row;
                EXPECT_TRUE(handle_bit(p, own_bit)) << column << ", " << row;
                EXPECT_FALSE(handle_bit(p, other_bit)) << column << ", " << row;
            }
        }
    }
};

// The first corner owns the bit at offset 2 of its handle's pixels, the second the bit at offset
// 1.
TEST_P(WorkAreaOverlay, DrawsTheOutlineAndHandlesWithTheirCornerBits) {
    const AreaCase& c = GetParam();
    state->work_area = c.area;
    if (c.area.x1 < 0) state->work_area.x1 = static_cast<float>(width()) + c.area.x1;
    if (c.area.y1 < 0) state->work_area.y1 = static_cast<float>(height()) + c.area.y1;
    int x1 = c.x1 < 0 ? width() + c.x1 : c.x1, y1 = c.y1 < 0 ? height() + c.y1 : c.y1;
    std::fill(state->view.area_handles.begin(), state->view.area_handles.end(), uint8_t{0xFF});  // stale bits
    set(ButtonId::set_texture_area, 0);
    render_still(100.0f);

    int middle_x = (c.x0 + x1) / 2, middle_y = (c.y0 + y1) / 2;
    EXPECT_EQ(frame(middle_x, c.y0), green);
    EXPECT_EQ(frame(middle_x, y1), green);
    EXPECT_EQ(frame(c.x0, middle_y), green);
    EXPECT_EQ(frame(x1, middle_y), green);
    std::size_t outline_pixel = static_cast<std::size_t>(c.y0) * width() + middle_x;
    // The map was filled with ones, so clear bits here show that the render resets the map and
    // that the outline itself sets none.
    EXPECT_FALSE(handle_bit(outline_pixel, 1) || handle_bit(outline_pixel, 2));
    if (c.first_handle) expect_handle(c.x0, c.y0, 2, 1);
    if (c.second_handle) expect_handle(x1, y1, 1, 2);
    // The flags add as integers: both handles give 72, one gives 36. An equal total of bits means
    // one per yellow pixel and none left over from the fill.
    EXPECT_EQ(count_colour(yellow), 36u * (c.first_handle + c.second_handle));
    EXPECT_EQ(set_handle_bits(), 36u * (c.first_handle + c.second_handle));
}

INSTANTIATE_TEST_SUITE_P(
    Corners, WorkAreaOverlay,
    ::testing::Values(AreaCase{{20.4f, 30.6f, 200.5f, 100.2f}, 20, 31, 200, 100, true, true},
                      AreaCase{{5.4f, 50.0f, 300.0f, 300.0f}, 5, 50, 300, 300, false, true},
                      AreaCase{{6.0f, 6.0f, -4.0f, -5.0f}, 6, 6, -4, -5, true, false},
                      AreaCase{{7.0f, 7.0f, -5.0f, -5.0f}, 7, 7, -5, -5, true, true}));

TEST_F(OverlayFixture, ChunkColoursFollowTheChunkNumberInEveryFrame) {
    // Three separate triangles, each with a horizontal first edge a-b (a left of b).
    testing::load_triangles(*state,
                            {-3, 0, 0, -2, 0, 0, -2.5f, 1, 0,  //
                             -0.5f, 0, 0, 0.5f, 0, 0, 0, 1, 0,  //
                             2, 0, 0, 3, 0, 0, 2.5f, 1, 0},
                            {0, 1, 2, 3, 4, 5, 6, 7, 8});
    Mesh& mesh = state->mesh;
    // Holds one entry per face, so it can be allocated only once load_triangles has set
    // face_count.
    ASSERT_TRUE(allocate_block(mesh.face_chunk, mesh.face_count, narrow_spare_bytes));
    const uint16_t chunks[3] = {1, 2, 1};
    std::copy(std::begin(chunks), std::end(chunks), mesh.face_chunk.data());
    mesh.chunk_count = 2;
    set(ButtonId::show_chunk, 1);
    std::fill(state->view.face_ids.begin(), state->view.face_ids.end(), 7);

    std::vector<uint32_t> first_colours;
    for (uint16_t seed : {uint16_t{0x1234}, uint16_t{0xBEEF}}) {
        // Equal colours under both seeds show that the state of the program's generator does not
        // influence them.
        state->random.s = seed;
        render_still(150.0f);
        std::vector<uint32_t> colours;
        for (uint32_t f = 0; f < 3; ++f) {
            const Face& face = mesh.faces[f];
            const Float3& a = mesh.view_positions[face.a];
            const Float3& b = mesh.view_positions[face.b];
            const Float3& c = mesh.view_positions[face.c];
            // The marker is looked for at the mean of the projected corners. Its id is the chunk
            // number, not the face index, so faces 0 and 2 both give 1.
            int x = static_cast<int>(std::lround((a.x + b.x + c.x) / 3));
            int y = static_cast<int>(std::lround((a.y + b.y + c.y) / 3));
            EXPECT_EQ(face_id(x, y), chunks[f]) << f;
            colours.push_back(frame(x, y));
            int edge_x = static_cast<int>(std::lround((a.x + b.x) / 2)), edge_y = static_cast<int>(std::lround(a.y));
            EXPECT_EQ(frame(edge_x, edge_y), colours.back()) << f;
        }
        EXPECT_EQ(colours[0], colours[2]);
        EXPECT_NE(colours[0], colours[1]);
        EXPECT_EQ(colours[0], 0x924824u);  // generator at 4, draws in [0, 65535) and [0, 255)
        if (first_colours.empty()) first_colours = colours;
        EXPECT_EQ(colours, first_colours);
    }
    EXPECT_EQ(face_id(1, 1), -1);  // the id buffer is cleared before the markers
    EXPECT_EQ(state->random.s, 0x2492u);  // the program's generator goes on from the last face's chunk
}

TEST_F(OverlayFixture, CollidedEdgesNeedABitForEveryEdge) {
    load_edge_on_triangle();
    Mesh& mesh = state->mesh;
    set(ButtonId::mark_collided_edges, 1);
    ASSERT_TRUE(allocate_block(mesh.collided_edge_bits, 0));  // too small for any edge
    render_still(100.0f);
    EXPECT_EQ(count_colour(green), 0u);

    // The division rounds down, so for 3 edges edge_count / 8 is 0 and the added 32 bytes are what
    // holds the bits.
    ASSERT_TRUE(allocate_block(mesh.collided_edge_bits, mesh.edge_count / 8 + 32));
    uint32_t vertical = mesh.edge_count;  // the edge from vertex 0 to vertex 1 runs along the view's y axis
    for (uint32_t e = 0; e < mesh.edge_count; ++e)
        if (mesh.edges[e].first == 0 && mesh.edges[e].second == 1) vertical = e;
    ASSERT_LT(vertical, mesh.edge_count);
    // Assigning the whole byte also clears the marks of the other edges that share it.
    mesh.collided_edge_bits[vertical / 8] = static_cast<uint8_t>(1u << (vertical % 8));
    render_still(100.0f);
    EXPECT_EQ(count_colour(green), 201u);  // rows centre - 100 .. centre + 100, one pixel each
    EXPECT_EQ(frame(centre_x(), centre_y()), green);
}

// A clear bit marks a vertex as inner, the reverse of the collided edges, where a set bit draws.
// With 0b110 vertices 1 and 2 are left out, so one square of 9 pixels remains, 100 rows above the
// view centre.
TEST_F(OverlayFixture, InnerVertexMarksAreThreeByThreeSquaresOfClearBitsOnly) {
    load_edge_on_triangle();
    Mesh& mesh = state->mesh;
    set(ButtonId::mark_inner_vertices, 1);
    ASSERT_TRUE(allocate_block(mesh.inner_vertex_marks, 16));
    mesh.inner_vertex_marks[0] = 0b110;  // vertex 0 is inner
    render_still(100.0f);
    EXPECT_EQ(count_colour(inner_mark), 9u);
    for (int y = centre_y() - 101; y <= centre_y() - 99; ++y)
        for (int x = centre_x() - 1; x <= centre_x() + 1; ++x) EXPECT_EQ(frame(x, y), inner_mark) << x << ", " << y;
    mesh.view_positions[0].x = 3.9f;  // inside the 4-pixel margin: not marked
    blank_frame();
    draw_overlays(*state);
    // The square would still fit on the canvas, but the margin drops it whole.
    EXPECT_EQ(count_colour(inner_mark), 0u);
}

TEST_F(OverlayFixture, OverEmptyMeshNothingIsDrawn) {
    set(ButtonId::draw_normals, 1);
    set(ButtonId::mark_collided_edges, 1);
    set(ButtonId::show_chunk, 1);
    set(ButtonId::mark_inner_vertices, 1);
    // A chunk count alone must not start the chunk markers. The id still being 7 at the end shows
    // that the buffer was not cleared to -1 either.
    state->mesh.chunk_count = 1;  // without a face_chunk block
    std::fill(state->view.face_ids.begin(), state->view.face_ids.end(), 7);
    render_still(100.0f);
    for (uint8_t normals : {uint8_t{1}, uint8_t{2}}) {
        set(ButtonId::draw_normals, normals);
        render_still(100.0f);
        EXPECT_EQ(count_colour(0u), pixels()) << int{normals};
    }
    EXPECT_EQ(face_id(centre_x(), centre_y()), 7);
}

}  // namespace
}  // namespace veltrana

namespace veltrana {
namespace {

// One flat patch whose 16 control points sit 40 pixels apart around the view centre.
class ControlNetOverlay : public OverlayFixture {
protected:
    // FrameState is given pointers into these three arrays, so they must outlive the render_frame
    // call; screen_points receives the projected positions.
    std::array<Float3, 16> points;
    std::array<Float3, 16> screen_points{};
    uint16_t patch[1][16];

    // The grid runs from -1.5 to 1.5, with i % 4 across and i / 4 down. Point 5 is (-0.5, -0.5),
    // which at zoom 40 lies 20 pixels left of and above the centre; x_of gives the same, 40 * 1 -
    // 60 = -20.
    void SetUp() override {
        testing::load_triangles(*state, {0, 0, 0, 0.1f, 0, 0, 0, 0.1f, 0}, {0, 1, 2});
        for (int i = 0; i < 16; ++i) {
            points[i] = {static_cast<float>(i % 4) - 1.5f, static_cast<float>(i / 4) - 1.5f, 0.0f};
            patch[0][i] = static_cast<uint16_t>(i);
        }
    }
    // The net goes into a FrameState made for this one call, after frame_state has filled in the
    // rest. Rotation is not touched, and x_of and y_of hold only for the unturned object. With
    // selected at -1 no point is dragged.
    void draw(bool shown, int32_t selected = -1, float dx = 0.0f, float dy = 0.0f) {
        state->zoom_scale = 40.0f;
        set(ButtonId::draw_model, 14);
        FrameState frame = frame_state(*state);
        frame.control_net = {points.data(), 16, patch, 1, screen_points.data(), shown, selected, dx, dy};
        render_frame(frame);
    }
    int x_of(int i) const { return centre_x() + 40 * (i % 4) - 60; }
    int y_of(int i) const { return centre_y() + 40 * (i / 4) - 60; }
};

TEST_F(ControlNetOverlay, DrawsTheGridInGreenAndANumberedMarkerAtEveryPoint) {
    draw(true);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(screen_points[i].x, static_cast<float>(x_of(i))) << i;
        EXPECT_EQ(frame(x_of(i), y_of(i)), yellow) << i;
        EXPECT_EQ(face_id(x_of(i) - 3, y_of(i) - 3), i) << i;
        EXPECT_EQ(face_id(x_of(i) + 2, y_of(i) + 2), i) << i;
    }
    EXPECT_EQ(frame(x_of(0) + 20, y_of(0)), green) << "along a row";
    EXPECT_EQ(frame(x_of(0), y_of(0) + 20), green) << "across the rows";
    EXPECT_EQ(frame(x_of(5) + 20, y_of(5) + 20), 0u) << "no diagonals";
    EXPECT_EQ(face_id(2, 2), 0) << "the ids are cleared to 0, not -1";
    EXPECT_EQ(count_colour(yellow), 16u * 36u);
}

TEST_F(ControlNetOverlay, TheSelectedPointFollowsTheDragAndAHiddenNetDrawsNothing) {
    // Relative to the centre, point 5 moves from (-20, -20) to (-13, -23). Its square then starts
    // 4 columns right of the old place, which therefore must not be yellow.
    draw(true, 5, 7.0f, -3.0f);
    EXPECT_EQ(screen_points[5].x, static_cast<float>(x_of(5) + 7));
    EXPECT_EQ(screen_points[5].y, static_cast<float>(y_of(5) - 3));
    EXPECT_EQ(face_id(x_of(5) + 7, y_of(5) - 3), 5);
    EXPECT_NE(frame(x_of(5), y_of(5)), yellow);
    blank_frame();
    draw(false);
    EXPECT_EQ(count_colour(yellow), 0u);
    EXPECT_EQ(count_colour(green), 0u);
    EXPECT_EQ(screen_points[5].x, static_cast<float>(x_of(5))) << "turned with the object all the same";
}

}  // namespace
}  // namespace veltrana
