#include "pipeline/band_dispatch.h"

#include <cmath>

#include "pipeline/frame_state.h"

namespace veltrana {

Band make_band(BandKind kind, uint32_t band_index, int view_width, int view_height) {
    const auto w = static_cast<uint16_t>(view_width), h = static_cast<uint16_t>(view_height);
    switch (kind) {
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

BandInputs band_inputs(const FrameState& frame) {
    return {frame.mesh,       frame.maps,        frame.lights,       frame.shadow_plane, frame.settings.culling,
            frame.view.width, frame.view.height, frame.shadow_points, frame.shadow_faces};
}

ViewTarget view_target(ViewBuffers& view) {
    return {view.frame.data(), view.depth.data(), view.aux.data(), view.shadow_mask.data(), view.layer_count.data(),
            view.width, view.height};
}

bool face_is_culled(const BandInputs& inputs, uint32_t face_index) {
    return inputs.culling && !std::signbit(inputs.mesh.view_face_normals[face_index].z);
}

void draw_tile(const RenderModeEntry& mode, const BandInputs& inputs, const TileArea& area,
               std::span<const uint32_t> elements, ViewTarget& target) {
    if (mode.walk == WalkKind::faces) {
        for (uint32_t face : elements)
            if (!face_is_culled(inputs, face)) mode.draw(inputs, area, face, target);
        return;
    }
    for (uint32_t element : elements) mode.draw(inputs, area, element, target);
}

}  // namespace veltrana
