#include "pipeline/frame_driver.h"

#include "app/program_state.h"
#include "pipeline/band_dispatch.h"
#include "pipeline/fan_out.h"
#include "pipeline/image_ops.h"
#include "pipeline/mode_table.h"
#include "pipeline/overlays.h"
#include "pipeline/planar_shadow.h"

namespace veltrana {

namespace {

struct SubPartPlacement {
    Matrix3 rotation;
    float scale;
};

Float3 sub_part_offset(const MergePlacement& m) {
    return {2.0f * (m.offset_x - 200), 2.0f * (m.offset_y - 200), 2.0f * (m.depth - 200)};
}

SubPartPlacement sub_part_placement(const ProgramState& state) {
    const MergePlacement& m = state.merge;
    uint32_t word = static_cast<uint16_t>(m.angle_first) | (static_cast<uint32_t>(static_cast<uint16_t>(m.angle_second)) << 16);
    word -= 190;
    SubPartPlacement placement;
    placement.rotation = rotation_from_steps(1, word & 0xFFFF, word >> 16);
    placement.scale = static_cast<float>(m.scale) / 200.0f * state.zoom_scale;
    return placement;
}

void position_worker(ProgramState& state, const SubPartPlacement& sub_part) {
    Mesh& mesh = state.mesh;
    state.rotation.scaled_rotation = state.rotation.rotation;
    scale_matrix3(state.rotation.scaled_rotation, state.zoom_scale);
    uint32_t own = mesh.vertex_count - mesh.merged_vertex_count;
    transform_points3(state.rotation.scaled_rotation, own, mesh.positions.data(), mesh.view_positions.data());
    if (mesh.merged_vertex_count != 0) {
        Matrix3 placed = sub_part.rotation;
        scale_matrix3(placed, sub_part.scale);
        transform_points3(placed, mesh.merged_vertex_count, mesh.positions.data() + own,
                          mesh.view_positions.data() + own);
    }
}

void normal_worker(ProgramState& state, const SubPartPlacement& sub_part) {
    Mesh& mesh = state.mesh;
    const Matrix3& rotation = state.rotation.rotation;
    uint32_t own_vertices = mesh.vertex_count - mesh.merged_vertex_count;
    uint32_t own_faces = mesh.face_count - mesh.merged_face_count;
    transform_points3(rotation, own_vertices, mesh.vertex_normals.data(), mesh.view_vertex_normals.data());
    transform_points3(rotation, own_faces, mesh.face_normals.data(), mesh.view_face_normals.data());
    if (mesh.merged_vertex_count != 0) {
        transform_points3(sub_part.rotation, mesh.merged_face_count, mesh.face_normals.data() + own_faces,
                          mesh.view_face_normals.data() + own_faces);
        transform_points3(sub_part.rotation, mesh.merged_vertex_count, mesh.vertex_normals.data() + own_vertices,
                          mesh.view_vertex_normals.data() + own_vertices);
    }
}

void apply_edit_drag(ProgramState& state) {
    const EditSelection& edit = state.edit;
    Mesh& mesh = state.mesh;
    float dx = static_cast<float>(edit.pointer_x - edit.grab_x), dy = static_cast<float>(edit.pointer_y - edit.grab_y);
    auto move = [&](uint32_t v) {
        if (v >= mesh.vertex_count) return;
        mesh.view_positions[v].x += dx;
        mesh.view_positions[v].y += dy;
    };
    if (edit.selected_vertex != -1) move(static_cast<uint32_t>(edit.selected_vertex - 1));
    if (edit.selected_face != -1 && static_cast<uint32_t>(edit.selected_face) < mesh.face_count) {
        const Face& face = mesh.faces[edit.selected_face];
        move(face.a);
        move(face.b);
        move(face.c);
    }
    if (edit.selected_edge != -1 && static_cast<uint32_t>(edit.selected_edge - 1) < mesh.edge_count) {
        const Edge& edge = mesh.edges[edit.selected_edge - 1];
        move(edge.first);
        move(edge.second);
    }
}

bool ray_shadows_on(const ControlPanel& panel) { return choice(panel, ButtonId::ray_shadows) == 1; }

}  // namespace

DepthFormat frame_depth_format(uint32_t mode, bool shadows_on) {
    if (shadows_on || mode == 9 || mode == 10 || mode >= 13) return DepthFormat::float_depth;
    return DepthFormat::fixed;
}

void clear_view_buffers(ProgramState& state, uint32_t mode, bool shadows_on) {
    ViewBuffers& view = state.view;
    std::size_t pixels = static_cast<std::size_t>(view.width) * view.height;
    if (choice(state.panel, ButtonId::motion_blur) == 0) {
        motion_blur(view.frame.data(), view.width, view.height, 1);
    } else {
        uint32_t background = (!shadows_on && mode >= 21) ? 0xFFFFFFFFu : 0u;
        fill_words(view.frame.data(), pixels, background);
    }
    uint32_t far = frame_depth_format(mode, shadows_on) == DepthFormat::float_depth ? depth_far_float_bits
                                                                                    : depth_far_fixed;
    fill_words(view.depth.data(), mode == 19 ? 4 * pixels : pixels, far);
}

void transform_vertices(ProgramState& state) {
    const uint32_t* steps = state.rotation.steps;
    state.rotation.rotation = rotation_from_steps(steps[0], steps[1], steps[2]);
    SubPartPlacement sub_part = sub_part_placement(state);
    fan_out(2, [&](int worker) {
        pin_current_thread(worker);
        if (worker == 0) position_worker(state, sub_part);
        else normal_worker(state, sub_part);
    });
}

void centre_view_positions(ProgramState& state) {
    Mesh& mesh = state.mesh;
    const int32_t* c = state.layout.view_centre;
    Float3 centre{static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2])};
    uint32_t own = mesh.vertex_count - mesh.merged_vertex_count;
    for (uint32_t i = 0; i < own; ++i) {
        Float3& p = mesh.view_positions[i];
        p = {p.x + centre.x, p.y + centre.y, p.z + centre.z};
    }
    if (mesh.merged_vertex_count == 0) return;
    Float3 offset = sub_part_offset(state.merge);
    Float3 shifted{centre.x + offset.x, centre.y + offset.y, centre.z + offset.z};
    for (uint32_t i = own; i < mesh.vertex_count; ++i) {
        Float3& p = mesh.view_positions[i];
        p = {p.x + shifted.x, p.y + shifted.y, p.z + shifted.z};
    }
}

