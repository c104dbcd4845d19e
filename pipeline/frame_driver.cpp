/*
 * Renders one frame from the mesh, lights and settings held in FrameState. render_frame picks the
 * mode entry and calls draw_frame, which clears the view, turns and places the points, builds the
 * shadow-ray hierarchy if asked, runs the drawing passes and then the overlays. The point work is
 * cut into pieces for the worker pool, while a tiled pass lays out frame.tiles, bins elements into
 * them and draws each tile as a job. Both tiled passes share that one tile list, so each must lay
 * out and bin again before it draws. Clearing, and copying to the shown picture, are folded into
 * the tile jobs where the tiles cover the whole view. A std::bad_alloc anywhere in this ends in a
 * cleared view and a reported storage failure.
 */
#include "pipeline/frame_driver.h"

#include <algorithm>
#include <new>
#include <vector>

#include "geometry/wide_face_bvh.h"
#include "pipeline/band_dispatch.h"
#include "pipeline/depth_peeling.h"
#include "pipeline/image_ops.h"
#include "pipeline/overlays.h"
#include "pipeline/planar_shadow.h"

namespace veltrana {

namespace {

// Point work is cut by this size: 40000 points make three jobs of 16384, 16384 and 7232 points.
constexpr uint32_t points_per_job = 16384;
// 262144 words a job, so a 1920 by 1080 view of 2073600 pixels clears its frame in eight jobs, the
// last one of 238592 words.
constexpr std::size_t words_per_clear_job = 1 << 18;

// The rotation stays unscaled here because the merged normals are turned by it alone; only
// positions take the scale, through placed_sub_part_matrix.
struct SubPartPlacement {
    Matrix3 rotation;
    float scale;
};

// 200 is the neutral setting on each axis, and every step away from it moves the sub-part two
// units: an offset_x of 250 gives 100, one of 150 gives -100.
Float3 sub_part_offset(const MergePlacement& m) {
    return {2.0f * (m.offset_x - 200), 2.0f * (m.offset_y - 200), 2.0f * (m.depth - 200)};
}

SubPartPlacement sub_part_placement(const FrameState& frame) {
    const MergePlacement& m = frame.merge;
    // The angles are packed into one word, the first in the low half, and 190 is taken from the
    // whole word. First 200 and second 5 give steps 10 and 5; a first angle below 190 borrows from
    // the high half, so 100 and 5 give 65446 and 4.
    uint32_t word = static_cast<uint16_t>(m.angle_first) | (static_cast<uint32_t>(static_cast<uint16_t>(m.angle_second)) << 16);
    word -= 190;
    SubPartPlacement placement;
    placement.rotation = rotation_from_steps(1, word & 0xFFFF, word >> 16);
    // A setting of 200 leaves the sub-part at the object's own zoom and 100 halves it. The zoom is
    // multiplied in so that the sub-part grows with the rest of the object.
    placement.scale = static_cast<float>(m.scale) / 200.0f * frame.zoom_scale;
    return placement;
}

Matrix3 placed_sub_part_matrix(const SubPartPlacement& sub_part) {
    Matrix3 placed = sub_part.rotation;
    scale_matrix3(placed, sub_part.scale);
    return placed;
}

Float3 view_centre_point(const FrameState& frame) {
    const int32_t* c = frame.view_centre;
    return {static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2])};
}

