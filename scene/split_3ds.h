#pragma once
// How an object of any size is laid out as the 16-bit mesh objects of a 3DS file.
#include <cstdint>
#include <vector>

#include "scene/mesh.h"

namespace veltrana {

inline constexpr uint32_t max_3ds_list_count = 65535;  // vertices or faces of one mesh object

struct Split3dsObject {
    uint32_t first_face, face_count;      // stored faces [first_face, first_face + face_count) in file order
    uint32_t first_vertex, vertex_count;  // stored vertices [first_vertex, ...) in file order
};

struct Split3ds {
    std::vector<uint32_t> stored_vertex;  // file order -> mesh vertex
    std::vector<uint32_t> file_index;     // mesh vertex -> file order
    std::vector<uint32_t> stored_face;    // file order -> mesh face
    std::vector<Split3dsObject> objects;  // in file order
};

// The reader numbers the vertices of all objects in one sequence and adds to every face index
// the number of vertices stored in the objects before its own (its object's base). So a face
// may name any vertex from its base up to base + 65535, also one stored in a later object, and
// an object may hold no faces at all. Reading the file back therefore gives every vertex once
// and every face with its own corners in their own order, the vertices renumbered by
// `file_index` and the faces in the order of `stored_face`.
//
// The split:
// 1. Orders, tried in turn until one splits:
//    a. the mesh's faces in their order, the vertices in the mesh's order;
//    b. the faces in their order, the vertices sorted by the middle of the run of faces that
//       use them (first + last face, ties by index; vertices no face uses go last), which keeps
//       long-lived vertices (the centre of a fan, the seam of a ring) within reach of the faces
//       at both ends of their run;
//    c. the vertices breadth first over shared faces, each connected part from a vertex found
//       farthest from its lowest-numbered one, and the faces sorted by their lowest file index
//       (ties by face). A closed surface that wraps around, a torus, can keep neither its face
//       order nor its vertex order: its first and last faces share vertices, so all its faces
//       would have to lie within two 16-bit reaches of each other.
// 2. Faces go, in file order, into the current object while it has fewer than 65,535 faces and
//    the face's largest file index is at most its base + 65,535. Otherwise a new object starts
//    with the face: a full object keeps the base, one out of reach moves the base up to the
//    smallest file index of all faces from this one on (as far as the remaining faces allow).
//    A face still out of reach cannot be placed under any base: that order fails.
// 3. Each face object stores the vertices from its base to the next object's base (the last one
//    up to the end); a run longer than 65,535 continues in face-less objects right after it.
// Returns false, leaving `split` unspecified, when no order can be split or a face names a
// vertex at or past `vertex_count`. An object within the 16-bit limits becomes one object.
bool split_for_3ds(const Face* faces, uint32_t face_count, uint32_t vertex_count, Split3ds& split);

}  // namespace veltrana
