/*
 * Draws the statistics, the placement pad and the progress text into pixel buffers held in the
 * program state, and copies these and the rendered view to the places side_layout gives.
 * Statistics are first reduced to a record of figures, so an unchanged record skips the redraw
 * and, while the platform still keeps that client area, the copy too. The pad is drawn and
 * presented by separate calls, in that order. A full refresh of the side column clears it before
 * drawing, since a later clear would wipe the new images.
 */
#include "app/read_outs.h"

#include <algorithm>
#include <string>

#include "app/glyph_text.h"
#include "app/panel_input.h"
#include "app/procedural_commands.h"
#include "app/program_state.h"
#include "app/side_layout.h"

namespace veltrana {

namespace {

void draw_number(ProgramState& state, int x, int y, uint32_t value) {
    draw_text(x, y, state.panels.statistics.data(), statistics_width, std::to_string(value).c_str());
}

// The figure goes 17 rows under its label: a label at row 2 has its figure at 19, and the next
// label can start at 36.
void draw_line_of_statistics(ProgramState& state, int x, int y, const char* label, uint32_t value) {
    draw_text(x, y, state.panels.statistics.data(), statistics_width, label);
    draw_number(state, x, y + 17, value);
}

struct PadHandle {
    int id;
    int x, y;
    uint32_t colour;
};

// Fills 5 by 5 pixels whose right edge lies just left of the handle's point. The clamp holds them
// to columns 0 to 394 and rows 3 to 397 whatever the position.
void draw_pad_handle(ZeroedPixels& pad, const PadHandle& handle) {
    int cx = std::clamp(handle.x, 5, 395), cy = std::clamp(handle.y, 5, 395);
    // The id fills the byte above the 24-bit colour: handle 2 with 0xFF00FF is stored as
    // 0x02FF00FF.
    uint32_t value = (static_cast<uint32_t>(handle.id) << 24) | handle.colour;
    for (int row = cy - 2; row <= cy + 2; ++row)
        for (int column = cx - 5; column <= cx - 1; ++column) pad[row * pad_size + column] = value;
}

// Gathers all that the image depends on, including which optional lines show, so comparing two
// records tells whether to redraw. The values are matched to fields by position, so their order
// must follow the struct's. The chunks line stays while the count is not zero, even with the
// search switched off.
StatisticsFigures statistics_figures(const ProgramState& state) {
    const Mesh& mesh = state.mesh;
    ShownCounts counts = shown_counts(state);
    return {mesh.edge_count,
            counts.faces,
            counts.vertices,
            mesh.collided_edge_count,
            mesh.chunk_count,
            mesh.inner_vertex_count,
            choice(state.panel, ButtonId::mark_collided_edges) == 1,
            choice(state.panel, ButtonId::search_chunks) == 1 || mesh.chunk_count != 0,
            choice(state.panel, ButtonId::mark_inner_vertices) == 1};
}

void draw_statistics_image(ProgramState& state, const StatisticsFigures& figures) {
    ZeroedPixels& image = state.panels.statistics;
    // Without the clear, a line that is no longer shown would stay in the image.
    std::fill(image.begin(), image.end(), 0u);
    draw_line_of_statistics(state, 5, 2, "Unique edges:", figures.edges);
    draw_line_of_statistics(state, 5, 36, "Faces:", figures.faces);
    draw_line_of_statistics(state, 5, 70, "Vertices:", figures.vertices);
    if (figures.collided_line) draw_line_of_statistics(state, 5, 104, "Collided edges:", figures.collided_edges);
    if (figures.chunks_line) {
        draw_text(200, 0, image.data(), statistics_width, "Separate chunks number:");
        draw_number(state, 200, 18, figures.chunks);
    }
    if (figures.inner_line) {
        draw_text(200, 34, image.data(), statistics_width, "Inner vertices number:");
        draw_number(state, 200, 51, figures.inner_vertices);
    }
    state.panels.statistics_drawn = figures;
}

}  // namespace

void draw_statistics(ProgramState& state) {
    StatisticsFigures figures = statistics_figures(state);
    // Compared before the redraw, which overwrites statistics_drawn and would make the two equal.
    bool unchanged = state.panels.statistics_drawn == figures;
    if (!unchanged) draw_statistics_image(state, figures);
    ClientRect place = side_layout(state).statistics;
    // With no place for the panel the buffer has still been brought up to date; only the copy is
    // left out.
    if (place.empty()) return;
    Platform& platform = state.platform;
    if (unchanged && client_area_kept(platform, statistics_kept_area, place.x, place.y, statistics_width, statistics_height))
        return;
    present_image(platform, state.panels.statistics.data(), statistics_width, statistics_height, statistics_width, place.x,
                  place.y);
    keep_client_area(platform, statistics_kept_area, place.x, place.y, statistics_width, statistics_height);
}

void draw_placement_pad(ProgramState& state) {
    ZeroedPixels& pad = state.panels.placement_pad;
    std::fill(pad.begin(), pad.end(), 0xFF1F1F1Fu);
    const MergePlacement& m = state.merge;
    // Handles 1 and 4 carry a value on both axes. Handles 2 and 3 have a fixed x, so only their y
    // means something. Where handles meet, the later one covers the earlier.
    draw_pad_handle(pad, {1, m.offset_x, m.offset_y, 0x00FFFF});
    draw_pad_handle(pad, {2, 5, m.depth, 0xFF00FF});
    draw_pad_handle(pad, {3, 390, m.scale, 0xFFFF00});
    draw_pad_handle(pad, {4, m.angle_first, m.angle_second, 0xFF0F0F});
}

void present_placement_pad(ProgramState& state) {
    ClientRect place = side_layout(state).pad;
    if (!place.empty())
        present_image(state.platform, state.panels.placement_pad.data(), pad_size, pad_size, pad_size, place.x, place.y);
}

void present_side_column(ProgramState& state) {
    const ScreenLayout& layout = state.layout;
    clear_client_area(state.platform, layout.view_width, top_band_height, layout.client_width() - layout.view_width,
                      layout.client_height() - top_band_height);
    draw_control_panel(state);
    draw_statistics(state);
    draw_placement_pad(state);
    present_placement_pad(state);
}

// Strips of rows copied on the pool: the copy of the whole view is too big for one thread
// to keep up with the frame.
void present_view(ProgramState& state) {
    constexpr int rows_per_strip = 64;
    const ViewBuffers& view = state.view;
    // Rounded up so the last, shorter strip is counted: 650 rows give 713 / 64 = 11 strips, the
    // last with 10 rows.
    auto strips = static_cast<uint32_t>((view.height + rows_per_strip - 1) / rows_per_strip);
    run_jobs(state.pool, strips, [&](uint32_t k) {
        int first = static_cast<int>(k) * rows_per_strip, rows = std::min(rows_per_strip, view.height - first);
        const uint32_t* pixels = view.frame.data() + static_cast<std::size_t>(first) * view.width;
        present_image(state.platform, pixels, view.width, rows, view.width, 0, top_band_height + first);
    });
}

void present_progress_strip(ProgramState& state, const char* text) {
    ZeroedPixels& strip = state.panels.progress_strip;
    std::fill(strip.begin(), strip.end(), 0u);
    // The glyph renderer does not clip: keep the text inside the strip.
    std::string fitted(text, std::min<std::size_t>(std::char_traits<char>::length(text), (progress_width - 5) / 8));
    // The text starts at column 5 and is counted at 8 columns a character, so a strip 805 wide
    // would take 100.
    draw_text(5, 5, strip.data(), progress_width, fitted.c_str());
    // Within the top band: the strip's last rows would cover the view's first.
    ClientRect place = side_layout(state).progress_strip;
    // The place may be lower than the buffer, so the row length passed is still the buffer's
    // progress_width.
    present_image(state.platform, strip.data(), place.width, place.height, progress_width, place.x, place.y);
}

void show_progress(ProgramState& state, const char* text) {
    present_progress_strip(state, text);
    flush_presentation(state.platform);
    keep_window_answering(state.platform);
}

}  // namespace veltrana