Float3 added(Float3 a, Float3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

// `count` points from `from` turned by `matrix` into `to`, then moved by `offset` where the
// run places its points in the view at once.
struct PointRun {
    Matrix3 matrix;
    const Float3* from;
    Float3* to;
    uint32_t count;
    // Not owned: it points into the caller's array, which has to outlive the jobs that read it.
    // Null means turn only, as for normals, which have a direction but no place.
    const Float3* offset = nullptr;
};

// Cuts the runs into pieces of at most points_per_job points, one job each.
std::vector<PointRun> job_pieces(const std::vector<PointRun>& runs) {
    // Pieces of one run write separate ranges of its output, so they can be turned in any order.
    // An empty run yields no piece.
    std::vector<PointRun> pieces;
    for (const PointRun& run : runs)
        for (uint32_t first = 0; first < run.count; first += points_per_job)
            pieces.push_back({run.matrix, run.from + first, run.to + first, std::min(points_per_job, run.count - first),
                              run.offset});
    return pieces;
}

// The same sums as turning and then adding the offset, in the same order.
void turn_piece(const PointRun& piece) {
    if (piece.offset == nullptr) {
        transform_points3(piece.matrix, piece.count, piece.from, piece.to);
        return;
    }
    // The points are rows multiplied from the left, so the offset goes in the fourth row. The zero
    // start fills the fourth column, which the loop leaves alone.
    Matrix4Rows placed{};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) placed.r[row][column] = piece.matrix.m[3 * row + column];
    placed.r[3][0] = piece.offset->x;
    placed.r[3][1] = piece.offset->y;
    placed.r[3][2] = piece.offset->z;
    transform_points4(placed, piece.count, piece.from, piece.to);
}

// The turned face normals are read only to drop faces facing away and to draw them.
bool face_normals_read(const FrameSettings& settings) {
    return settings.culling || settings.normals == NormalsOverlay::faces;
}

// Positions by the scaled rotation, normals by the rotation alone; the merged sub-part's
// last vertices and faces by its own placement. With `view_offsets` the positions go straight
// to their places in the view.
std::vector<PointRun> transform_runs(FrameState& frame, const SubPartPlacement& sub_part, const Float3* view_offsets) {
    Mesh& mesh = frame.mesh;
    const Matrix3& rotation = frame.rotation.rotation;
    // Merged vertices and faces sit at the end of their arrays, so the object's own ones are the
    // first count minus merged. Both this split and the one in centre_view_positions rely on that
    // order.
    uint32_t own_vertices = mesh.vertex_count - mesh.merged_vertex_count;
    uint32_t own_faces = mesh.face_count - mesh.merged_face_count;
    bool faces = face_normals_read(frame.settings);
    // view_offsets holds two entries, the object's offset first and the merged sub-part's second.
    const Float3* own_offset = view_offsets, *merged_offset = view_offsets == nullptr ? nullptr : view_offsets + 1;
    std::vector<PointRun> runs = {
        {frame.rotation.scaled_rotation, mesh.positions.data(), mesh.view_positions.data(), own_vertices, own_offset},
        {rotation, mesh.vertex_normals.data(), mesh.view_vertex_normals.data(), own_vertices},
    };
    // When nothing reads them the turned face normals are left as they were, so a new reader of
    // view_face_normals must also be added to face_normals_read.
    if (faces) runs.push_back({rotation, mesh.face_normals.data(), mesh.view_face_normals.data(), own_faces});
    if (mesh.merged_vertex_count != 0) {
        runs.push_back({placed_sub_part_matrix(sub_part), mesh.positions.data() + own_vertices, mesh.view_positions.data() + own_vertices,
                        mesh.merged_vertex_count, merged_offset});
        if (faces)
            runs.push_back({sub_part.rotation, mesh.face_normals.data() + own_faces,
                            mesh.view_face_normals.data() + own_faces, mesh.merged_face_count});
        runs.push_back({sub_part.rotation, mesh.vertex_normals.data() + own_vertices,
                        mesh.view_vertex_normals.data() + own_vertices, mesh.merged_vertex_count});
    }
    return runs;
}

void fill_on_pool(WorkerPool& pool, uint32_t* words, std::size_t count, uint32_t value) {
    // Rounded up, so a last partial piece gets its own job, and a count of zero makes no jobs at
    // all.
    auto jobs = static_cast<uint32_t>((count + words_per_clear_job - 1) / words_per_clear_job);
    run_jobs(pool, jobs, [&](uint32_t k) {
        std::size_t first = k * words_per_clear_job;
        fill_words(words + first, std::min(words_per_clear_job, count - first), value);
    });
}

