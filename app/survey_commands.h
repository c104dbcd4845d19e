#pragma once
// The commands of the visibility surveys, "Rm ins fac", "Crop front" and "Mark in vr", and
// of what they find together with the collided edges, "Tes TIV IE" and "Rm TIV NIE".

namespace veltrana {

struct ProgramState;

void remove_inside_faces_command(ProgramState& state);
void crop_front_command(ProgramState& state);
void mark_inner_vertices_command(ProgramState& state);
void tessellate_inner_command(ProgramState& state);
void remove_inner_faces_command(ProgramState& state);

}  // namespace veltrana
