#pragma once
// Moving single vertices, whole faces or single edges by dragging their markers in the view.
#include <cstdint>

#include "pipeline/frame_state.h"
#include "pipeline/view_buffers.h"
#include "scene/mesh.h"

namespace veltrana {

// The choices of "edit mesh.".
enum class EditElement : uint8_t { off, vertex, face, edge };

// Yellow 6 x 6 markers with the element numbers in the face ids, over the finished frame.
void draw_edit_markers(EditElement element, const Mesh& mesh, ViewBuffers& view);

// The marker id under a view point; -1 for none and for points outside the view.
int32_t marker_at(const ViewBuffers& view, int x, int y);

// Grabs the element whose marker lies under the view point (x, y), if any.
void edit_pick(EditSelection& edit, EditElement element, const ViewBuffers& view, int x, int y);

// Released over a marker: the selected element's vertices take the object-space points of their
// moved view positions. Released elsewhere: nothing changes. The selection ends either way.
void edit_commit(EditSelection& edit, Mesh& mesh, const ViewBuffers& view, int x, int y,
                 const ObjectPlacement& placement);

inline bool edit_selection_active(const EditSelection& edit) {
    return edit.selected_vertex != -1 || edit.selected_face != -1 || edit.selected_edge != -1;
}

}  // namespace veltrana