void clear_bytes_on_pool(WorkerPool& pool, uint8_t* bytes, std::size_t count) {
    // Four bytes to a word, so a byte job covers as much memory as a word job: 1048576 bytes.
    constexpr std::size_t bytes_per_job = 4 * words_per_clear_job;
    auto jobs = static_cast<uint32_t>((count + bytes_per_job - 1) / bytes_per_job);
    run_jobs(pool, jobs, [&](uint32_t k) {
        std::size_t first = k * bytes_per_job;
        std::fill_n(bytes + first, std::min(bytes_per_job, count - first), uint8_t{0});
    });
}

// Adds `offset` to points first .. end - 1 in pieces on the pool.
void shift_points(WorkerPool& pool, Float3* points, uint32_t first, uint32_t end, Float3 offset) {
    uint32_t count = end - first;
    run_jobs(pool, (count + points_per_job - 1) / points_per_job, [&](uint32_t k) {
        uint32_t from = first + k * points_per_job, to = std::min(end, from + points_per_job);
        for (uint32_t i = from; i < to; ++i) {
            Float3& p = points[i];
            p = {p.x + offset.x, p.y + offset.y, p.z + offset.z};
        }
    });
}

// Whether the frame's buffers are cleared tile by tile in its first pass over the tiles, while
// the tile is in the cache anyway, rather than in a pass of their own before it.
enum class ClearOf : uint8_t { done_before, first_pass };

// Compares summed areas only, so it proves full cover just for tiles that lie inside the view and
// do not overlap. For a 640 by 480 view the tiles must add up to 307200 pixels.
bool tiles_cover_view(const FrameTiles& tiles, int width, int height) {
    std::size_t covered = 0;
    for (const TileArea& area : tiles.areas)
        covered += static_cast<std::size_t>(area.tile.row_end - area.tile.row_start) * (area.tile.col_end - area.tile.col_start);
    return covered == static_cast<std::size_t>(width) * height;
}

// For the first pass: true when its tiles clear their own pixels; else the whole view is
// cleared now, before any tile is drawn (a layout that leaves pixels outside every tile).
bool tiles_clear_themselves(FrameState& frame, const RenderModeEntry& mode, ClearOf clear) {
    // Reads the current tile layout, so call it after laying out and before any tile job starts.
    // False means the buffers are clear on return, either from before or by the full clear here.
    if (clear != ClearOf::first_pass) return false;
    if (tiles_cover_view(frame.tiles, frame.view.width, frame.view.height)) return true;
    clear_view_buffers(frame, mode);
    return false;
}

// A pixel's depth words lie side by side.
void clear_tile(const RenderModeEntry& mode, const Band& tile, const ViewTarget& target) {
    std::size_t columns = tile.col_end - tile.col_start;
    for (int row = tile.row_start; row < tile.row_end; ++row) {
        // Index of the row's first pixel in the whole view: with width 640, row 2 and column 64 it
        // is 1344. With two depth words a pixel the depth fill then starts at word 2688.
        std::size_t first = static_cast<std::size_t>(row) * target.width + tile.col_start;
        fill_words(target.frame + first, columns, mode.background);
        fill_words(target.depth + mode.depth_words * first, mode.depth_words * columns, mode.depth_clear);
    }
}

// The two pictures may differ in row length, so the source steps by the target's width and the
// destination by the shown view's own stride.
void copy_tile_to_shown(const Band& tile, const ViewTarget& target, const ShownView& shown) {
    std::size_t columns = tile.col_end - tile.col_start;
    for (int row = tile.row_start; row < tile.row_end; ++row)
        copy_words_streaming(shown.pixels + static_cast<std::size_t>(row) * shown.stride + tile.col_start,
                             target.frame + static_cast<std::size_t>(row) * target.width + tile.col_start, columns);
    streaming_stores_done();
}

