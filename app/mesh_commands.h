#pragma once
// The workbench's mesh commands as the panel and the pointer run them. Each either finishes or
// leaves the object exactly as it was.

namespace veltrana {

struct ProgramState;

void triangulate_in_work_area(ProgramState& state);  // "do triang."
void clip_to_work_area(ProgramState& state);         // "Clip faces"
void displace_by_texture(ProgramState& state);       // "do displ."
void search_chunks(ProgramState& state);             // "Srch Chunk"
void clean_up_deleted_chunks(ProgramState& state);   // "Del. chunk" set to "calc"
void remove_unused_vertices_command(ProgramState& state);     // "Rm unu ver"
// "Rm red ver": the "set ap tol" tolerance, carefully when "Norm. care" is on.
void remove_redundant_vertices_command(ProgramState& state);
void remove_cracks_command(ProgramState& state);              // "Rm cracks "
void mark_collided_edges(ProgramState& state);                // "Ma Coll Ed": flags, or forgets them on "off "
void smooth_inside_edges_command(ProgramState& state);        // "Sm ins edg"

// A left press at client (x, y): deletes ("Del. chunk" "del.") or inverts ("Invert chn" "on  ")
// the chunk whose marker lies under the pointer.
void pick_chunk(ProgramState& state, int x, int y);

}  // namespace veltrana
