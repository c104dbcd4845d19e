/*
 * Saves a mesh into a folder as ASC text, as a 3DS file and, when its faces carry chunk numbers,
 * as a list of those numbers. save_object_files first checks that the view positions are finite,
 * then saves the files one after another with a separate result for each, so a failure of one does
 * not stop the next. Each image is assembled whole in memory before write_into goes to the disk,
 * so a lack of memory there leaves that file unwritten. The 3DS image is first divided by
 * split_for_3ds, because its lists hold 16-bit counts and indices.
 */
#include "scene/object_writers.h"

#include <cassert>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <new>
#include <string_view>

#include "geometry/bounds.h"
#include "platform/files.h"
#include "scene/byte_output.h"
#include "scene/object_readers.h"
#include "scene/split_3ds.h"

namespace veltrana {

namespace {

constexpr const char* asc_file_name = "object.asc";
constexpr const char* file_3ds_name = "object.3ds";
constexpr const char* chunk_file_name = "chunks.bin";

// ---- ASC text ----

constexpr std::string_view asc_line_end = "\r\n";
constexpr std::string_view asc_opening =
    "Ambient light color: Red=0.3 Green=0.3 Blue=0.3\r\n"
    "Named Object: \"Object01\"\r\n";
constexpr std::string_view x_label = " :  X:  ";
constexpr std::string_view y_label = " Y:  ";
constexpr std::string_view z_label = " Z:  ";
constexpr std::string_view face_line_tail = "  AB:1 BC:1 CA:1  \r\nMaterial:\"r0g0b255a255\"\r\n";
constexpr int max_fraction_digits = 6;
// Estimates for one reserve call, not limits: longer lines only make the buffer grow.
constexpr std::size_t asc_bytes_per_vertex = 64, asc_bytes_per_face = 96, asc_spare_bytes = 65536;

// A number's minus sign takes the place of the label's last character, a space.
void put_labelled_real(Bytes& out, std::string_view label, float value) {
    put_text(out, label);
    std::string digits = asc_number_text(value);
    std::string_view rest = digits;
    // After " Y:  " the value 1.5 gives " Y:  1.5" and -1.5 gives " Y: -1.5". asc_number_text
    // returns at least a digit, a point and a digit, so front() has something to read.
    if (rest.front() == '-') {
        out.back() = '-';
        rest.remove_prefix(1);
    }
    put_text(out, rest);
}

void put_vertex_line(Bytes& out, uint32_t index, const Float3& p) {
    put_text(out, "Vertex  ");
    put_unsigned(out, index);
    put_labelled_real(out, x_label, p.x);
    put_labelled_real(out, y_label, p.y);
    put_labelled_real(out, z_label, p.z);
    put_text(out, asc_line_end);
}

void put_face_lines(Bytes& out, uint32_t index, const Face& face) {
    put_text(out, "Face ");
    put_unsigned(out, index);
    put_text(out, " :    A: ");
    put_unsigned(out, face.a);
    put_text(out, "  B:  ");
    put_unsigned(out, face.b);
    put_text(out, " C: ");
    put_unsigned(out, face.c);
    put_text(out, face_line_tail);
}

// ---- 3DS chunks ----

constexpr uint16_t editor_chunk_id = 0x3D3D;
constexpr uint16_t named_object_id = 0x4000;
constexpr uint16_t triangle_mesh_id = 0x4100;
constexpr uint16_t vertex_list_id = 0x4110;
constexpr uint16_t face_list_id = 0x4120;
constexpr uint64_t file_frame_bytes = 12;   // main and editor chunk headers
// Four headers of 6 bytes, 1 byte for the end of the name and 2 counts of 2 bytes make 29.
constexpr uint64_t object_frame_bytes = 29;  // four chunk headers, empty name, two list counts

// A chunk header whose length is filled in by close_chunk once its content is written.
std::size_t open_chunk(Bytes& out, uint16_t id) {
    // The start is kept as an offset, since a pointer would go stale when the buffer grows.
    std::size_t start = out.size();
    put16(out, id);
    put32(out, 0);
    return start;
}

void close_chunk(Bytes& out, std::size_t start) {
    // The length includes the 6 header bytes, so 2 bytes of content give 8. The cast loses
    // nothing, because assemble_3ds refuses a file whose total passes 32 bits.
    uint32_t length = static_cast<uint32_t>(out.size() - start);
    // Skips the 2-byte id and stores the length low byte first: 8 becomes 08 00 00 00.
    for (int i = 0; i < 4; ++i) out[start + 2 + i] = static_cast<uint8_t>(length >> (8 * i));
}

uint64_t file_3ds_bytes(const std::vector<Split3dsObject>& objects) {
    uint64_t bytes = file_frame_bytes;
    for (const Split3dsObject& object : objects) {
        // A vertex takes three 4-byte floats, a face three indices and a flags word of 2 bytes
        // each. One object of 8 vertices and 12 faces makes a file of 12 + 29 + 96 + 96 = 233
        // bytes.
        bytes += object_frame_bytes + 12 * uint64_t{object.vertex_count} + 8 * uint64_t{object.face_count};
    }
    return bytes;
}

void put_vertex_list(Bytes& out, const SurfaceArrays& surface, const Split3ds& split, const Split3dsObject& object) {
    std::size_t chunk = open_chunk(out, vertex_list_id);
    // Relies on the split keeping each object's counts within 16 bits; a larger one would be cut
    // off here.
    put16(out, static_cast<uint16_t>(object.vertex_count));
    for (uint32_t i = 0; i < object.vertex_count; ++i) {
        // stored_vertex leads from the place in the file to the vertex in the surface, and this
        // object's places start at first_vertex.
        const Float3& p = surface.positions[split.stored_vertex[object.first_vertex + i]];
        put_float(out, p.x);
        put_float(out, p.y);
        put_float(out, p.z);
    }
    close_chunk(out, chunk);
}

void put_face_list(Bytes& out, const SurfaceArrays& surface, const Split3ds& split, const Split3dsObject& object) {
    std::size_t chunk = open_chunk(out, face_list_id);
    put16(out, static_cast<uint16_t>(object.face_count));
    // The opposite way: from a surface vertex to its place in the file, then to its place in the
    // object. With first_vertex 65000, place 65010 becomes 10. The corners of a face must
    // therefore lie in the vertex range of its own object.
    auto local = [&](uint32_t vertex) { return static_cast<uint16_t>(split.file_index[vertex] - object.first_vertex); };
    for (uint32_t k = object.first_face; k < object.first_face + object.face_count; ++k) {
        const Face& face = surface.faces[split.stored_face[k]];
        put16(out, local(face.a));
        put16(out, local(face.b));
        put16(out, local(face.c));
        put16(out, 0);  // flags
    }
    close_chunk(out, chunk);
}

void put_mesh_object(Bytes& out, const SurfaceArrays& surface, const Split3ds& split, const Split3dsObject& object) {
    // Both chunks end at the same byte, so the outer length is 7 more than the inner one: a 6-byte
    // header and the name's 1 byte.
    std::size_t named = open_chunk(out, named_object_id);
    out.push_back(0);  // empty name
    std::size_t triangles = open_chunk(out, triangle_mesh_id);
    put_vertex_list(out, surface, split, object);
    put_face_list(out, surface, split, object);
    close_chunk(out, triangles);
    close_chunk(out, named);
}

// ---- files ----

// A block that cannot be had shows "Memory fail." and the file is not written.
template <typename Assemble>
bool assemble_or_report(Assemble&& assemble, Bytes& image, const Feedback& feedback) {
    // Assembly makes all its allocations inside this block, the tables of the 3DS split included,
    // and `image` is assigned only when it succeeds.
    try {
        image = assemble();
        return true;
    } catch (const std::bad_alloc&) {
        report_failure(feedback, memory_fail_text);
        return false;
    }
}

FileSave write_into(const std::string& folder, const char* name, const Bytes& image) {
    std::string path = (std::filesystem::path(folder) / name).string();
    WriteFault fault = write_whole_file(path, image.data(), image.size());
    // A folder or something else that is no regular file at the path counts as refused, other
    // faults as a failed write. The fault goes along so that the caller can tell them apart.
    switch (fault) {
        case WriteFault::none: return {SaveOutcome::written, fault};
        case WriteFault::folder:
        case WriteFault::not_regular_file: return {SaveOutcome::refused, fault};
        default: return {SaveOutcome::write_failed, fault};
    }
}

FileSave save_asc_file(const Mesh& mesh, const std::string& folder, const Feedback& feedback) {
    Bytes image;
    if (!assemble_or_report([&] { return assemble_asc(mesh); }, image, feedback)) return {SaveOutcome::no_memory};
    return write_into(folder, asc_file_name, image);
}

FileSave save_3ds_file(const Mesh& mesh, const std::string& folder, const Feedback& feedback) {
    Bytes image;
    if (!assemble_or_report([&] { return assemble_3ds(mesh); }, image, feedback)) return {SaveOutcome::no_memory};
    // Empty is how assemble_3ds says that the object does not fit the format; a real image has at
    // least its 12 bytes of outer headers.
    if (image.empty()) {
        report_failure(feedback, object_3ds_not_written_text);
        return {SaveOutcome::not_representable};
    }
    return write_into(folder, file_3ds_name, image);
}

FileSave save_chunk_file(const Mesh& mesh, const std::string& folder, const Feedback& feedback) {
    // Without chunks there is nothing to record, and the folder is left as it is.
    if (mesh.chunk_count == 0) return {SaveOutcome::not_needed};
    Bytes image;
    if (!assemble_or_report([&] { return assemble_chunk_file(mesh); }, image, feedback))
        return {SaveOutcome::no_memory};
    return write_into(folder, chunk_file_name, image);
}

}  // namespace

// Integer part of the magnitude truncated, then fraction digits by repeated x10 and truncation,
// stopping after a digit once nothing is left. In double every step is exact: a float's
// fraction has at most 24 significant bits and each x10 adds at most 3.
std::string asc_number_text(float value) {
    // Infinity and NaN have no digits to write and come out as 0.0.
    if (!std::isfinite(value)) value = 0.0f;
    // The sign comes from the value, as the whole part of -0.25 is 0 and would lose it. Negative
    // zero is not below 0 and gets no sign.
    std::string text = value < 0.0f ? "-" : "";
    float magnitude = std::fabs(value);
    float whole = std::trunc(magnitude);
    char digits[48];  // FLT_MAX has 39 integer digits
    // to_chars does not depend on the locale and writes no terminator, so written.ptr marks the
    // end of the digits.
    std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, whole, std::chars_format::fixed, 0);
    text.append(digits, written.ptr);
    text.push_back('.');
    double fraction = static_cast<double>(magnitude) - static_cast<double>(whole);
    // For 2.75 the fraction 0.75 gives 7, then 0.5 gives 5 and nothing is left: "2.75". The test
    // comes after the digit, so 3 becomes "3.0". Digits past the sixth are cut off, not rounded.
    for (int i = 0; i < max_fraction_digits; ++i) {
        fraction *= 10.0;
        double digit = std::trunc(fraction);
        text.push_back(static_cast<char>('0' + static_cast<int>(digit)));
        fraction -= digit;
        if (fraction == 0.0) break;
    }
    return text;
}

