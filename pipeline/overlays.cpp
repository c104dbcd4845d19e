// Overlays: lines, markers and handles drawn over the view after the band workers, in a fixed order.
#include "pipeline/overlays.h"

#include <emmintrin.h>

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>

#include "pipeline/frame_state.h"
#include "pipeline/primitives.h"
#include "pipeline/vertex_inputs.h"

namespace veltrana {

namespace {


constexpr uint32_t normal_colour = 0x00FFFF;
constexpr uint32_t line_colour = 0x00FF00;
constexpr uint32_t handle_colour = 0xFFFF00;
constexpr uint32_t inner_vertex_colour = 0x0FFFFF;
constexpr float normal_length = 30.0f;
// Slightly below a third: a coordinate sum of 3000 gives about 999.999, so a chunk marker's centre
// can differ minutely from the centre draw_face_normals gets by dividing by 3.
constexpr float one_third = 0.333333f;
// The pairs are shifted by one bit but never collide: pixel 10 owns bits 21 and 22, pixel 11 owns
// bits 23 and 24, and bit 0 stays unused.
constexpr uint32_t first_corner_bit = 2;   // bit 2p + 2 of pixel p
constexpr uint32_t second_corner_bit = 1;  // bit 2p + 1 of pixel p

struct PixelPoint {
    int32_t x, y;
};

// A NaN coordinate becomes INT32_MIN, which the border tests and draw_line's limits turn away, so
// the line helpers need no check of their own.
PixelPoint rounded(float x, float y) { return {round_to_int(x), round_to_int(y)}; }

Canvas view_canvas(const FrameState& state) { return {state.view.frame.data(), state.view.width, state.view.height}; }

// The block exists and holds one bit for each of `count` records.
bool holds_bits(const Block<uint8_t>& block, uint32_t count) {
    // Rounds up to whole bytes: 9 records need 2 bytes. Callers test this before reading bits, so
    // an absent or short block draws nothing.
    return block && block.records >= (std::size_t{count} + 7) / 8;
}

// 4 < x <= W - 4 and 4 < y <= H - 4.
bool clear_of_border(PixelPoint p, int width, int height) {
    // For a width of 640 this accepts x from 5 to 636.
    return p.x > 4 && p.x <= width - 4 && p.y > 4 && p.y <= height - 4;
}

// Only x and y of the normal are used, so the line shortens as the normal turns along z: a normal
// of (0.6, 0, 0.8) at (100, 100) runs to (118, 100). If either end is too near the border the
// whole line is dropped, not clipped.
void draw_normal(const FrameState& state, float base_x, float base_y, const Float3& normal) {
    PixelPoint base = rounded(base_x, base_y);
    PixelPoint tip = rounded(base_x + normal_length * normal.x, base_y + normal_length * normal.y);
    int w = state.view.width, h = state.view.height;
    if (!clear_of_border(base, w, h) || !clear_of_border(tip, w, h)) return;
    draw_line(base.x, base.y, tip.x, tip.y, normal_colour, view_canvas(state), 0, 0, w, h);
}

void draw_face_normals(const FrameState& state) {
    const Mesh& mesh = state.mesh;
    for (uint32_t i = 0; i < mesh.face_count; ++i) {
        const Face& face = mesh.faces[i];
        const Float3& a = mesh.view_positions[face.a];
        const Float3& b = mesh.view_positions[face.b];
        const Float3& c = mesh.view_positions[face.c];
        draw_normal(state, (a.x + b.x + c.x) / 3.0f, (a.y + b.y + c.y) / 3.0f, mesh.view_face_normals[i]);
    }
}

void draw_vertex_normals(const FrameState& state) {
    const Mesh& mesh = state.mesh;
    for (uint32_t v = 0; v < mesh.vertex_count; ++v) {
        const Float3& p = mesh.view_positions[v];
        draw_normal(state, p.x, p.y, mesh.view_vertex_normals[v]);
    }
}

// View positions are taken as pixel coordinates from the top left corner, so they must already be
// centred. A line with one end outside the view is left out whole.
void draw_view_line(const FrameState& state, const Float3& from, const Float3& to, uint32_t colour) {
    PixelPoint p = rounded(from.x, from.y);
    PixelPoint q = rounded(to.x, to.y);
    draw_line(p.x, p.y, q.x, q.y, colour, view_canvas(state), 0, 0, state.view.width, state.view.height);
}

// The 24 lines of each patch's 4 x 4 grid, then a marker with the point's number at each of
// its 16 points; points shared by patches are drawn once per use.
void draw_control_net(FrameState& state) {
    const ControlNet& net = state.control_net;
    ViewBuffers& view = state.view;
    // Drops the ids left by earlier drawing, so that the buffer then holds the net's point numbers
    // alone.
    std::fill_n(view.face_ids.data(), static_cast<std::size_t>(view.width) * view.height, 0);
    // The sign is tested before the cast; a negative selection means no point. The drag is added
    // to screen_points itself, ahead of the drawing, so lines and markers both follow it. Drawing
    // again from the same points would add the drag a second time.
    if (net.selected >= 0 && static_cast<uint32_t>(net.selected) < net.point_count) {
        net.screen_points[net.selected].x += net.drag_dx;
        net.screen_points[net.selected].y += net.drag_dy;
    }
    const Float3* p = net.screen_points;
    for (uint32_t k = 0; k < net.patch_count; ++k) {
        const uint16_t* grid = net.patches[k];
        for (int r = 0; r < 4; ++r)
            for (int j = 0; j < 3; ++j) draw_view_line(state, p[grid[4 * r + j]], p[grid[4 * r + j + 1]], line_colour);
        // Entry i + 4 is the same column one row down, so i ends at 11, the last entry of the
        // third row.
        for (int i = 0; i < 12; ++i) draw_view_line(state, p[grid[i]], p[grid[i + 4]], line_colour);
    }
    Canvas canvas = view_canvas(state);
    // A second pass over the patches, so that no line of a later patch crosses a marker already
    // drawn.
    for (uint32_t k = 0; k < net.patch_count; ++k)
        for (int i = 0; i < 16; ++i) {
            uint16_t number = net.patches[k][i];
            draw_marker(p[number].x, p[number].y, handle_colour, number, canvas, view.face_ids.data());
        }
}

void draw_collided_edges(const FrameState& state) {
    const Mesh& mesh = state.mesh;
    if (!holds_bits(mesh.collided_edge_bits, mesh.edge_count)) return;
    for (uint32_t e = 0; e < mesh.edge_count; ++e) {
        if (!bit_is_set(mesh.collided_edge_bits.data(), e)) continue;
        const Edge& edge = mesh.edges[e];
        draw_view_line(state, mesh.view_positions[edge.first], mesh.view_positions[edge.second], line_colour);
    }
}

// Re-seeds the program's generator from the chunk number, so a chunk keeps its colour.
uint32_t chunk_colour(RandomState& random, uint16_t chunk) {
    // The seed keeps 16 bits, so chunk 16384 gets the seed of chunk 0. The caller's generator
    // stays re-seeded afterwards.
    random.s = static_cast<uint16_t>(4u * chunk);
    // The two draws are separate statements because their order decides the colour.
    int32_t high = random_in_range(random, 0, 65535);
    int32_t low = random_in_range(random, 0, 255);
    // The first draw fills the upper two bytes and the second the lowest: 0x1234 and 0x56 give
    // 0x123456.
    return static_cast<uint32_t>(high * 256 + low) & 0xFFFFFFu;
}

void draw_chunk_colours(FrameState& state) {
    const Mesh& mesh = state.mesh;
    // Each face reads its own entry below, so a list shorter than the face count is not used at
    // all. Returning here also leaves the ids as they were.
    if (!mesh.face_chunk || mesh.face_chunk.records < mesh.face_count) return;
    ViewBuffers& view = state.view;
    clear_face_ids(view.face_ids.data(), view.width, view.height);
    Canvas canvas = view_canvas(state);
    for (uint32_t i = 0; i < mesh.face_count; ++i) {
        uint16_t chunk = mesh.face_chunk[i];
        uint32_t colour = chunk_colour(state.random, chunk);
        const Face& face = mesh.faces[i];
        const Float3& a = mesh.view_positions[face.a];
        const Float3& b = mesh.view_positions[face.b];
        const Float3& c = mesh.view_positions[face.c];
        draw_marker((a.x + b.x + c.x) * one_third, (a.y + b.y + c.y) * one_third, colour, chunk, canvas,
                    view.face_ids.data());
        draw_view_line(state, a, b, colour);
    }
}

// Writes without a bounds check; the caller must keep the centre at least one pixel inside the
// frame.
void fill_inner_vertex_mark(const ViewBuffers& view, PixelPoint p) {
    for (int32_t y = p.y - 1; y <= p.y + 1; ++y)
        std::fill_n(view.frame.data() + static_cast<std::size_t>(y) * view.width + (p.x - 1), 3, inner_vertex_colour);
}

void draw_inner_vertex_marks(const FrameState& state) {
    const Mesh& mesh = state.mesh;
    if (!holds_bits(mesh.inner_vertex_marks, mesh.vertex_count)) return;
    const float right = static_cast<float>(state.view.width - 4), bottom = static_cast<float>(state.view.height - 4);
    for (uint32_t v = 0; v < mesh.vertex_count; ++v) {
        // A set bit skips the vertex; the squares go to vertices whose bit is clear.
        if (bit_is_set(mesh.inner_vertex_marks.data(), v)) continue;
        const Float3& p = mesh.view_positions[v];
        // Tested before rounding: with a width of 640, x = 635.7 passes and rounds to 636, so the
        // square covers columns 635 to 637. NaN fails the comparisons and never reaches the
        // unchecked fill.
        if (p.x >= 4.0f && p.x < right && p.y >= 4.0f && p.y < bottom)
            fill_inner_vertex_mark(state.view, rounded(p.x, p.y));
    }
}

// 6 x 6 yellow square around a corner, and the corner's bit of every pixel in it.
void draw_area_handle(ViewBuffers& view, int32_t x, int32_t y, uint32_t corner_bit) {
    // The square reaches 3 pixels back and 2 forward, so these limits keep it inside the frame and
    // its bits inside the map. A corner beyond them gets neither colour nor bits.
    if (!(x > 5 && x < view.width - 4 && y > 5 && y < view.height - 4)) return;
    for (int32_t row = y - 3; row <= y + 2; ++row) {
        for (int32_t column = x - 3; column <= x + 2; ++column) {
            std::size_t pixel = static_cast<std::size_t>(row) * view.width + column;
            view.frame[pixel] = handle_colour;
            set_bit(view.area_handles.data(), 2 * pixel + corner_bit);
        }
    }
}

void draw_work_area(FrameState& state) {
    ViewBuffers& view = state.view;
    // Two bits per pixel, four pixels to a byte: 640 x 480 needs 76,800 bytes.
    std::size_t map_bytes = static_cast<std::size_t>(view.width) * view.height / 4;
    assert(view.area_handles.records >= map_bytes);
    // Without this, handles from the area's former position would stay set.
    std::fill_n(view.area_handles.data(), map_bytes, uint8_t{0});
    const WorkArea& area = state.work_area;
    int16_t x0 = round_saturate16(area.x0), y0 = round_saturate16(area.y0);
    int16_t x1 = round_saturate16(area.x1), y1 = round_saturate16(area.y1);
    // Drawn ahead of the handles so that the squares lie over the outline. Where the two squares
    // overlap, pixels carry both corner bits.
    draw_rectangle_outline(x0, y0, x1, y1, line_colour, view_canvas(state));
    draw_area_handle(view, x0, y0, first_corner_bit);
    draw_area_handle(view, x1, y1, second_corner_bit);
}

}  // namespace

// Repeats the conditions of draw_overlays; an overlay added there must be added here as well.
bool has_overlays(const FrameState& state) {
    const FrameSettings& settings = state.settings;
    return settings.normals == NormalsOverlay::faces || settings.normals == NormalsOverlay::vertices ||
           (state.control_net.shown && state.control_net.points != nullptr) || settings.collided_edges ||
           (settings.chunk_colours && state.mesh.chunk_count != 0) || settings.inner_vertices || settings.work_area;
}

// Later overlays cover earlier ones. With both the control net and chunk colours on, the chunk
// pass clears the net's ids, so the chunk numbers are what remains in face_ids.
void draw_overlays(FrameState& state) {
    const FrameSettings& settings = state.settings;
    if (settings.normals == NormalsOverlay::faces) draw_face_normals(state);
    if (settings.normals == NormalsOverlay::vertices) draw_vertex_normals(state);
    if (state.control_net.shown && state.control_net.points != nullptr) draw_control_net(state);
    if (settings.collided_edges) draw_collided_edges(state);
    if (settings.chunk_colours && state.mesh.chunk_count != 0) draw_chunk_colours(state);
    if (settings.inner_vertices) draw_inner_vertex_marks(state);
    if (settings.work_area) draw_work_area(state);
}

}  // namespace veltrana