// The last pass fills the shown copy when nothing is drawn over the frame after it and its
// tiles cover every pixel.
bool tiles_fill_shown(const FrameState& frame) {
    return frame.shown != nullptr && frame.shown->pixels != nullptr && !has_overlays(frame) &&
           tiles_cover_view(frame.tiles, frame.view.width, frame.view.height);
}

void draw_pre_pass(FrameState& frame, const RenderModeEntry& mode, const BandInputs& inputs, const ViewTarget& target,
                   ClearOf clear) {
    FrameTiles& tiles = frame.tiles;
    bool planar_shadow = mode.pre_pass == PrePass::planar_shadow;
    // The strip height is asked for first, the layout uses it, and binning sorts faces into that
    // layout; the three calls cannot change places.
    int rows = strip_rows(tiles, frame.pool, BandKind::whole_view, frame.view.width, frame.view.height);
    lay_out_whole_view_tiles(tiles, frame.view.width, frame.view.height, rows);
    // A planar shadow falls elsewhere than its face, so faces are binned by the reach of their
    // shadow; otherwise a tile under the shadow could miss the face casting it.
    bin_elements(tiles, frame.pool, inputs, frame.mesh.face_count, planar_shadow ? shadow_reach : face_reach);
    bool clear_tiles = tiles_clear_themselves(frame, mode, clear);
    run_tile_job(tiles, frame.pool, target, [&](const TileArea& area, std::span<const uint32_t> faces, ViewTarget& own) {
        if (clear_tiles) clear_tile(mode, area.tile, own);
        if (planar_shadow) start_planar_shadow_tile(inputs, area, own);
        for (uint32_t face : faces) mode.pre_draw(inputs, area, face, own);  // every face, no culling
    });
}

// Chooses how binning finds the tiles an element touches. draw_passes sends vertex and peeling
// walks elsewhere before calling this, so in practice it answers for edges and faces.
ReachOf walk_reach(const RenderModeEntry& mode) {
    switch (mode.walk) {
        case WalkKind::edges: return edge_reach;
        case WalkKind::vertices:
        case WalkKind::faces:
        case WalkKind::peeling: break;
    }
    return mode.drawn_face_reach != nullptr ? mode.drawn_face_reach : face_reach;
}

uint32_t walk_length(const Mesh& mesh, WalkKind walk) {
    switch (walk) {
        case WalkKind::edges: return mesh.edge_count;
        case WalkKind::vertices: return mesh.vertex_count;
        case WalkKind::faces:
        case WalkKind::peeling: break;
    }
    return mesh.face_count;
}

// The control points go to view coordinates straight away: nothing moves them before the net is drawn.
void turn_control_net(FrameState& frame) {
    const ControlNet& net = frame.control_net;
    if (net.points == nullptr) return;
    transform_points3(frame.rotation.scaled_rotation, net.point_count, net.points, net.screen_points);
    const int32_t* c = frame.view_centre;
    Float3 centre{static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2])};
    for (uint32_t i = 0; i < net.point_count; ++i) {
        Float3& p = net.screen_points[i];
        p = {p.x + centre.x, p.y + centre.y, p.z + centre.z};
    }
}

}  // namespace

// Ray-cast shadows override the chosen mode, so everything keyed on the entry, such as depth words
// and background, follows the ray-cast entry.
const RenderModeEntry& frame_mode(const FrameSettings& settings) {
    return render_mode_entry(settings.ray_shadows ? ray_cast_shadow_mode : settings.mode);
}

void clear_view_buffers(FrameState& frame, const RenderModeEntry& mode) {
    ViewBuffers& view = frame.view;
    std::size_t pixels = static_cast<std::size_t>(view.width) * view.height;
    // The blur works on the last picture in place of the background fill, so the old frame must
    // still be intact here. Depths are cleared either way, or the new frame would be tested
    // against the old one's.
    if (frame.settings.motion_blur) {
        motion_blur(view.frame.data(), view.width, view.height, 1);
    } else {
        fill_on_pool(frame.pool, view.frame.data(), pixels, mode.background);
    }
    fill_on_pool(frame.pool, view.depth.data(), mode.depth_words * pixels, mode.depth_clear);
    if (mode.pre_pass == PrePass::depth_peeling) clear_bytes_on_pool(frame.pool, view.layer_count.data(), pixels);
}