// The result only points into the mesh, so it is valid until those arrays are released or
// replaced.
SurfaceArrays on_screen_arrays(const Mesh& mesh) {
    assert(mesh.view_positions.records >= mesh.vertex_count && mesh.faces.records >= mesh.face_count);
    return {mesh.view_positions.data(), mesh.faces.data(), mesh.vertex_count, mesh.face_count};
}

std::vector<uint8_t> assemble_asc(const SurfaceArrays& surface) {
    Bytes out;
    out.reserve(asc_bytes_per_vertex * surface.vertex_count + asc_bytes_per_face * surface.face_count +
                asc_spare_bytes);
    put_text(out, asc_opening);
    put_text(out, "Tri-mesh, Vertices:  ");
    put_unsigned(out, surface.vertex_count);
    put_text(out, "  Faces:  ");
    put_unsigned(out, surface.face_count);
    put_text(out, "  \r\nVertex list: \r\n");
    // Vertices are numbered from 0 in array order, so the corner indices of the faces can be
    // written just as they are stored.
    for (uint32_t i = 0; i < surface.vertex_count; ++i) put_vertex_line(out, i, surface.positions[i]);
    put_text(out, "Face list: \r\n");
    for (uint32_t j = 0; j < surface.face_count; ++j) put_face_lines(out, j, surface.faces[j]);
    return out;
}

