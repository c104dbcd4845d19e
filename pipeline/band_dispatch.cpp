#include "pipeline/band_dispatch.h"

#include <cmath>

#include "app/program_state.h"
#include "pipeline/mode_table.h"

namespace veltrana {

namespace {

bool face_is_culled(const BandInputs& inputs, uint32_t face_index) {
    return inputs.culling && !std::signbit(inputs.mesh.view_face_normals[face_index].z);
}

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
            break;
    }
    return {0, h, 0, w};
}

BandInputs band_inputs(const ProgramState& state) {
    return {state.mesh, state.maps, state.lights, state.shadow_plane, choice(state.panel, ButtonId::culling) == 0,
            state.view.width, state.view.height};
}

ViewTarget view_target(ViewBuffers& view) {
    return {view.frame.data(), view.depth.data(), view.aux.data(), view.shadow_mask.data(), view.layer_count.data(),
            view.width, view.height};
}

void dispatch_band(const BandInputs& inputs, uint32_t mode, uint32_t band_index, ViewTarget& target) {
    const RenderModeEntry& entry = render_mode_entry(mode);
    if (entry.draw == nullptr) return;
    Band band = make_band(mode, band_index, inputs.view_width, inputs.view_height);
    TileArea area{band, band};
    const Mesh& mesh = inputs.mesh;
    switch (entry.walk) {
        case WalkKind::faces:
            for (uint32_t i = 0; i < mesh.face_count; ++i)
                if (!face_is_culled(inputs, i)) entry.draw(inputs, area, i, target);
            break;
        case WalkKind::edges:
            for (uint32_t i = 0; i < mesh.edge_count; ++i) entry.draw(inputs, area, i, target);
            break;
        case WalkKind::vertices:
            for (uint32_t i = 0; i < mesh.vertex_count; ++i) entry.draw(inputs, area, i, target);
            break;
        case WalkKind::peeling:
            break;
    }
}

}  // namespace veltrana