void run_band_workers(ProgramState& state, uint32_t mode, bool shadows_on) {
    BandInputs inputs = band_inputs(state);
    auto band_worker = [&inputs, &state, mode](int band) {
        ViewTarget target = view_target(state.view);
        dispatch_band(inputs, mode, static_cast<uint32_t>(band), target);
    };
    if (shadows_on) {
        fan_out(mode >= 15 ? 4 : 2, band_worker);
    } else if (mode >= 15) {
        fan_out(4, band_worker);
    } else if (mode >= 9) {
        band_worker(1);
    } else {
        fan_out(2, band_worker);
    }
}

namespace {

// The shadow mode's background and shadow, projected while the object is still centred on the
// origin and drawn before it.
void draw_planar_shadow(ProgramState& state) {
    BandInputs inputs = band_inputs(state);
    if (project_shadow_points(state.mesh, state.lights.positions[0], state.shadow_plane, state.view.shadow_points))
        inputs.shadow_points = state.view.shadow_points.data();
    ViewTarget target = view_target(state.view);
    Band view{0, static_cast<uint16_t>(state.view.height), 0, static_cast<uint16_t>(state.view.width)};
    draw_planar_shadow_tile(inputs, {view, view}, target);
}

}  // namespace

void render_frame(ProgramState& state) {
    uint32_t mode = render_mode(state.panel);
    bool shadows_on = ray_shadows_on(state.panel);
    clear_view_buffers(state, mode, shadows_on);
    transform_vertices(state);
    if (!shadows_on && render_mode_entry(mode).pre_pass == PrePass::planar_shadow) draw_planar_shadow(state);
    apply_edit_drag(state);
    centre_view_positions(state);
    run_band_workers(state, mode, shadows_on);
    draw_overlays(state);
}

}  // namespace veltrana
