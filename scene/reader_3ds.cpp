#include <algorithm>
#include <array>
#include <cstring>

#include "scene/object_readers.h"

namespace veltrana {

namespace {

constexpr uint16_t editor_chunk_id = 0x3D3D;
constexpr uint16_t named_object_id = 0x4000;
constexpr uint16_t triangle_mesh_id = 0x4100;
constexpr uint16_t vertex_list_id = 0x4110;
constexpr uint16_t face_list_id = 0x4120;

constexpr std::size_t chunk_header_bytes = 6;
constexpr std::size_t list_count_bytes = 2;
constexpr std::size_t file_vertex_bytes = 12;
constexpr std::size_t file_face_bytes = 8;  // a, b, c, flags

uint16_t read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

uint32_t read32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

struct ChunkHeader {
    uint16_t id;
    std::size_t start, end;
};

// A mesh object lies five levels deep; only a file that hides objects inside the sub-chunks
// of face lists goes deeper, and one that does so this often is not taken for an object file.
constexpr std::size_t deepest_nesting = 64;

// Steps from chunk to chunk by their lengths, in and out of nesting levels. It remembers
// the ends of the chunks it has entered so that every chunk and every read is checked
// against the chunk it lies in; any length or count that does not fit breaks the walk.
// It needs no memory of its own, so reading a file cannot fail for want of it.
struct ChunkWalk {
    const uint8_t* image;
    std::size_t position = 0;
    std::array<std::size_t, deepest_nesting> open_ends{};  // outermost first
    std::size_t depth = 0;
    bool broken = false;
};

std::size_t innermost_end(const ChunkWalk& walk) { return walk.open_ends[walk.depth - 1]; }
std::size_t outermost_end(const ChunkWalk& walk) { return walk.open_ends[0]; }

void leave_finished_chunks(ChunkWalk& walk) {
    while (walk.depth != 0 && walk.position == innermost_end(walk)) --walk.depth;
}

bool break_walk(ChunkWalk& walk) {
    walk.broken = true;
    return false;
}

// Looks for the next chunk with `id` that starts before `bound`, stepping over the others.
bool seek_chunk(ChunkWalk& walk, uint16_t id, std::size_t bound, ChunkHeader& found) {
    for (;;) {
        leave_finished_chunks(walk);
        if (walk.depth == 0 || walk.position >= bound) return false;
        std::size_t room = innermost_end(walk) - walk.position;
        if (room < chunk_header_bytes) return break_walk(walk);
        const uint8_t* header = walk.image + walk.position;
        uint32_t length = read32(header + 2);
        if (length < chunk_header_bytes || length > room) return break_walk(walk);
        if (read16(header) == id) {
            found = {id, walk.position, walk.position + length};
            return true;
        }
        walk.position += length;
    }
}

bool enter_chunk(ChunkWalk& walk, const ChunkHeader& chunk) {
    if (walk.depth == deepest_nesting) return break_walk(walk);
    walk.open_ends[walk.depth++] = chunk.end;
    walk.position = chunk.start + chunk_header_bytes;
    return true;
}

// Hands out the next `count` bytes of the innermost chunk, or breaks the walk.
const uint8_t* take_bytes(ChunkWalk& walk, std::size_t count) {
    if (innermost_end(walk) - walk.position < count) {
        break_walk(walk);
        return nullptr;
    }
    const uint8_t* bytes = walk.image + walk.position;
    walk.position += count;
    return bytes;
}

// A count, then `count` records of `record_bytes` each, inside the innermost chunk.
const uint8_t* take_list(ChunkWalk& walk, std::size_t record_bytes, uint16_t& count) {
    const uint8_t* count_bytes = take_bytes(walk, list_count_bytes);
    if (count_bytes == nullptr) return nullptr;
    count = read16(count_bytes);
    return take_bytes(walk, record_bytes * count);
}

bool skip_object_name(ChunkWalk& walk) {
    const uint8_t* name = walk.image + walk.position;
    const void* terminator = std::memchr(name, 0, innermost_end(walk) - walk.position);
    if (terminator == nullptr) return break_walk(walk);
    walk.position += static_cast<const uint8_t*>(terminator) - name + 1;
    return true;
}

struct MeshObjectLists {
    const uint8_t* vertices;
    uint16_t vertex_count;
    const uint8_t* faces;
    uint16_t face_count;
};

// Inside a named object: its triangle mesh's vertex list and the face list after it.
// False without a break when the object holds no triangle mesh (a camera or a light).
bool read_object_lists(ChunkWalk& walk, MeshObjectLists& lists) {
    ChunkHeader object_chunk{}, mesh_chunk{}, vertex_chunk{}, face_chunk{};
    if (!seek_chunk(walk, named_object_id, outermost_end(walk), object_chunk)) return false;
    if (!enter_chunk(walk, object_chunk) || !skip_object_name(walk)) return false;
    std::size_t object_end = object_chunk.end;
    if (!seek_chunk(walk, triangle_mesh_id, object_end, mesh_chunk) || !enter_chunk(walk, mesh_chunk)) return false;
    if (!seek_chunk(walk, vertex_list_id, object_end, vertex_chunk) || !enter_chunk(walk, vertex_chunk)) return false;
    lists.vertices = take_list(walk, file_vertex_bytes, lists.vertex_count);
    if (lists.vertices == nullptr) return false;
    walk.position = vertex_chunk.end;
    if (!seek_chunk(walk, face_list_id, object_end, face_chunk) || !enter_chunk(walk, face_chunk)) return false;
    lists.faces = take_list(walk, file_face_bytes, lists.face_count);
    return lists.faces != nullptr;
}

bool has_more_objects(const ChunkWalk& walk) {
    return !walk.broken && walk.depth != 0 && walk.position < outermost_end(walk);
}

// Walks the image and calls `visit` for every mesh object in file order; false when the
// image is not a 3DS image or any chunk, name or list does not fit where it lies.
template <typename Visit>
bool walk_mesh_objects(const uint8_t* image, std::size_t size, Visit&& visit) {
    if (size < chunk_header_bytes || read16(image) != main_chunk_id || read32(image + 2) != size) return false;
    ChunkWalk walk{image};
    enter_chunk(walk, {main_chunk_id, 0, size});
    ChunkHeader editor{};
    if (!seek_chunk(walk, editor_chunk_id, size, editor)) return false;
    enter_chunk(walk, editor);
    while (has_more_objects(walk)) {
        MeshObjectLists lists{};
        if (read_object_lists(walk, lists)) visit(lists);
    }
    return !walk.broken;
}

uint16_t largest_index(const uint8_t* face) { return std::max({read16(face), read16(face + 2), read16(face + 4)}); }

}  // namespace

ObjectCounts pre_scan_3ds(const uint8_t* image, std::size_t size, bool count_objects) {
    ObjectCounts counts;
    uint64_t index_limit = 0;  // one past the largest face index, with its object's base
    bool walked = walk_mesh_objects(image, size, [&](const MeshObjectLists& lists) {
        for (uint16_t f = 0; f < lists.face_count; ++f) {
            uint64_t index = uint64_t{counts.vertex_count} + largest_index(lists.faces + f * file_face_bytes);
            index_limit = std::max(index_limit, index + 1);
        }
        counts.vertex_count += lists.vertex_count;
        counts.face_count += lists.face_count;
        ++counts.object_count;
    });
    if (!walked || index_limit > counts.vertex_count) return {};
    if (!count_objects) counts.object_count = 0;
    counts.accepted = true;
    return counts;
}

bool read_3ds(const uint8_t* image, std::size_t size, Face* faces, Float3* positions, uint16_t* face_chunk) {
    if (!pre_scan_3ds(image, size, false).accepted) return false;
    uint32_t base = 0, face_total = 0;
    uint16_t object_number = 0;
    walk_mesh_objects(image, size, [&](const MeshObjectLists& lists) {
        if (lists.vertex_count != 0) {
            std::memcpy(positions + base, lists.vertices, lists.vertex_count * file_vertex_bytes);
        }
        for (uint16_t f = 0; f < lists.face_count; ++f) {
            const uint8_t* face = lists.faces + f * file_face_bytes;
            faces[face_total] = {read16(face) + base, read16(face + 2) + base, read16(face + 4) + base};
            if (face_chunk != nullptr) face_chunk[face_total] = object_number;
            ++face_total;
        }
        base += lists.vertex_count;
        ++object_number;
    });
    return true;
}

}  // namespace veltrana