namespace {

void turn_runs(FrameState& frame, const Float3* view_offsets) {
    const uint32_t* steps = frame.rotation.steps;
    // Both matrices are set before anything else because turn_control_net and transform_runs read
    // them from the frame. The unscaled one is kept for normals, whose length the zoom must not
    // change.
    frame.rotation.rotation = rotation_from_steps(steps[0], steps[1], steps[2]);
    frame.rotation.scaled_rotation = frame.rotation.rotation;
    scale_matrix3(frame.rotation.scaled_rotation, frame.zoom_scale);
    turn_control_net(frame);
    std::vector<PointRun> pieces = job_pieces(transform_runs(frame, sub_part_placement(frame), view_offsets));
    run_jobs(frame.pool, static_cast<uint32_t>(pieces.size()), [&](uint32_t k) { turn_piece(pieces[k]); });
}

}  // namespace

// Leaves the view positions turned about the origin. centre_view_positions has to follow before
// drawing; the planar shadow and the edit drag work in between.
void turn_object(FrameState& frame) { turn_runs(frame, nullptr); }

// Turns and places in one sweep, with the same offsets centre_view_positions would add. Calling
// that afterwards would move the points twice.
void turn_object_into_view(FrameState& frame) {
    Float3 centre = view_centre_point(frame);
    const Float3 offsets[2] = {centre, added(centre, sub_part_offset(frame.merge))};
    turn_runs(frame, offsets);
}

void project_planar_shadow(FrameState& frame) {
    Mesh& mesh = frame.mesh;
    Block<Float3>& points = frame.view.shadow_points;
    // Reset first, so a failed allocation leaves null rather than last frame's points. The block
    // itself is kept between frames and replaced only when the mesh has outgrown it.
    frame.shadow_points = nullptr;
    if (points.records < mesh.vertex_count && !allocate_block(points, mesh.vertex_count)) return;
    uint32_t count = mesh.vertex_count;
    run_jobs(frame.pool, (count + points_per_job - 1) / points_per_job, [&](uint32_t k) {
        uint32_t first = k * points_per_job;
        project_shadow_points(mesh, frame.lights.positions[0], frame.shadow_plane, first,
                              std::min(count, first + points_per_job), points.data());
    });
    frame.shadow_points = points.data();
}

