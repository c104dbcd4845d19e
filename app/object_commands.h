#pragma once
// Commands that replace or extend the object or the texture from files and built-in tables.
#include <string>

#include "scene/object_readers.h"

namespace veltrana {

struct ProgramState;

// The first object, from a file, prepared in place of the current one, the file's whole content
// its source image. Its failure has been shown unless it returns loaded; `reason` says why the
// file was rejected (missing, not a regular file, not an object, damaged at byte N).
LoadStatus load_object_file(ProgramState& state, const std::string& path, std::string& reason);

// Keys "N" (replace) and "M" (merge as a separately placed sub-part). A cancelled or failed
// load leaves the object as it was.
void load_object_with_dialog(ProgramState& state, LoadMode mode);
// A file dropped on the window: loaded as "N" would load it.
void load_dropped_object(ProgramState& state, const std::string& path);
// "cur object": the heart, the tetrahedron, or the object rebuilt from the last file.
void switch_current_object(ProgramState& state);
// Key "X": a raw 512 x 512 texture.
void load_texture_with_dialog(ProgramState& state);
// "save obj.": object.asc, object.3ds and chunks.bin in the current folder, which the
// progress strip then names; a file that could not be written is named in a message box.
void save_object(ProgramState& state);
// Ctrl+S, "Export as...": the object in its file's own coordinates, under `path`, or under a
// name asked for with the save chooser when `path` is empty. The progress strip names the
// file written; a message box names a file that was not written and why.
void export_object_command(ProgramState& state, const std::string& path);

}  // namespace veltrana
