#include "pipeline/band_dispatch.h"

#include <cmath>

#include "app/program_state.h"
#include "pipeline/mode_table.h"
#include "pipeline/primitives.h"
#include "pipeline/vertex_inputs.h"

namespace veltrana {

namespace {

bool face_is_culled(const ProgramState& state, uint32_t face_index) {
    if (choice(state.panel, ButtonId::culling) != 0) return false;  // "off ": both sides drawn
    return !std::signbit(state.mesh.view_face_normals[face_index].z);
}

bool inside_view(ScreenPoint p, int width, int height) { return p.x >= 0 && p.x < width && p.y >= 0 && p.y < height; }

}  // namespace

Band make_band(uint32_t mode, uint32_t band_index, int view_width, int view_height) {
    const auto w = static_cast<uint16_t>(view_width), h = static_cast<uint16_t>(view_height);
    switch (render_mode_entry(mode).band_kind) {
        case BandKind::half: {
            auto half = static_cast<uint16_t>(h / 2);
            auto start = static_cast<uint16_t>(band_index * half);
            return {start, static_cast<uint16_t>(start + half), 0, w};
        }
        case BandKind::quadrant: {
            bool lower = band_index >= 2, right = (band_index & 1) != 0;
            return {static_cast<uint16_t>(lower ? h / 2 : 0), static_cast<uint16_t>(lower ? h : h / 2),
                    static_cast<uint16_t>(right ? w / 2 : 0), static_cast<uint16_t>(right ? w : w / 2)};
        }
        case BandKind::whole_view:
        case BandKind::unbanded:
            break;
    }
    return {0, h, 0, w};
}

void dispatch_band(const ProgramState& state, uint32_t band_index) {
    uint32_t mode = render_mode(state.panel);
    const RenderModeEntry& entry = render_mode_entry(mode);
    if (entry.draw == nullptr) return;
    Band band = make_band(mode, band_index, state.view.width, state.view.height);
    const Mesh& mesh = state.mesh;
    switch (entry.walk) {
        case WalkKind::faces:
            for (uint32_t i = 0; i < mesh.face_count; ++i)
                if (!face_is_culled(state, i)) entry.draw(state, band, i);
            break;
        case WalkKind::edges:
            for (uint32_t i = 0; i < mesh.edge_count; ++i) entry.draw(state, band, i);
            break;
        case WalkKind::vertices:
            for (uint32_t i = 0; i < mesh.vertex_count; ++i) entry.draw(state, band, i);
            break;
        case WalkKind::peeling:
            break;
    }
}

void draw_plain_edge(const ProgramState& state, const Band&, uint32_t edge_index) {
    const Edge& edge = state.mesh.edges[edge_index];
    ScreenPoint p = screen_point(state.mesh.view_positions[edge.first]);
    ScreenPoint q = screen_point(state.mesh.view_positions[edge.second]);
    int w = state.view.width, h = state.view.height;
    if (!inside_view(p, w, h) || !inside_view(q, w, h)) return;
    Canvas canvas{state.view.frame.data(), w, h};
    draw_line(p.x, p.y, q.x, q.y, 0x00FF00, canvas, 0, 0, w, h);
}

void draw_node(const ProgramState& state, const Band&, uint32_t vertex_index) {
    ScreenPoint p = screen_point(state.mesh.view_positions[vertex_index]);
    if (!inside_view(p, state.view.width, state.view.height)) return;
    state.view.frame[static_cast<std::size_t>(p.y) * state.view.width + p.x] = 0x00FFFFFF;
}

}  // namespace veltrana
