/*
 * Draws a marker per vertex, face or edge and turns a dragged marker back into changed object
 * positions. The face-id buffer links the two halves: drawing writes element numbers into it, and
 * picking and committing read them back under the pointer. Markers therefore have to be drawn for
 * the same element kind before edit_pick is called. The commit reads the view positions of the
 * selected vertices, so these must already hold the moved points.
 */
#include "meshops/mesh_edit.h"

#include <algorithm>

#include "pipeline/primitives.h"

namespace veltrana {

namespace {

constexpr uint32_t marker_colour = 0xFFFF00;

// Rounded (x, y) with 4 < x < W - 4 and 4 < y < H - 4: the 6 x 6 square stays two pixels inside.
void draw_bounded_marker(float x, float y, int32_t id, const Canvas& canvas, int32_t* face_ids) {
    int32_t cx = round_to_int(x), cy = round_to_int(y);
    // In a view 100 wide, cx runs from 5 to 95 and the square covers columns 2 to 97 at the
    // extremes.
    if (!(cx > 4 && cx < canvas.width - 4 && cy > 4 && cy < canvas.height - 4)) return;
    for (int32_t row = cy - 3; row <= cy + 2; ++row) {
        std::size_t start = static_cast<std::size_t>(row) * static_cast<std::size_t>(canvas.width) +
                            static_cast<std::size_t>(cx - 3);
        std::fill_n(canvas.pixels + start, 6, marker_colour);
        // The ids cover the same pixels as the colour. Where markers overlap, the one drawn later,
        // with the higher number, is the one picked.
        std::fill_n(face_ids + start, 6, id);
    }
}

void draw_vertex_markers(const Mesh& mesh, const Canvas& canvas, int32_t* face_ids) {
    for (uint32_t v = 0; v < mesh.vertex_count; ++v) {
        const Float3& p = mesh.view_positions[v];
        draw_bounded_marker(p.x, p.y, static_cast<int32_t>(v), canvas, face_ids);
    }
}

void draw_face_markers(const Mesh& mesh, const Canvas& canvas, int32_t* face_ids) {
    for (uint32_t f = 0; f < mesh.face_count; ++f) {
        const Face& face = mesh.faces[f];
        const Float3& a = mesh.view_positions[face.a];
        const Float3& b = mesh.view_positions[face.b];
        const Float3& c = mesh.view_positions[face.c];
        draw_bounded_marker((a.x + b.x + c.x) / 3.0f, (a.y + b.y + c.y) / 3.0f, static_cast<int32_t>(f), canvas,
                            face_ids);
    }
}

void draw_edge_markers(const Mesh& mesh, const Canvas& canvas, int32_t* face_ids) {
    for (uint32_t e = 0; e < mesh.edge_count; ++e) {
        const Float3& p = mesh.view_positions[mesh.edges[e].first];
        const Float3& q = mesh.view_positions[mesh.edges[e].second];
        // No bounds test is made here, so draw_marker also receives midpoints outside the view.
        draw_marker((p.x + q.x) / 2.0f, (p.y + q.y) / 2.0f, marker_colour, static_cast<int32_t>(e), canvas, face_ids);
    }
}

// The vertices of the selected element, at most three; a vertex a face names twice comes twice.
struct ElementVertices {
    uint32_t index[3] = {0, 0, 0};
    int count = 0;
};

// Vertex and edge selections are stored as number + 1, faces as the plain number, and -1 means
// none. A vertex selection takes precedence over a face, and a face over an edge.
ElementVertices selected_vertices(const EditSelection& edit, const Mesh& mesh) {
    ElementVertices vertices;
    auto add = [&](uint32_t v) {
        // Also rejects a stored vertex value of 0, which wraps to 0xFFFFFFFF after the
        // subtraction.
        if (v < mesh.vertex_count) vertices.index[vertices.count++] = v;
    };
    if (edit.selected_vertex != -1) {
        add(static_cast<uint32_t>(edit.selected_vertex - 1));
    } else if (edit.selected_face != -1 && static_cast<uint32_t>(edit.selected_face) < mesh.face_count) {
        const Face& face = mesh.faces[edit.selected_face];
        add(face.a), add(face.b), add(face.c);
    } else if (edit.selected_edge > 0 && static_cast<uint32_t>(edit.selected_edge - 1) < mesh.edge_count) {
        const Edge& edge = mesh.edges[edit.selected_edge - 1];
        add(edge.first), add(edge.second);
    }
    return vertices;
}

// Undoes a placement that applies the matrix and then adds the offset, so the offset has to be
// subtracted before the inverse is applied.
Float3 object_point(const ViewPlacement& placement, const Matrix3& inverse, Float3 view_point) {
    return transform_point3(inverse, vector_subtract(view_point, placement.offset));
}

}  // namespace

void draw_edit_markers(EditElement element, const Mesh& mesh, ViewBuffers& view) {
    // The buffer is shared with the face numbers of the frame, so it is cleared before element
    // numbers go in. This happens for `off` as well.
    clear_face_ids(view.face_ids.data(), view.width, view.height);
    Canvas canvas{view.frame.data(), view.width, view.height};
    switch (element) {
        case EditElement::vertex: draw_vertex_markers(mesh, canvas, view.face_ids.data()); break;
        case EditElement::face: draw_face_markers(mesh, canvas, view.face_ids.data()); break;
        case EditElement::edge: draw_edge_markers(mesh, canvas, view.face_ids.data()); break;
        case EditElement::off: break;
    }
}

int32_t marker_at(const ViewBuffers& view, int x, int y) {
    if (x < 0 || y < 0 || x >= view.width || y >= view.height) return -1;
    return view.face_ids[static_cast<std::size_t>(y) * static_cast<std::size_t>(view.width) + x];
}

void edit_pick(EditSelection& edit, EditElement element, const ViewBuffers& view, int x, int y) {
    int32_t id = marker_at(view, x, y);
    // A miss leaves any current selection as it was.
    if (id == -1) return;
    switch (element) {
        case EditElement::face: edit.selected_face = id; break;
        case EditElement::edge: edit.selected_edge = id + 1; break;
        default: edit.selected_vertex = id + 1; break;
    }
    // Grab point and pointer start out equal, so a new drag begins with no movement.
    edit.grab_x = edit.pointer_x = static_cast<int16_t>(x);
    edit.grab_y = edit.pointer_y = static_cast<int16_t>(y);
}

void edit_commit(EditSelection& edit, Mesh& mesh, const ViewBuffers& view, int x, int y,
                 const ObjectPlacement& placement) {
    if (marker_at(view, x, y) != -1) {
        const Matrix3 own_inverse = invert_matrix3(placement.own.matrix);
        const Matrix3 merged_inverse = invert_matrix3(placement.merged.matrix);
        ElementVertices vertices = selected_vertices(edit, mesh);
        for (int k = 0; k < vertices.count; ++k) {
            uint32_t v = vertices.index[k];
            // The merged sub-part has its own placement, and its vertices are those from
            // first_merged_vertex on. A vertex listed twice is harmless: the view position it is
            // computed from does not change here, so both passes store the same point.
            bool merged = v >= placement.first_merged_vertex;
            mesh.positions[v] = merged ? object_point(placement.merged, merged_inverse, mesh.view_positions[v])
                                       : object_point(placement.own, own_inverse, mesh.view_positions[v]);
        }
    }
    edit = EditSelection{};
}

}  // namespace veltrana
