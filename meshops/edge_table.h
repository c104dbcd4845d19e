#pragma once
// The sorted table of unique undirected edges.
#include <cstdint>

#include "scene/feedback.h"
#include "scene/mesh.h"

namespace veltrana {

// Replaces `edges`, sets `edge_count` and returns it; false in `ok` after "Memory fail.".
uint32_t build_edge_table(Mesh& mesh, const Feedback& feedback, bool* ok = nullptr);

}  // namespace veltrana
