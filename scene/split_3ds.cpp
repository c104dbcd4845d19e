#include "scene/split_3ds.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace veltrana {

namespace {

constexpr uint32_t not_used = std::numeric_limits<uint32_t>::max();

struct FaceGroup {
    uint32_t first_face, face_count, base;
};

uint32_t lowest_file_index(const Face& face, const std::vector<uint32_t>& file_index) {
    return std::min({file_index[face.a], file_index[face.b], file_index[face.c]});
}

uint32_t highest_file_index(const Face& face, const std::vector<uint32_t>& file_index) {
    return std::max({file_index[face.a], file_index[face.b], file_index[face.c]});
}

// Entry f: the smallest file index named by faces f and later, the highest base they all allow.
std::vector<uint32_t> lowest_from_each_face(const Face* faces, uint32_t face_count,
                                            const std::vector<uint32_t>& file_index) {
    std::vector<uint32_t> lowest(face_count);
    uint32_t running = not_used;
    for (uint32_t f = face_count; f-- > 0;) {
        running = std::min(running, lowest_file_index(faces[f], file_index));
        lowest[f] = running;
    }
    return lowest;
}

// Faces in order into groups of one base each; the first group starts at base 0 and may stay
// without faces when the first face is out of its reach.
bool group_faces(const Face* faces, uint32_t face_count, const std::vector<uint32_t>& file_index,
                 std::vector<FaceGroup>& groups) {
    std::vector<uint32_t> lowest = lowest_from_each_face(faces, face_count, file_index);
    groups.assign(1, {0, 0, 0});
    uint32_t base = 0;
    for (uint32_t f = 0; f < face_count; ++f) {
        uint32_t highest = highest_file_index(faces[f], file_index);
        bool out_of_reach = highest - base > max_3ds_list_count;
        if (out_of_reach || groups.back().face_count == max_3ds_list_count) {
            if (out_of_reach) base = lowest[f];
            if (highest - base > max_3ds_list_count) return false;
            groups.push_back({f, 0, base});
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
        uint32_t end = k + 1 < groups.size() ? groups[k + 1].base : vertex_count;
        uint32_t stored = std::min(end - group.base, max_3ds_list_count);
        objects.push_back({group.first_face, group.face_count, group.base, stored});
        uint32_t after_faces = group.first_face + group.face_count;
        for (uint32_t from = group.base + stored; from < end;) {
            uint32_t run = std::min(end - from, max_3ds_list_count);
            objects.push_back({after_faces, 0, from, run});
            from += run;
        }
    }
    return objects;
}

std::vector<uint32_t> mesh_order(uint32_t vertex_count) {
    std::vector<uint32_t> order(vertex_count);
    std::iota(order.begin(), order.end(), 0u);
    return order;
}

// By first + last face that uses the vertex, then by index; unused vertices last.
std::vector<uint32_t> middle_of_use_order(const Face* faces, uint32_t face_count, uint32_t vertex_count) {
    std::vector<uint32_t> first_use(vertex_count, not_used), last_use(vertex_count, 0);
    for (uint32_t f = 0; f < face_count; ++f) {
        for (uint32_t v : {faces[f].a, faces[f].b, faces[f].c}) {
            first_use[v] = std::min(first_use[v], f);
            last_use[v] = f;
        }
    }
    auto middle = [&](uint32_t v) {
        return first_use[v] == not_used ? std::numeric_limits<uint64_t>::max() : uint64_t{first_use[v]} + last_use[v];
    };
    std::vector<uint32_t> order = mesh_order(vertex_count);
    std::sort(order.begin(), order.end(), [&](uint32_t p, uint32_t q) {
        uint64_t mp = middle(p), mq = middle(q);
        return mp != mq ? mp < mq : p < q;
    });
    return order;
}

bool indices_below(const Face* faces, uint32_t face_count, uint32_t vertex_count) {
    return std::all_of(faces, faces + face_count, [&](const Face& face) {
        return face.a < vertex_count && face.b < vertex_count && face.c < vertex_count;
    });
}

bool split_in_order(const Face* faces, uint32_t face_count, std::vector<uint32_t>&& order, Split3ds& split) {
    uint32_t vertex_count = static_cast<uint32_t>(order.size());
    split.stored_vertex = std::move(order);
    split.file_index.assign(vertex_count, 0);
    for (uint32_t i = 0; i < vertex_count; ++i) split.file_index[split.stored_vertex[i]] = i;
    std::vector<FaceGroup> groups;
    if (!group_faces(faces, face_count, split.file_index, groups)) return false;
    split.objects = lay_out_objects(groups, vertex_count);
    return true;
}

}  // namespace

bool split_for_3ds(const Face* faces, uint32_t face_count, uint32_t vertex_count, Split3ds& split) {
    if (!indices_below(faces, face_count, vertex_count)) return false;
    return split_in_order(faces, face_count, mesh_order(vertex_count), split) ||
           split_in_order(faces, face_count, middle_of_use_order(faces, face_count, vertex_count), split);
}

}  // namespace veltrana
