/*
 * Splits a mesh with more vertices or faces than one 3DS object can hold into several, so that
 * 16-bit face indices still reach their vertices once each object's base is added back. Up to
 * three vertex orders are tried, each through the same greedy grouping and layout, and the first
 * that works is kept. The first two leave the faces in their order; the last renumbers vertices by
 * neighbourhood and sorts the faces to match. Bases never decrease from one group to the next,
 * because a reader derives them by adding up the vertices of the preceding objects.
 */
#include "scene/split_3ds.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <numeric>

namespace veltrana {

namespace {

constexpr uint32_t not_used = std::numeric_limits<uint32_t>::max();

// A run of consecutive stored faces that share one base, which is also the number of vertices
// stored ahead of the group.
struct FaceGroup {
    uint32_t first_face, face_count, base;  // first_face in file order
};

uint32_t lowest_file_index(const Face& face, const std::vector<uint32_t>& file_index) {
    return std::min({file_index[face.a], file_index[face.b], file_index[face.c]});
}

uint32_t highest_file_index(const Face& face, const std::vector<uint32_t>& file_index) {
    return std::max({file_index[face.a], file_index[face.b], file_index[face.c]});
}

// Entry k: the smallest file index named by stored faces k and later, the highest base they all allow.
std::vector<uint32_t> lowest_from_each_face(const Face* faces, const Split3ds& split) {
    std::vector<uint32_t> lowest(split.stored_face.size());
    uint32_t running = not_used;
    // Going backwards gives every suffix minimum in one pass: lowest indices 5, 9, 3, 7 become 3,
    // 3, 3, 7.
    for (std::size_t k = lowest.size(); k-- > 0;) {
        running = std::min(running, lowest_file_index(faces[split.stored_face[k]], split.file_index));
        lowest[k] = running;
    }
    return lowest;
}

// Stored faces in order into groups of one base each; the first group starts at base 0 and may
// stay without faces when the first face is out of its reach.
bool group_faces(const Face* faces, const Split3ds& split, std::vector<FaceGroup>& groups) {
    std::vector<uint32_t> lowest = lowest_from_each_face(faces, split);
    groups.assign(1, {0, 0, 0});
    uint32_t base = 0;
    for (uint32_t k = 0; k < lowest.size(); ++k) {
        uint32_t highest = highest_file_index(faces[split.stored_face[k]], split.file_index);
        // The base is never above the lowest index of this or a later face, so the unsigned
        // subtraction cannot wrap.
        bool out_of_reach = highest - base > max_3ds_list_count;
        if (out_of_reach || groups.back().face_count == max_3ds_list_count) {
            // The base moves only when reach demands it, and then as far as the remaining faces
            // permit. With base 0, a face whose highest index is 70,000 and a lowest remaining
            // index of 40,000, the new base is 40,000 and the face's largest relative index
            // 30,000. A group that is merely full of faces is followed by one with the same base.
            if (out_of_reach) base = lowest[k];
            // A higher base would put this or a later face below it, so this order of vertices and
            // faces cannot be stored.
            if (highest - base > max_3ds_list_count) return false;
            groups.push_back({k, 0, base});
        }
        ++groups.back().face_count;
    }
    return true;
}

// Each group stores the vertices up to the next group's base, in objects of at most 65,535.
std::vector<Split3dsObject> lay_out_objects(const std::vector<FaceGroup>& groups, uint32_t vertex_count) {
    std::vector<Split3dsObject> objects;
    for (std::size_t k = 0; k < groups.size(); ++k) {
        const FaceGroup& group = groups[k];
        // A next group with the same base leaves this one without vertices, and the last such
        // group stores them. Faces may therefore name vertices held by a later object, which works
        // because a reader adds the base and checks against the total.
        uint32_t end = k + 1 < groups.size() ? groups[k + 1].base : vertex_count;
        uint32_t stored = std::min(end - group.base, max_3ds_list_count);
        objects.push_back({group.first_face, group.face_count, group.base, stored});
        uint32_t after_faces = group.first_face + group.face_count;
        // Vertices that do not fit go into objects without faces, so the running vertex total
        // still equals the next group's base. From base 0 to a next base of 150,000 the objects
        // hold 65,535, 65,535 and 18,930 vertices.
        for (uint32_t from = group.base + stored; from < end;) {
            uint32_t run = std::min(end - from, max_3ds_list_count);
            objects.push_back({after_faces, 0, from, run});
            from += run;
        }
    }
    return objects;
}

std::vector<uint32_t> identity_order(uint32_t count) {
    std::vector<uint32_t> order(count);
    std::iota(order.begin(), order.end(), 0u);
    return order;
}

// Needs a permutation of 0 to size - 1: {2, 0, 1} gives {1, 2, 0}.
std::vector<uint32_t> inverse_order(const std::vector<uint32_t>& order) {
    std::vector<uint32_t> inverse(order.size());
    for (uint32_t i = 0; i < order.size(); ++i) inverse[order[i]] = i;
    return inverse;
}

// By first + last face that uses the vertex, then by index; unused vertices last.
std::vector<uint32_t> middle_of_use_order(const Face* faces, uint32_t face_count, uint32_t vertex_count) {
    std::vector<uint32_t> first_use(vertex_count, not_used), last_use(vertex_count, 0);
    for (uint32_t f = 0; f < face_count; ++f) {
        for (uint32_t v : {faces[f].a, faces[f].b, faces[f].c}) {
            first_use[v] = std::min(first_use[v], f);
            // Faces are visited in ascending order, so the last write is the largest face number.
            last_use[v] = f;
        }
    }
    auto middle = [&](uint32_t v) {
        // The sum stands for twice the middle and needs 64 bits. A vertex used by faces 2 to 9
        // gets 11 and precedes one used only by face 6, which gets 12.
        return first_use[v] == not_used ? std::numeric_limits<uint64_t>::max() : uint64_t{first_use[v]} + last_use[v];
    };
    std::vector<uint32_t> order = identity_order(vertex_count);
    std::sort(order.begin(), order.end(), [&](uint32_t p, uint32_t q) {
        uint64_t mp = middle(p), mq = middle(q);
        // The index breaks ties because std::sort does not keep equal elements in order.
        return mp != mq ? mp < mq : p < q;
    });
    return order;
}

// The faces around vertex v: faces[start[v]] up to faces[start[v + 1]].
struct FacesAroundVertices {
    std::vector<std::size_t> start;
    std::vector<uint32_t> faces;
};

FacesAroundVertices faces_around_vertices(const Face* faces, uint32_t face_count, uint32_t vertex_count) {
    FacesAroundVertices around;
    around.start.assign(std::size_t{vertex_count} + 1, 0);
    for (uint32_t f = 0; f < face_count; ++f) {
        // Counting one slot higher makes the running sum leave each vertex's first position in its
        // own slot. A face that names a vertex twice is listed twice, which the marks make
        // harmless.
        for (uint32_t v : {faces[f].a, faces[f].b, faces[f].c}) ++around.start[v + 1];
    }
    std::partial_sum(around.start.begin(), around.start.end(), around.start.begin());
    around.faces.resize(around.start.back());
    // A separate copy is advanced while filling, so `start` stays valid for lookups.
    std::vector<std::size_t> next(around.start.begin(), around.start.end() - 1);
    for (uint32_t f = 0; f < face_count; ++f) {
        for (uint32_t v : {faces[f].a, faces[f].b, faces[f].c}) around.faces[next[v]++] = f;
    }
    return around;
}

// Appends the vertices reached from `seed` over shared faces, breadth first, giving each the
// mark; returns the one reached last.
uint32_t visit_breadth_first(const Face* faces, const FacesAroundVertices& around, uint32_t seed, uint32_t mark,
                             std::vector<uint32_t>& marks, std::vector<uint32_t>& visited) {
    // `visited` is both queue and result; starting at its present end leaves parts appended
    // earlier alone.
    std::size_t next = visited.size();
    marks[seed] = mark;
    visited.push_back(seed);
    while (next < visited.size()) {
        uint32_t v = visited[next++];
        for (std::size_t i = around.start[v]; i < around.start[v + 1]; ++i) {
            const Face& face = faces[around.faces[i]];
            for (uint32_t w : {face.a, face.b, face.c}) {
                if (marks[w] == mark) continue;
                marks[w] = mark;
                visited.push_back(w);
            }
        }
    }
    return visited.back();
}

// Each connected part breadth first from the vertex reached last from its lowest-numbered
// vertex, which lies near the part's far end, so that the vertices of each face lie close.
std::vector<uint32_t> breadth_first_order(const Face* faces, uint32_t face_count, uint32_t vertex_count) {
    constexpr uint32_t placed = not_used;
    FacesAroundVertices around = faces_around_vertices(faces, face_count, vertex_count);
    std::vector<uint32_t> marks(vertex_count, 0), order, probe;
    order.reserve(vertex_count);
    uint32_t probe_mark = 0;
    for (uint32_t seed = 0; seed < vertex_count; ++seed) {
        if (marks[seed] == placed) continue;
        probe.clear();
        // The probe only finds the far vertex. Its mark differs from `placed`, so the second visit
        // can go through the same part again and append it to the order. An unused vertex is a
        // part of its own.
        uint32_t far_vertex = visit_breadth_first(faces, around, seed, ++probe_mark, marks, probe);
        visit_breadth_first(faces, around, far_vertex, placed, marks, order);
    }
    return order;
}

// A stable counting sort of the faces by their lowest file index.
std::vector<uint32_t> faces_by_lowest_file_index(const Face* faces, uint32_t face_count,
                                                 const std::vector<uint32_t>& file_index) {
    std::vector<uint32_t> lowest(face_count), start(file_index.size() + 1, 0);
    for (uint32_t f = 0; f < face_count; ++f) {
        lowest[f] = lowest_file_index(faces[f], file_index);
        ++start[lowest[f] + 1];
    }
    std::partial_sum(start.begin(), start.end(), start.begin());
    std::vector<uint32_t> order(face_count);
    // Advancing the start slot after each placement keeps faces with equal lowest indices in their
    // former order.
    for (uint32_t f = 0; f < face_count; ++f) order[start[lowest[f]]++] = f;
    return order;
}

bool indices_below(const Face* faces, uint32_t face_count, uint32_t vertex_count) {
    return std::all_of(faces, faces + face_count, [&](const Face& face) {
        return face.a < vertex_count && face.b < vertex_count && face.c < vertex_count;
    });
}

bool split_in_order(const Face* faces, std::vector<uint32_t>&& vertex_order, std::vector<uint32_t>&& face_order,
                    Split3ds& split) {
    uint32_t vertex_count = static_cast<uint32_t>(vertex_order.size());
    // The inverse must be taken before the order is moved away. A failed attempt leaves its orders
    // in `split`, and the next attempt overwrites them.
    split.file_index = inverse_order(vertex_order);
    split.stored_vertex = std::move(vertex_order);
    split.stored_face = std::move(face_order);
    std::vector<FaceGroup> groups;
    if (!group_faces(faces, split, groups)) return false;
    split.objects = lay_out_objects(groups, vertex_count);
    return true;
}

bool split_keeping_face_order(const Face* faces, uint32_t face_count, uint32_t vertex_count, Split3ds& split) {
    return split_in_order(faces, identity_order(vertex_count), identity_order(face_count), split) ||
           split_in_order(faces, middle_of_use_order(faces, face_count, vertex_count), identity_order(face_count),
                          split);
}

// With the faces sorted by lowest index, a new base is the current face's own lowest index, so
// grouping fails only if a single face spans more than the limit.
bool split_by_neighbourhood(const Face* faces, uint32_t face_count, uint32_t vertex_count, Split3ds& split) {
    std::vector<uint32_t> vertex_order = breadth_first_order(faces, face_count, vertex_count);
    std::vector<uint32_t> face_order = faces_by_lowest_file_index(faces, face_count, inverse_order(vertex_order));
    return split_in_order(faces, std::move(vertex_order), std::move(face_order), split);
}

}  // namespace

bool split_for_3ds(const Face* faces, uint32_t face_count, uint32_t vertex_count, Split3ds& split) {
    // This has to come first, since the steps after it use face corners as array subscripts
    // without checking them.
    if (!indices_below(faces, face_count, vertex_count)) return false;
    return split_keeping_face_order(faces, face_count, vertex_count, split) ||
           split_by_neighbourhood(faces, face_count, vertex_count, split);
}

}  // namespace veltrana
