// The import library's readers on a torus of 10,000 and 1,000,000 faces written in each format
// in memory, read in this process; and the whole open, read and prepared to draw, from 3DS,
// binary PLY and binary STL, the formats a large scan comes in.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench/generated_meshes.h"
#include "meshops/prepare_object.h"
#include "scene/mesh_import.h"
#include "scene/object_readers.h"
#include "scene/object_writers.h"

namespace veltrana {
namespace {

using Image = std::vector<uint8_t>;

// Copies the bytes as they lie in memory, so numbers land in the byte order of the machine. The
// binary formats below need little-endian numbers and therefore a little-endian host.
void append(Image& image, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    image.insert(image.end(), bytes, bytes + size);
}

void append(Image& image, const std::string& text) { append(image, text.data(), text.size()); }

// std::to_string writes six digits after the point, so 0.5 becomes 0.500000 and a coordinate below
// half a millionth in size becomes zero.
std::string point_text(const Float3& p) {
    return std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(p.z);
}

// OBJ counts vertices from 1, hence the + 1 on each index: face 0, 1, 2 is written as "f 1 2 3".
Image obj_image(const Mesh& mesh) {
    Image image;
    for (const Float3& p : mesh.positions) append(image, "v " + point_text(p) + "\n");
    for (const Face& f : mesh.faces)
        append(image, "f " + std::to_string(f.a + 1) + " " + std::to_string(f.b + 1) + " " + std::to_string(f.c + 1) + "\n");
    return image;
}

// The counts in the second line must equal the lines written from the two arrays, or a reader
// would take faces for vertices. The closing 0 is the edge count, and indices start at 0 here.
Image off_image(const Mesh& mesh) {
    Image image;
    append(image, "OFF\n" + std::to_string(mesh.vertex_count) + " " + std::to_string(mesh.face_count) + " 0\n");
    for (const Float3& p : mesh.positions) append(image, point_text(p) + "\n");
    for (const Face& f : mesh.faces)
        append(image, "3 " + std::to_string(f.a) + " " + std::to_string(f.b) + " " + std::to_string(f.c) + "\n");
    return image;
}

// After the text header come 12 bytes for each vertex and 13 for each face: a count byte of 3 and
// three 4-byte indices. The structs are copied whole, so Float3 and Face must stay three packed
// 4-byte members in the order the header declares.
Image binary_ply_image(const Mesh& mesh) {
    Image image;
    append(image, "ply\nformat binary_little_endian 1.0\nelement vertex " + std::to_string(mesh.vertex_count) +
                      "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
                      std::to_string(mesh.face_count) + "\nproperty list uchar int vertex_indices\nend_header\n");
    append(image, mesh.positions.data(), mesh.vertex_count * sizeof(Float3));
    for (const Face& f : mesh.faces) {
        image.push_back(3);
        append(image, &f, sizeof f);
    }
    return image;
}

Image binary_stl_image(const Mesh& mesh) {
    // An 80-byte header and the 4-byte face count. The blanks keep the header from starting with
    // "solid", the word that opens a text STL; the count then overwrites the last four.
    Image image(84, ' ');
    std::memcpy(image.data() + 80, &mesh.face_count, 4);
    for (const Face& f : mesh.faces) {
        // STL shares no vertices: each face takes 48 bytes for a zero normal and its three
        // corners, and 2 attribute bytes follow. 1,000,000 faces give 84 + 50,000,000 bytes.
        const Float3 facet[4] = {{0, 0, 0}, mesh.positions[f.a], mesh.positions[f.b], mesh.positions[f.c]};
        append(image, facet, sizeof facet);
        image.insert(image.end(), 2, 0);
    }
    return image;
}

Image glb_image(const Mesh& mesh) {
    // Both arrays go into one buffer, positions first, so the size of the positions is also the
    // byte offset of the indices in the JSON below. The order of the two appends at the end must
    // match.
    std::size_t positions = mesh.vertex_count * sizeof(Float3), indices = mesh.face_count * sizeof(Face);
    std::string json = R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],)"
                       R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}],)"
                       R"("buffers":[{"byteLength":)" + std::to_string(positions + indices) + "}]," +
                       R"("bufferViews":[{"buffer":0,"byteLength":)" + std::to_string(positions) +
                       R"(},{"buffer":0,"byteOffset":)" + std::to_string(positions) + R"(,"byteLength":)" +
                       std::to_string(indices) + "}]," +
                       R"("accessors":[{"bufferView":0,"componentType":5126,"count":)" +
                       std::to_string(mesh.vertex_count) + R"(,"type":"VEC3","min":[-1,-1,-1],"max":[1,1,1]},)" +
                       R"({"bufferView":1,"componentType":5125,"count":)" + std::to_string(3 * mesh.face_count) +
                       R"(,"type":"SCALAR"}]})";
    // Chunks must end on a multiple of four bytes, and JSON is padded with blanks. A size of 401
    // gets (4 - 1) % 4 = 3 of them; a size of 400 gets 4 % 4 = 0, which the outer remainder is
    // for. This must come before the lengths are written, since they include the padding.
    json.append((4 - json.size() % 4) % 4, ' ');
    auto word = [](Image& image, uint32_t value) { append(image, &value, 4); };
    Image image;
    word(image, 0x46546C67);
    word(image, 2);
    // The length of the whole file: 12 bytes of file header, then an 8-byte chunk header before
    // the JSON and another before the binary data.
    word(image, static_cast<uint32_t>(12 + 8 + json.size() + 8 + positions + indices));
    word(image, static_cast<uint32_t>(json.size()));
    word(image, 0x4E4F534A);
    append(image, json);
    // The binary chunk needs no padding, as both arrays are made of 4-byte values.
    word(image, static_cast<uint32_t>(positions + indices));
    word(image, 0x004E4942);
    append(image, mesh.positions.data(), positions);
    append(image, mesh.faces.data(), indices);
    return image;
}

