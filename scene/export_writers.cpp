/*
 * Turns one set of surface arrays into a complete file image in a byte vector, one assemble
 * function per format. The text formats append numbers through put_coordinates and put_unsigned,
 * while the binary ones copy positions and faces straight from memory, so they depend on Float3
 * and Face being packed as the format wants them. glTF works in two passes: GlbLayout fixes the
 * section sizes and glb_json describes them, then assemble_glb appends the sections in that same
 * order. Null texture coordinates mean there are none; STL and OFF ignore them. An empty result
 * says that the surface does not fit the format.
 */
#include "scene/export_writers.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <string>

#include "geometry/bounds.h"
#include "scene/byte_output.h"

namespace veltrana {

namespace {

constexpr std::size_t text_bytes_per_vertex = 48, text_bytes_per_face = 40;

// Puts a space before each value, so the caller's keyword needs none after it: "v" becomes "v 1
// 0.5 2". Reads count floats in a row, which callers supply by pointing at one member of a record
// whose members lie side by side.
void put_coordinates(Bytes& out, const float* values, int count) {
    for (int i = 0; i < count; ++i) {
        out.push_back(' ');
        put_shortest(out, values[i]);
    }
    out.push_back('\n');
}

// Corner numbers start at 1 in OBJ, so vertex 0 is written as 1, or as 1/1 with texture
// coordinates; both halves are equal because there is one "vt" line per vertex. The sum is taken
// in 64 bits so that the largest 32-bit index does not wrap to 0.
void put_obj_corner(Bytes& out, uint32_t vertex, bool with_uv) {
    out.push_back(' ');
    put_unsigned(out, uint64_t{vertex} + 1);
    if (!with_uv) return;
    out.push_back('/');
    put_unsigned(out, uint64_t{vertex} + 1);
}

// ---- PLY ----

constexpr uint8_t corners_per_face = 3;

// The properties must be listed in the order in which assemble_ply appends their bytes.
std::string ply_header(const SurfaceArrays& surface) {
    std::string header = "ply\nformat binary_little_endian 1.0\ncomment written by Veltrana\nelement vertex " +
                         std::to_string(surface.vertex_count) + "\nproperty float x\nproperty float y\nproperty float z\n";
    if (surface.tex_coords != nullptr) header += "property float u\nproperty float v\n";
    return header + "element face " + std::to_string(surface.face_count) +
           "\nproperty list uchar int vertex_indices\nend_header\n";
}

// ---- STL ----

constexpr std::size_t stl_header_bytes = 80, stl_bytes_per_face = 50;

// The unit normal of the face in the written coordinates, (0, 0, 0) for a face without area.
Float3 stl_face_normal(const Float3& a, const Float3& b, const Float3& c) {
    double u[3] = {double{b.x} - a.x, double{b.y} - a.y, double{b.z} - a.z};
    double v[3] = {double{c.x} - a.x, double{c.y} - a.y, double{c.z} - a.z};
    // The cross product fixes the side the normal points to: a = (0, 0, 0), b = (2, 0, 0), c = (0,
    // 3, 0) give (0, 0, 6), length 6 and the normal (0, 0, 1); swapping b and c turns it round.
    double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // The negated comparison also catches a NaN length, which length <= 0.0 would let through to
    // the division.
    if (!(length > 0.0) || !std::isfinite(length)) return {0.0f, 0.0f, 0.0f};
    return {static_cast<float>(n[0] / length), static_cast<float>(n[1] / length), static_cast<float>(n[2] / length)};
}

// ---- glTF ----

constexpr uint32_t glb_magic = 0x46546C67;  // "glTF"
constexpr uint32_t glb_version = 2;
constexpr uint32_t json_chunk_type = 0x4E4F534A, binary_chunk_type = 0x004E4942;
constexpr uint32_t float_component = 5126, unsigned_int_component = 5125;
constexpr uint32_t vertex_buffer_target = 34962, index_buffer_target = 34963;

// Rounds up to a multiple of four, as glTF asks of its chunks: 61 becomes 64 and 64 stays 64.
std::size_t padded_to_four(std::size_t bytes) { return (bytes + 3) & ~std::size_t{3}; }

std::string shortest_text(float value) {
    Bytes digits;
    put_shortest(digits, value);
    return std::string(digits.begin(), digits.end());
}

// JSON has no way to write NaN or infinity, so the three values must be finite; export_object
// checks the positions before a writer runs.
std::string float_triple(float x, float y, float z) {
    std::string text = "[";
    text.append(shortest_text(x)).append(",").append(shortest_text(y)).append(",").append(shortest_text(z));
    return text.append("]");
}

// POSITION needs the bounds of its accessor.
std::string position_bounds(const SurfaceArrays& surface) {
    auto [low, high] = bounding_box(surface.positions, surface.vertex_count);
    return "\"min\":" + float_triple(low.x, low.y, low.z) + ",\"max\":" + float_triple(high.x, high.y, high.z);
}

std::string buffer_view(std::size_t offset, std::size_t length, uint32_t target) {
    return "{\"buffer\":0,\"byteOffset\":" + std::to_string(offset) + ",\"byteLength\":" + std::to_string(length) +
           ",\"target\":" + std::to_string(target) + "}";
}

// Leaves the closing brace off, so that glb_json can add the bounds to the position accessor; the
// caller must append it.
std::string accessor(int view, uint32_t component, uint64_t count, const char* type) {
    return "{\"bufferView\":" + std::to_string(view) + ",\"componentType\":" + std::to_string(component) +
           ",\"count\":" + std::to_string(count) + ",\"type\":\"" + type + "\"";
}

struct GlbLayout {
    std::size_t position_bytes, index_bytes, uv_bytes;
    std::size_t total() const { return position_bytes + index_bytes + uv_bytes; }
};

// The views are numbered 0 positions, 1 indices, 2 texture coordinates, and each accessor has the
// number of its view; "indices" and TEXCOORD_0 refer to those numbers. For 4 vertices and 4 faces
// with texture coordinates the views start at 0, 48 and 96 and the buffer is 128 bytes long.
std::string glb_json(const SurfaceArrays& surface, const GlbLayout& layout) {
    bool uv = surface.tex_coords != nullptr;
    std::string attributes = std::string("\"POSITION\":0") + (uv ? ",\"TEXCOORD_0\":2" : "");
    std::string views = buffer_view(0, layout.position_bytes, vertex_buffer_target) + "," +
                        buffer_view(layout.position_bytes, layout.index_bytes, index_buffer_target);
    std::string accessors = accessor(0, float_component, surface.vertex_count, "VEC3") + "," +
                            position_bounds(surface) + "}," +
                            accessor(1, unsigned_int_component, 3 * uint64_t{surface.face_count}, "SCALAR") + "}";
    if (uv) {
        views.append(",").append(
            buffer_view(layout.position_bytes + layout.index_bytes, layout.uv_bytes, vertex_buffer_target));
        accessors.append(",").append(accessor(2, float_component, surface.vertex_count, "VEC2")).append("}");
    }
    return "{\"asset\":{\"version\":\"2.0\",\"generator\":\"Veltrana\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],"
           "\"nodes\":[{\"mesh\":0}],\"meshes\":[{\"primitives\":[{\"attributes\":{" +
           attributes + "},\"indices\":1,\"mode\":4}]}],\"buffers\":[{\"byteLength\":" +
           std::to_string(layout.total()) + "}],\"bufferViews\":[" + views + "],\"accessors\":[" + accessors + "]}";
}

void put_chunk_header(Bytes& out, std::size_t length, uint32_t type) {
    put32(out, static_cast<uint32_t>(length));
    put32(out, type);
}

}  // namespace

std::vector<uint8_t> assemble_obj(const SurfaceArrays& surface) {
    bool with_uv = surface.tex_coords != nullptr;
    constexpr std::string_view opening = "# written by Veltrana\n";
    Bytes out(opening.begin(), opening.end());
    out.reserve(text_bytes_per_vertex * surface.vertex_count * (with_uv ? 2 : 1) +
                text_bytes_per_face * surface.face_count);
    for (uint32_t i = 0; i < surface.vertex_count; ++i) {
        out.push_back('v');
        put_coordinates(out, &surface.positions[i].x, 3);
    }
    for (uint32_t i = 0; with_uv && i < surface.vertex_count; ++i) {
        put_text(out, "vt");
        put_coordinates(out, &surface.tex_coords[i].u, 2);
    }
    for (uint32_t f = 0; f < surface.face_count; ++f) {
        const Face& face = surface.faces[f];
        out.push_back('f');
        for (uint32_t vertex : {face.a, face.b, face.c}) put_obj_corner(out, vertex, with_uv);
        out.push_back('\n');
    }
    return out;
}

std::vector<uint8_t> assemble_ply(const SurfaceArrays& surface) {
    // The header declares the indices as int, which is signed, so a larger vertex number would
    // read back as negative.
    if (surface.vertex_count > uint32_t{INT32_MAX}) return {};
    Bytes out;
    std::string header = ply_header(surface);
    std::size_t vertex_bytes = surface.tex_coords != nullptr ? 20 : 12;
    out.reserve(header.size() + vertex_bytes * surface.vertex_count + 13 * std::size_t{surface.face_count});
    put_text(out, header);
    if (surface.tex_coords == nullptr) {
        put_records(out, surface.positions, sizeof(Float3) * surface.vertex_count);
    } else {
        for (uint32_t i = 0; i < surface.vertex_count; ++i) {
            put_records(out, &surface.positions[i], sizeof(Float3));
            put_records(out, &surface.tex_coords[i], sizeof(FileTexCoord));
        }
    }
    for (uint32_t f = 0; f < surface.face_count; ++f) {
        out.push_back(corners_per_face);
        put_records(out, &surface.faces[f], sizeof(Face));
    }
    return out;
}

std::vector<uint8_t> assemble_stl(const SurfaceArrays& surface) {
    Bytes out;
    out.reserve(stl_header_bytes + 4 + stl_bytes_per_face * surface.face_count);
    // A file that begins with "solid" is widely taken for text STL, so the title must begin with
    // another word; resize pads it with spaces to the fixed header length.
    std::string title = "binary STL written by Veltrana";
    title.resize(stl_header_bytes, ' ');
    put_text(out, title);
    put32(out, surface.face_count);
    for (uint32_t f = 0; f < surface.face_count; ++f) {
        const Face& face = surface.faces[f];
        const Float3 &a = surface.positions[face.a], &b = surface.positions[face.b], &c = surface.positions[face.c];
        // Normal and corners make 48 bytes, and the two attribute bytes bring the record to the
        // fixed 50. Corner numbers index positions directly, so each must be below vertex_count.
        const Float3 record[4] = {stl_face_normal(a, b, c), a, b, c};
        put_records(out, record, sizeof record);
        put16(out, 0);  // attribute bytes
    }
    return out;
}

std::vector<uint8_t> assemble_off(const SurfaceArrays& surface) {
    constexpr std::string_view opening = "OFF\n";
    Bytes out(opening.begin(), opening.end());
    out.reserve(text_bytes_per_vertex * surface.vertex_count + text_bytes_per_face * surface.face_count);
    put_unsigned(out, surface.vertex_count);
    out.push_back(' ');
    put_unsigned(out, surface.face_count);
    put_text(out, " 0\n");
    for (uint32_t i = 0; i < surface.vertex_count; ++i) {
        const Float3& p = surface.positions[i];
        put_shortest(out, p.x);
        put_coordinates(out, &p.y, 2);
    }
    for (uint32_t f = 0; f < surface.face_count; ++f) {
        const Face& face = surface.faces[f];
        out.push_back('3');
        for (uint32_t vertex : {face.a, face.b, face.c}) {
            out.push_back(' ');
            put_unsigned(out, vertex);
        }
        out.push_back('\n');
    }
    return out;
}

std::vector<uint8_t> assemble_glb(const SurfaceArrays& surface) {
    assert(surface.face_count > 0 && surface.vertex_count > 0);
    GlbLayout layout{sizeof(Float3) * std::size_t{surface.vertex_count}, sizeof(Face) * std::size_t{surface.face_count},
                     surface.tex_coords != nullptr ? sizeof(FileTexCoord) * std::size_t{surface.vertex_count} : 0};
    std::string json = glb_json(surface, layout);
    // Padding comes before the size check and the headers, since both count the padded text. JSON
    // is filled up with spaces, which a parser skips.
    json.resize(padded_to_four(json.size()), ' ');
    std::size_t binary_bytes = padded_to_four(layout.total());
    // The total covers the 12-byte file header, two 8-byte chunk headers and both chunks; it has
    // to fit the 32-bit length field written below.
    if (12 + 8 + json.size() + 8 + binary_bytes > UINT32_MAX) return {};
    Bytes out;
    out.reserve(12 + 8 + json.size() + 8 + binary_bytes);
    put32(out, glb_magic);
    put32(out, glb_version);
    put32(out, static_cast<uint32_t>(12 + 8 + json.size() + 8 + binary_bytes));
    put_chunk_header(out, json.size(), json_chunk_type);
    put_text(out, json);
    put_chunk_header(out, binary_bytes, binary_chunk_type);
    put_records(out, surface.positions, layout.position_bytes);
    put_records(out, surface.faces, layout.index_bytes);
    // These pairs cannot be copied as records like the sections before them, because v is flipped
    // on the way: 0.25 is stored as 0.75.
    for (uint32_t i = 0; surface.tex_coords != nullptr && i < surface.vertex_count; ++i) {
        put_float(out, surface.tex_coords[i].u);
        put_float(out, 1.0f - surface.tex_coords[i].v);
    }
    out.resize(out.size() + (binary_bytes - layout.total()), 0);
    return out;
}

}  // namespace veltrana
