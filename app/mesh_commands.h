#pragma once
// The workbench's mesh commands as the panel and the pointer run them. Each either finishes or
// leaves the object exactly as it was.

#include <cstdint>

namespace veltrana {

struct ProgramState;

void triangulate_in_work_area(ProgramState& state);  // "do triang."
void clip_to_work_area(ProgramState& state);         // "Clip faces"
void displace_by_texture(ProgramState& state);       // "do displ."
void search_chunks(ProgramState& state);             // "Srch Chunk"
void clean_up_deleted_chunks(ProgramState& state);   // "Del. chunk" set to "calc"
void remove_unused_vertices_command(ProgramState& state);     // "Rm unu ver"
// "Rm red ver": merges vertices closer than `tolerance` ("set ap tol"), with `careful` ("Norm.
// care" on) only where their normals agree.
void remove_redundant_vertices_command(ProgramState& state, float tolerance, bool careful);
void remove_cracks_command(ProgramState& state);              // "Rm cracks "
void mark_collided_edges(ProgramState& state);                // "Ma Coll Ed": flags, or forgets them on "off "
void smooth_inside_edges_command(ProgramState& state);        // "Sm ins edg"

// Chunk n (below chunk_count) deleted, with the vertices only it used; or its faces turned over.
void delete_chunk_command(ProgramState& state, uint16_t n);
void invert_chunk_command(ProgramState& state, uint16_t n);

// A left press at client (x, y): deletes ("Del. chunk" "del.") or inverts ("Invert chn" "on  ")
// the chunk whose marker lies under the pointer.
void pick_chunk(ProgramState& state, int x, int y);

}  // namespace veltrana
