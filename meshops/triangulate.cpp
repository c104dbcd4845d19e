/*
 * Refines a mesh by splitting faces at their edge midpoints, and trims a mesh to the faces inside
 * a rectangle. The midpoint of edge e becomes vertex vertex_count + e, so a face finds its new
 * corners by looking up its three edges in the sorted edge table. Both operations build their
 * result in fresh blocks and move it into the mesh at the end, so a failed allocation changes
 * nothing. Neither updates edges or normals, which still describe the old mesh afterwards.
 */
#include "meshops/triangulate.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <limits>
#include <utility>

namespace veltrana {

namespace {

constexpr const char* triangulation_progress_text = "Do triangulation ..";
constexpr uint32_t missing_edge = std::numeric_limits<uint32_t>::max();

// Half-open on both axes: x0 <= x < x1 and y0 <= y < y1.
bool in_work_area(const WorkArea& area, float x, float y) {
    return area.x0 <= x && x < area.x1 && area.y0 <= y && y < area.y1;
}

// starts[v] .. starts[v + 1] - 1 are the table positions of the edges (v, *), as the table
// is sorted by first index.
bool index_first_runs(const Mesh& mesh, Block<uint32_t>& starts) {
    // The extra entry gives the last vertex an end to its run as well.
    if (!allocate_block(starts, std::size_t{mesh.vertex_count} + 1)) return false;
    uint32_t e = 0;
    // e only moves forward, so one pass serves all vertices. With 4 vertices and edges (0,1),
    // (0,2), (2,3) the starts are 0, 2, 2, 3, 3; vertex 1 has an empty run.
    for (uint32_t v = 0; v <= mesh.vertex_count; ++v) {
        while (e < mesh.edge_count && mesh.edges[e].first < v) ++e;
        starts[v] = e;
    }
    return true;
}

// The table position of edge (p, q), or missing_edge: the position a search from the start of
// the sorted table of unique edges finds.
uint32_t find_edge(const Mesh& mesh, const uint32_t* starts, uint32_t p, uint32_t q) {
    uint32_t first = p < q ? p : q, second = p < q ? q : p;
    // `second` is the larger index, so this one check keeps both in range before `starts` is read.
    if (second >= mesh.vertex_count) return missing_edge;
    uint32_t low = starts[first], high = starts[first + 1];
    // Narrows to the first edge of the run whose second index is not below the wanted one; the
    // return then checks that it is an exact match.
    while (low < high) {
        uint32_t middle = low + (high - low) / 2;
        if (mesh.edges[middle].second < second) low = middle + 1;
        else high = middle;
    }
    return low < starts[first + 1] && mesh.edges[low].second == second ? low : missing_edge;
}

void append_midpoints(const Mesh& mesh, Float3* positions) {
    // Old vertices keep their numbers, so faces left whole can be copied unchanged, and faces
    // sharing an edge share its midpoint.
    std::copy_n(mesh.positions.data(), mesh.vertex_count, positions);
    for (uint32_t e = 0; e < mesh.edge_count; ++e) {
        const Float3& a = mesh.positions[mesh.edges[e].first];
        const Float3& b = mesh.positions[mesh.edges[e].second];
        positions[mesh.vertex_count + e] = {b.x + (a.x - b.x) * 0.5f, b.y + (a.y - b.y) * 0.5f,
                                            b.z + (a.z - b.z) * 0.5f};
    }
}

// The work area moved by minus the view centre, so it compares with uncentred view points.
struct ShiftedArea {
    WorkArea area;
    // Borrowed from the TriangulationView, which must outlive this struct.
    const Matrix3& view_matrix;
    bool facing_side_only;
};

ShiftedArea shifted_area(const TriangulationView& view) {
    const WorkArea& a = view.area;
    // Shifting the area once spares adding the centre to every midpoint: with centre_x 320, an
    // area from 100 to 500 becomes -220 to 180.
    return {{a.x0 - view.centre_x, a.y0 - view.centre_y, a.x1 - view.centre_x, a.y1 - view.centre_y},
            view.view_matrix, view.facing_side_only};
}

// All three midpoints must lie in the area, but one with negative view depth is enough to count as
// facing. The test uses the depth of the points, not a face normal.
bool midpoints_selected(const ShiftedArea& shifted, const Float3* positions, const uint32_t (&m)[3]) {
    bool facing = false;
    for (uint32_t index : m) {
        Float3 t = transform_point3(shifted.view_matrix, positions[index]);
        if (!in_work_area(shifted.area, t.x, t.y)) return false;
        facing = facing || t.z < 0.0f;
    }
    return facing || !shifted.facing_side_only;
}

// `positions` must already hold the midpoints, since the selection test reads them by their new
// numbers.
struct SplitInputs {
    const Mesh& mesh;
    const uint32_t* starts;
    const Float3* positions;
    ShiftedArea shifted;
};

// Writes the face's output faces at `out` and returns how many: four for a split face, the
// face itself otherwise, none for a face (0, 0, 0), which the split's placeholders share.
uint32_t split_face(const SplitInputs& in, const Face& face, Face* out) {
    uint32_t v = in.mesh.vertex_count;
    uint32_t e1 = find_edge(in.mesh, in.starts, face.a, face.b);
    uint32_t e2 = find_edge(in.mesh, in.starts, face.b, face.c);
    uint32_t e3 = find_edge(in.mesh, in.starts, face.a, face.c);
    if (e1 != missing_edge && e2 != missing_edge && e3 != missing_edge) {
        // Midpoints of ab, bc and ac, in that order. For a lone face (0, 1, 2) with edges (0,1),
        // (0,2), (1,2) they are 3, 5, 4, giving (0,3,4), (3,5,4), (3,1,5), (4,5,2).
        const uint32_t m[3] = {v + e1, v + e2, v + e3};
        if (midpoints_selected(in.shifted, in.positions, m)) {
            out[0] = {face.a, m[0], m[2]};
            out[1] = {m[0], m[1], m[2]};
            out[2] = {m[0], face.b, m[1]};
            out[3] = {m[2], m[1], face.c};
            return 4;
        }
    }
    if (face.a == 0 && face.b == 0 && face.c == 0) return 0;
    out[0] = face;
    return 1;
}

bool fail(const Feedback& feedback) {
    report_failure(feedback, memory_fail_text);
    return false;
}

}  // namespace

bool triangulate(Mesh& mesh, const TriangulationView& view, const Feedback& feedback) {
    assert(mesh.edges.records >= mesh.edge_count && mesh.faces.records >= mesh.face_count);
    report_progress(feedback, triangulation_progress_text);
    // Summed in 64 bits so that a total too large for the 32-bit counts is caught instead of
    // wrapping.
    const uint64_t vertex_total = uint64_t{mesh.vertex_count} + mesh.edge_count;
    // Worst case, with every face split, so split_face needs no bounds check on its output.
    const uint64_t face_room = uint64_t{4} * mesh.face_count;
    if (vertex_total > std::numeric_limits<uint32_t>::max() || face_room > std::numeric_limits<uint32_t>::max()) {
        return fail(feedback);
    }
    Block<Float3> positions;
    Block<Face> faces;
    Block<uint32_t> starts;
    if (!allocate_block(positions, vertex_total, position_spare_bytes) ||
        !allocate_block(faces, face_room, wide_spare_bytes) || !index_first_runs(mesh, starts)) {
        return fail(feedback);
    }
    append_midpoints(mesh, positions.data());
    SplitInputs inputs{mesh, starts.data(), positions.data(), shifted_area(view)};
    uint32_t written = 0;
    for (uint32_t f = 0; f < mesh.face_count; ++f) written += split_face(inputs, mesh.faces[f], faces.data() + written);
    // Swapped only after the loop, because split_face reads the old faces, edges and vertex count.
    mesh.positions = std::move(positions);
    mesh.faces = std::move(faces);
    mesh.vertex_count = static_cast<uint32_t>(vertex_total);
    mesh.face_count = written;
    return true;
}

bool clip_faces(Mesh& mesh, const WorkArea& area, const Feedback& feedback) {
    assert(mesh.view_positions.records >= mesh.vertex_count);
    Block<Face> kept;
    if (!allocate_block(kept, mesh.face_count, wide_spare_bytes)) return fail(feedback);
    auto inside = [&](uint32_t v) { return in_work_area(area, mesh.view_positions[v].x, mesh.view_positions[v].y); };
    uint32_t count = 0;
    for (uint32_t f = 0; f < mesh.face_count; ++f) {
        const Face& face = mesh.faces[f];
        if (inside(face.a) && inside(face.b) && inside(face.c)) kept[count++] = face;
    }
    // Nothing was dropped, so the new block is discarded. Otherwise only faces go: the vertices
    // stay, even those no face names any more.
    if (count == mesh.face_count) return false;
    mesh.faces = std::move(kept);
    mesh.face_count = count;
    return true;
}

}  // namespace veltrana
