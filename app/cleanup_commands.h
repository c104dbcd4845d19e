#pragma once
// The panel's vertex clean-up, crack and collided-edge commands.

namespace veltrana {

struct ProgramState;

// "Rm unu ver": drops the vertices no face names.
void remove_unused_vertices_command(ProgramState& state);
// "Rm red ver": merges vertices within the "set ap tol" tolerance, carefully when "Norm. care" is on.
void remove_redundant_vertices_command(ProgramState& state);
// "Rm cracks ": splits the faces at T-junctions.
void remove_cracks_command(ProgramState& state);
// "Ma Coll Ed": flags, or on "off " forgets, the edges that pierce a face.
void mark_collided_edges_command(ProgramState& state);
// "Sm ins edg": pulls the ends of piercing edges flush with the pierced faces.
void smooth_inside_edges_command(ProgramState& state);

}  // namespace veltrana