// Moves only view positions, which each turn rebuilds from the mesh, so the drag does not add up
// from frame to frame and must be applied after turning. A vertex reached through two selections
// moves once for each.
void apply_edit_drag(FrameState& frame) {
    const EditSelection& edit = frame.edit;
    Mesh& mesh = frame.mesh;
    float dx = static_cast<float>(edit.pointer_x - edit.grab_x), dy = static_cast<float>(edit.pointer_y - edit.grab_y);
    auto move = [&](uint32_t v) {
        // This also catches a vertex number of 0: less one it wraps to 4294967295, which is past
        // any vertex count.
        if (v >= mesh.vertex_count) return;
        mesh.view_positions[v].x += dx;
        mesh.view_positions[v].y += dy;
    };
    // -1 means nothing selected. Vertex and edge numbers count from 1 and face numbers from 0, so
    // vertex 5 moves index 4 while face 5 is index 5.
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

void centre_view_positions(FrameState& frame) {
    Mesh& mesh = frame.mesh;
    Float3 centre = view_centre_point(frame);
    uint32_t own = mesh.vertex_count - mesh.merged_vertex_count;
    shift_points(frame.pool, mesh.view_positions.data(), 0, own, centre);
    if (mesh.merged_vertex_count == 0) return;
    shift_points(frame.pool, mesh.view_positions.data(), own, mesh.vertex_count,
                 added(centre, sub_part_offset(frame.merge)));
}

// Gives the matrices and offsets that take mesh positions to the view, plus the index of the first
// merged vertex. It reads the scaled rotation set by the last turn, so turn the object first; an
// edit drag is not included. Without a merged part both placements are equal and the index is the
// vertex count.
ObjectPlacement object_placement(const FrameState& frame) {
    const Mesh& mesh = frame.mesh;
    Float3 centre = view_centre_point(frame);
    ViewPlacement own{frame.rotation.scaled_rotation, centre};
    ViewPlacement merged = own;
    if (mesh.merged_vertex_count != 0)
        merged = {placed_sub_part_matrix(sub_part_placement(frame)), added(centre, sub_part_offset(frame.merge))};
    return {own, merged, mesh.vertex_count - mesh.merged_vertex_count};
}

namespace {

// The nodes are drawn over the whole view at once; the view's strips then go to the shown
// copy on the pool.
void draw_nodes(FrameState& frame, const RenderModeEntry& mode, const BandInputs& inputs, const ViewTarget& target) {
    draw_unordered_elements(frame.pool, mode, inputs, walk_length(frame.mesh, mode.walk), target);
    FrameTiles& tiles = frame.tiles;
    // This layout serves only the copy, but it must come before tiles_fill_shown, which checks the
    // cover of the current tiles.
    lay_out_tiles(tiles, mode.band_kind, frame.view.width, frame.view.height,
                  mode_strip_rows(tiles, frame.pool, mode, frame.view.width, frame.view.height));
    if (!tiles_fill_shown(frame)) return;
    run_jobs(frame.pool, static_cast<uint32_t>(tiles.areas.size()),
             [&](uint32_t tile) { copy_tile_to_shown(tiles.areas[tile].tile, target, *frame.shown); });
    frame.shown->filled = true;
}

void draw_passes(FrameState& frame, const RenderModeEntry& mode, ClearOf clear) {
    BandInputs inputs = band_inputs(frame);
    ViewTarget target = view_target(frame.view);
    if (mode.pre_draw != nullptr) {
        draw_pre_pass(frame, mode, inputs, target, clear);
        // The pre-pass has taken care of the clearing. Clearing again in the main pass would wipe
        // the depths and other results the pre-pass left for it.
        clear = ClearOf::done_before;
    }
    // A mode may consist of its pre-pass alone; the shown copy then stays marked as not filled.
    if (mode.draw == nullptr) return;
    if (mode.walk == WalkKind::peeling) {
        draw_peeled_layers(frame, mode, inputs, target);
        return;
    }
    if (mode.walk == WalkKind::vertices) {
        draw_nodes(frame, mode, inputs, target);
        return;
    }
    FrameTiles& tiles = frame.tiles;
    int rows = mode_strip_rows(tiles, frame.pool, mode, frame.view.width, frame.view.height);
    // The pre-pass may have left whole-view tiles and its own bins, so the layout and the bins are
    // made anew for this mode's band kind and walk.
    lay_out_tiles(tiles, mode.band_kind, frame.view.width, frame.view.height, rows);
    bin_elements(tiles, frame.pool, inputs, walk_length(frame.mesh, mode.walk), walk_reach(mode));
    bool clear_tiles = tiles_clear_themselves(frame, mode, clear);
    // Decided once before the jobs start, so all tiles are copied or none is.
    bool fill_shown = tiles_fill_shown(frame);
    run_tile_job(tiles, frame.pool, target, [&](const TileArea& area, std::span<const uint32_t> elements, ViewTarget& own) {
        if (clear_tiles) clear_tile(mode, area.tile, own);
        draw_tile(mode, inputs, area, elements, own);
        // Each tile is copied by the job that has just finished drawing it, and this is the last
        // pass to touch its pixels.
        if (fill_shown) copy_tile_to_shown(area.tile, own, *frame.shown);
    });
    // Set only once the tile job is over, so the flag never covers a half-copied picture.
    if (fill_shown) frame.shown->filled = true;
}

// Motion blur keeps the last picture, and the peeling walk its own counts: those clear first,
// as does the node walk, which has no tiles.
ClearOf clear_of_frame(const FrameState& frame, const RenderModeEntry& mode) {
    bool tiled_walk = mode.walk != WalkKind::peeling && mode.walk != WalkKind::vertices;
    // A mode without any tiled pass has no tile job to do the clearing, so it falls to the full
    // clear beforehand.
    bool first_pass_is_tiled = mode.pre_draw != nullptr || (mode.draw != nullptr && tiled_walk);
    if (frame.settings.motion_blur || mode.pre_pass == PrePass::depth_peeling || !first_pass_is_tiled)
        return ClearOf::done_before;
    return ClearOf::first_pass;
}

}  // namespace

// Draws only: the caller must already have cleared the buffers and put the view positions in
// place.
void draw_bands(FrameState& frame, const RenderModeEntry& mode) { draw_passes(frame, mode, ClearOf::done_before); }

namespace {

// A selected vertex, face or edge follows the pointer between turning and centring.
bool drags_vertices(const EditSelection& edit) {
    return edit.selected_vertex != -1 || edit.selected_face != -1 || edit.selected_edge != -1;
}

void draw_frame(FrameState& frame, const RenderModeEntry& mode) {
    ClearOf clear = clear_of_frame(frame, mode);
    if (clear == ClearOf::done_before) clear_view_buffers(frame, mode);
    // Turning and centring are split only when something must happen between them. The shadow is
    // projected before the drag and the centring, from points still about the origin.
    if (mode.pre_pass == PrePass::planar_shadow || drags_vertices(frame.edit)) {
        turn_object(frame);
        if (mode.pre_pass == PrePass::planar_shadow) project_planar_shadow(frame);
        apply_edit_drag(frame);
        centre_view_positions(frame);
    } else {
        turn_object_into_view(frame);
    }
    // Lives on this call's stack while the frame merely points to it, so the pointer has to be
    // dropped before returning. It is built here because it needs the view positions in their
    // final places.
    WideFaceBvh shadow_faces;  // short of memory, the shadow rays test every face instead
    if (frame.settings.ray_shadows && build_wide_face_bvh(view_faces(frame.mesh), shadow_faces))
        frame.shadow_faces = &shadow_faces;
    draw_passes(frame, mode, clear);
    frame.shadow_faces = nullptr;
    // Overlays go over the finished frame, which is why tiles_fill_shown refuses to copy early
    // when there are some.
    draw_overlays(frame);
}

}  // namespace

// The lists of a frame grow with the object. A frame that finds no memory for them shows the
// cleared view; the jobs of the pool allocate nothing, so none is left running.
void render_frame(FrameState& frame) {
    const RenderModeEntry& mode = frame_mode(frame.settings);
    // Declared outside the try block, so it also spans the fallback clears in the catch.
    AwakeWorkers awake(frame.pool);
    // Cleared at the start, so that a path that does not fill the copy cannot pass off an earlier
    // frame as this one.
    if (frame.shown != nullptr) frame.shown->filled = false;
    try {
        draw_frame(frame, mode);
        if (mode.pre_pass != PrePass::depth_peeling && frame.storage_failure != nullptr)
            frame.storage_failure->shown = false;
    } catch (const std::bad_alloc&) {
        // If the throw came while drawing, the hierarchy this points to was destroyed as the stack
        // unwound.
        frame.shadow_faces = nullptr;
        if (frame.shown != nullptr) frame.shown->filled = false;
        std::size_t pixels = static_cast<std::size_t>(frame.view.width) * frame.view.height;
        // Plain fills instead of clear_view_buffers, which with motion blur on would keep a
        // blurred, half-drawn picture.
        fill_on_pool(frame.pool, frame.view.frame.data(), pixels, mode.background);
        fill_on_pool(frame.pool, frame.view.depth.data(), mode.depth_words * pixels, mode.depth_clear);
        report_storage_failure(frame);
    }
}

}  // namespace veltrana
