#include "pipeline/band_dispatch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <span>
#include <vector>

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

namespace {

constexpr uint32_t no_owner = 0xFFFFFFFFu;

template <typename Row>
void for_each_tile_row(const Band& tile, int width, Row&& row) {
    for (int y = tile.row_start; y < tile.row_end; ++y)
        row(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + tile.col_start,
            static_cast<std::size_t>(tile.col_end - tile.col_start));
}

// Marks in `owns` (one flag per face of the tile's list) the faces that own a pixel of the
// tile: the depth walk marks each pixel with its face's place in the list.
void mark_tile_owners(const Band& tile, const ViewTarget& target, std::span<uint8_t> owns) {
    const uint32_t* owners = pixel_owners(target);
    for_each_tile_row(tile, target.width, [&](std::size_t first, std::size_t count) {
        for (std::size_t i = first; i < first + count; ++i)
            if (owners[i] < owns.size()) owns[owners[i]] = 1;  // no_owner lies past every place
    });
}

// The flags of a tile's faces: on the stack for the tiles of most frames, which then allocate
// nothing; empty when a longer list finds no memory for them.
constexpr std::size_t owner_flags_on_stack = 8192;

std::span<uint8_t> owner_flags(std::size_t faces, std::array<uint8_t, owner_flags_on_stack>& near,
                               std::vector<uint8_t>& far) {
    if (faces <= near.size()) return {near.data(), faces};
    try {
        far.resize(faces);
    } catch (const std::bad_alloc&) {
    }
    return far;
}

// Every face's depths first, then only the faces left owning a pixel, each on its own pixels.
void draw_owned_faces(const RenderModeEntry& mode, const BandInputs& inputs, const TileArea& area,
                      std::span<const uint32_t> faces, ViewTarget& target) {
    for_each_tile_row(area.tile, target.width, [&](std::size_t first, std::size_t count) {
        std::fill_n(pixel_owners(target) + first, count, no_owner);
    });
    for (std::size_t k = 0; k < faces.size(); ++k) {
        if (face_is_culled(inputs, faces[k])) continue;
        target.owner = static_cast<uint32_t>(k);
        mode.depth_draw(inputs, area, faces[k], target);
    }
    // A worker has no one to report a failure to: without the memory for the flags, every face
    // drawn into the depths is drawn, and each still writes only the pixels it owns.
    std::array<uint8_t, owner_flags_on_stack> near_flags;
    std::vector<uint8_t> far_flags;
    std::span<uint8_t> owns = owner_flags(faces.size(), near_flags, far_flags);
    std::fill(owns.begin(), owns.end(), uint8_t{0});
    mark_tile_owners(area.tile, target, owns);
    for (std::size_t k = 0; k < faces.size(); ++k) {
        bool owner = owns.empty() ? !face_is_culled(inputs, faces[k]) : owns[k] != 0;
        if (!owner) continue;
        target.owner = static_cast<uint32_t>(k);
        mode.draw(inputs, area, faces[k], target);
    }
}

}  // namespace

void draw_tile(const RenderModeEntry& mode, const BandInputs& inputs, const TileArea& area,
               std::span<const uint32_t> elements, ViewTarget& target) {
    if (mode.walk == WalkKind::faces && mode.depth_draw != nullptr) {
        draw_owned_faces(mode, inputs, area, elements, target);
        return;
    }
    if (mode.walk != WalkKind::faces) {
        for (uint32_t element : elements) mode.draw(inputs, area, element, target);
        return;
    }
    // Without the memory for the blocks every face is walked, which gives the same picture.
    DepthBlocks blocks;
    ViewTarget faces_target = target;
    if (mode.keeps_depth_blocks) {
        try {
            start_depth_blocks(blocks, area.tile, target.width);
            faces_target.depth_blocks = &blocks;
        } catch (const std::bad_alloc&) {
            faces_target.depth_blocks = nullptr;
        }
    }
    for (uint32_t face : elements)
        if (!face_is_culled(inputs, face)) mode.draw(inputs, area, face, faces_target);
}

}  // namespace veltrana