// The name gives the importer the file extension and also ends the benchmark's name.
struct Format {
    const char* name;
    Image (*encode)(const Mesh&);
};

constexpr Format formats[] = {{"mesh.obj", obj_image},        {"mesh.off", off_image},
                              {"mesh.ply", binary_ply_image}, {"mesh.stl", binary_stl_image},
                              {"mesh.glb", glb_image}};

// rings x sides for 10,000 and 1,000,000 faces.
void make_bench_torus(Mesh& mesh, int64_t faces) {
    // Any other count gets the 1,000,000-face torus, so the sizes registered below must be these
    // two.
    if (faces == 10000) make_torus(mesh, 100, 50);
    else make_torus(mesh, 1000, 500);
}

void bench_import(benchmark::State& state, const Format& format) {
    Mesh torus;
    make_bench_torus(torus, state.range(0));
    // Encoded once before the loop, so only the import is timed.
    Image image = format.encode(torus);
    for (auto _ : state) {
        ImportedObject object;
        if (import_object_image_here(image, format.name, ImportFiles::image_only, object).fault != ImportFault::none)
            state.SkipWithError("refused");
        benchmark::DoNotOptimize(object.positions.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    // Bytes per second relate to the encoded image, whose size differs by format for the same
    // torus; faces per second compare the formats directly.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(image.size()));
}

void bench_open_ready_to_draw(benchmark::State& state, const char* name) {
    Mesh torus;
    make_bench_torus(torus, state.range(0));
    std::string path = name;
    // The comma expression first fills view_positions and then yields the 3DS image; the PLY and
    // STL encoders read positions and need no such copy. A name other than the first two is
    // encoded as STL.
    Image image = path == "mesh.3ds" ? (std::copy_n(torus.positions.data(), torus.vertex_count, torus.view_positions.data()),
                                        assemble_3ds(torus))
                  : path == "mesh.ply" ? binary_ply_image(torus)
                                       : binary_stl_image(torus);
    for (auto _ : state) {
        Mesh mesh;
        std::string reason;
        // The image comes from memory, so the benchmark writes no file. Preparing starts only when
        // the load succeeded, and a failure of either one ends the run.
        if (build_object_from_file(object_file_at(path, image), true, mesh, {}, reason) != LoadStatus::loaded ||
            !prepare_object(mesh, TexProjection::xy, false, {}))
            state.SkipWithError("not opened");
        benchmark::DoNotOptimize(mesh.edges.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Registered by calls rather than macros, as the names are put together from the table, such as
// bench_import/mesh.obj/10000.
void register_benchmarks() {
    for (const Format& format : formats) {
        benchmark::RegisterBenchmark((std::string("bench_import/") + format.name).c_str(), bench_import, format)
            ->Arg(10000)
            ->Arg(1000000)
            ->Unit(benchmark::kMillisecond);
    }
    for (const char* name : {"mesh.3ds", "mesh.ply", "mesh.stl"}) {
        benchmark::RegisterBenchmark((std::string("bench_open_ready_to_draw/") + name).c_str(), bench_open_ready_to_draw,
                                     name)
            ->Arg(1000000)
            ->Unit(benchmark::kMillisecond);
    }
}

// Its initialiser runs before main, which puts the benchmarks in the registry before the library
// looks for them. The comma turns the void call into a value; formats is constexpr and so already
// filled at that time.
const bool registered = (register_benchmarks(), true);

}  // namespace
}  // namespace veltrana
