#pragma once
// What every command that changes or replaces the object does around it.
#include <cstdint>
#include <string>
#include <vector>

#include "scene/mesh.h"

namespace veltrana {

struct ProgramState;

// The results of the analyses that belong to the current object, and their buttons: chunk
// numbers, collided edges and inner-vertex marks describe the faces they were found on.
void drop_analyses(ProgramState& state);

// The statistics panel and the control panel, after the object or a button changed.
void redraw_panels(ProgramState& state);

// Fit, normals, texture coordinates and edge table of a newly built object, before it takes
// the place of the current one; false (after "Memory fail.") when any of it could not be had.
bool prepare_new_object(ProgramState& state, Mesh& fresh);
// The same for a generated object, whose own coordinates are those of the unit cube it was
// fitted into: an export writes it as it stands.
bool prepare_generated_object(ProgramState& state, Mesh& fresh);

// The object rebuilt and prepared from the last file that was read, in place of the current
// one; false when it cannot be had, with the current object as it was.
bool rebuild_from_source_image(ProgramState& state);

// A command that changes the object works on a copy of it: its own arrays, the last frame's
// view positions, the chunk numbers and the sub-part's counts. False without the memory.
bool copy_object(const Mesh& mesh, Mesh& work);

// The finished copy becomes the object, after the object as it was is kept for undo when the
// copy's vertices or faces differ from it.
// The chunk numbers and inner-vertex marks stay the object's own.
void take_over(ProgramState& state, Mesh& work);

// A file that gave no object or texture: its box shows the fixed text and, below it, the file
// and why ("/home/u/a.3ds: damaged at byte 412").
void show_file_failure(ProgramState& state, const char* text, const std::string& path, const std::string& reason);

// The whole of an object file, or false after its failure was shown: "Memory fail.", or the
// object box with the file and why, which `reason` then holds.
bool read_object_file(ProgramState& state, const std::string& path, std::vector<uint8_t>& image,
                      std::string& reason);

}  // namespace veltrana