std::vector<uint8_t> assemble_3ds(const SurfaceArrays& surface) {
    Split3ds split;
    if (!split_for_3ds(surface.faces, surface.face_count, surface.vertex_count, split)) return {};
    uint64_t bytes = file_3ds_bytes(split.objects);
    // The main chunk's length field has 32 bits and covers the whole file. Checking before
    // anything is written also lets the reserve below be exact.
    if (bytes > std::numeric_limits<uint32_t>::max()) return {};
    Bytes out;
    out.reserve(bytes);
    std::size_t main = open_chunk(out, main_chunk_id);
    std::size_t editor = open_chunk(out, editor_chunk_id);
    for (const Split3dsObject& object : split.objects) put_mesh_object(out, surface, split, object);
    close_chunk(out, editor);
    close_chunk(out, main);
    return out;
}

std::vector<uint8_t> assemble_chunk_file(const Mesh& mesh) {
    // The file has no header or count: the number of face f stands at byte 2 x f, so that of face
    // 10 is at byte 20.
    assert(mesh.chunk_count != 0 && mesh.face_chunk.records >= mesh.face_count);
    Bytes out;
    out.reserve(2 * std::size_t{mesh.face_count});
    for (uint32_t f = 0; f < mesh.face_count; ++f) put16(out, mesh.face_chunk[f]);
    return out;
}

SaveReport save_object_files(const Mesh& mesh, const std::string& folder, const Feedback& feedback) {
    SaveReport report;
    // Checked before the first file, so bad positions leave all three unwritten with the same
    // outcome. Otherwise asc_number_text would turn them into zeros in the ASC file.
    if (!all_points_finite(mesh.view_positions.data(), mesh.vertex_count)) {
        report_failure(feedback, positions_not_finite_text);
        report.asc_file = report.file_3ds = report.chunk_file = FileSave{SaveOutcome::not_finite};
        return report;
    }
    report.asc_file = save_asc_file(mesh, folder, feedback);
    report.file_3ds = save_3ds_file(mesh, folder, feedback);
    report.chunk_file = save_chunk_file(mesh, folder, feedback);
    return report;
}

}  // namespace veltrana
