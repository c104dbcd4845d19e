#pragma once
// What every object fuzz target does with an object that was read: prepare it as a load does,
// write it back in both formats and every export format and read the 3DS and ASC images again. A written image that does
// not read back to the same object is a finding, as a crash is.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "meshops/prepare_object.h"
#include "scene/mesh.h"
#include "scene/object_readers.h"
#include "scene/mesh_export.h"
#include "scene/object_writers.h"

namespace veltrana::fuzzing {

[[noreturn]] inline void finding(const char* what) {
    std::fprintf(stderr, "round trip: %s\n", what);
    std::abort();
}

// The projection a load uses, taken from the input so that each one is exercised.
inline TexProjection projection_from(const uint8_t* data, std::size_t size) {
    return static_cast<TexProjection>(size == 0 ? 0 : data[size - 1] % 4);
}

// As a frame at the rest position leaves it: the on-screen form the writers save.
inline void place_at_rest(Mesh& mesh) {
    std::copy_n(mesh.positions.data(), mesh.vertex_count, mesh.view_positions.data());
}

inline void expect_same_faces(const Mesh& written, const Mesh& read_back) {
    if (read_back.vertex_count != written.vertex_count || read_back.face_count != written.face_count)
        finding("the counts changed");
    if (std::memcmp(read_back.faces.data(), written.faces.data(), written.face_count * sizeof(Face)) != 0)
        finding("the faces changed");
}

// The 3DS image holds the floats themselves: every bit comes back.
inline void check_3ds_write_back(const Mesh& mesh) {
    std::vector<uint8_t> image = assemble_3ds(mesh);
    if (image.empty()) return;  // beyond the subset's limits, which the writer reports
    Mesh back;
    if (!build_mesh_from_image(image, false, false, back, {})) finding("the written 3DS image is refused");
    expect_same_faces(mesh, back);
    if (std::memcmp(back.positions.data(), mesh.view_positions.data(), mesh.vertex_count * sizeof(Float3)) != 0)
        finding("the 3DS positions changed");
}

// The ASC text truncates to six fraction digits and writes what is not finite as 0.0.
inline bool close_enough(float written, float read_back) {
    if (!std::isfinite(written)) return read_back == 0.0f;
    return std::fabs(read_back - written) <= 2e-6f * std::max(1.0f, std::fabs(written));
}

inline void check_asc_write_back(const Mesh& mesh) {
    std::vector<uint8_t> text = assemble_asc(mesh);
    Mesh back;
    if (!build_mesh_from_image(text, true, false, back, {})) finding("the written ASC text is refused");
    expect_same_faces(mesh, back);
    for (uint32_t i = 0; i < mesh.vertex_count; ++i) {
        const Float3 &w = mesh.view_positions[i], &b = back.positions[i];
        if (!close_enough(w.x, b.x) || !close_enough(w.y, b.y) || !close_enough(w.z, b.z))
            finding("an ASC position moved");
    }
}

// Every export format is assembled from the file's coordinates; the 3DS one gives them back
// bit for bit, whatever the fits made of them.
inline void check_export_write_back(const Mesh& mesh) {
    std::vector<Float3> positions = file_positions(mesh);
    SurfaceArrays surface{positions.data(), mesh.faces.data(), mesh.vertex_count, mesh.face_count};
    for (int format = 0; format <= static_cast<int>(ExportFormat::asc); ++format) {
        if (mesh.face_count == 0 && static_cast<ExportFormat>(format) == ExportFormat::glb) continue;
        std::vector<uint8_t> image = assemble_export(static_cast<ExportFormat>(format), surface);
        if (static_cast<ExportFormat>(format) != ExportFormat::file_3ds || image.empty()) continue;
        Mesh back;
        if (!build_mesh_from_image(image, false, false, back, {})) finding("the exported 3DS image is refused");
        expect_same_faces(mesh, back);
        if (mesh.vertex_count != 0 &&
            std::memcmp(back.positions.data(), positions.data(), mesh.vertex_count * sizeof(Float3)) != 0)
            finding("the exported 3DS positions changed");
    }
}

inline void prepare_and_write_back(Mesh& mesh, TexProjection projection) {
    if (!prepare_object(mesh, projection, false, {})) return;  // no memory for the edges: reported
    place_at_rest(mesh);
    check_3ds_write_back(mesh);
    check_asc_write_back(mesh);
    check_export_write_back(mesh);
}

}  // namespace veltrana::fuzzing
