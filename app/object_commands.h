#pragma once
// Commands that replace or extend the object or the texture from files and built-in tables.
#include "scene/object_readers.h"

namespace veltrana {

struct ProgramState;

// Keys "N" (replace) and "M" (merge as a separately placed sub-part). A cancelled or failed
// load leaves the object as it was.
void load_object_with_dialog(ProgramState& state, LoadMode mode);
// "cur object": the heart, the tetrahedron, or the object rebuilt from the last file.
void switch_current_object(ProgramState& state);
// Key "X": a raw 512 x 512 texture.
void load_texture_with_dialog(ProgramState& state);
// "save obj.": object.asc, object.3ds and chunks.bin in the current folder.
void save_object(ProgramState& state);

}  // namespace veltrana
