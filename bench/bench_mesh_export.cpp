// "Export as..." on a finely divided torus of 1 and 10 million faces: each format's whole export
// (file coordinates, image, safe write), beside the open of the same torus from 3DS it is
// measured against, and assimp's exporters on the same arrays, which the own writers replace.
#include <assimp/Exporter.hpp>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/generated_meshes.h"
#include "meshops/prepare_object.h"
#include "platform/files.h"
#include "scene/mesh_export.h"
#include "scene/object_readers.h"

namespace veltrana {
namespace {

// rings x sides quads of two faces: 1,000,000 or 10,000,000 faces.
void make_fine_torus(Mesh& mesh, int64_t faces) {
    // A count other than 10,000,000 falls to the small torus: 2 x 2,500 x 2,000 is 10,000,000
    // faces and 2 x 500 x 1,000 is 1,000,000. The callers report their argument as the number of
    // faces, so a new size needs its own branch here or the rates come out wrong.
    if (faces == 10000000) {
        make_torus(mesh, 2500, 2000);
    } else {
        make_torus(mesh, 500, 1000);
    }
    // The own writers' arrays go through this frame by way of file_positions; assimp_scene_of
    // copies the mesh positions without it.
    mesh.file_frame.scale = 3.5;
    mesh.file_frame.offset[0] = 120.0;
}

// The name depends on the extension alone, so benchmarks of the same format share one path and
// each removes its file when it is done.
std::string scratch_file(const char* extension) {
    return (std::filesystem::temp_directory_path() / ("veltrana-bench-export" + std::string(extension))).string();
}

// Argument 0 is the format and argument 1 the face count. The format reaches export_object only
// through the extension of the path.
void bench_export_object(benchmark::State& state) {
    ExportFormat format = static_cast<ExportFormat>(state.range(0));
    Mesh mesh;
    make_fine_torus(mesh, state.range(1));
    std::string path = scratch_file(export_extension(format));
    for (auto _ : state) {
        ExportOutcome outcome = export_object(mesh, path);
        // The error marks the run as failed and ends the loop after this pass; the rest of the
        // body still runs.
        if (!outcome.written) state.SkipWithError(outcome.reason.c_str());
    }
    state.SetLabel(export_extension(format));
    state.SetItemsProcessed(state.iterations() * state.range(1));
    std::filesystem::remove(path);
}

// The writer alone: the file image from arrays in file coordinates.
void bench_assemble_export(benchmark::State& state) {
    ExportFormat format = static_cast<ExportFormat>(state.range(0));
    Mesh mesh;
    make_fine_torus(mesh, state.range(1));
    // Converted once ahead of the loop, so the timing leaves the conversion out. The surface below
    // only points into this vector and the mesh, and both must outlive the loop.
    std::vector<Float3> positions = file_positions(mesh);
    SurfaceArrays surface{positions.data(), mesh.faces.data(), mesh.vertex_count, mesh.face_count};
    for (auto _ : state) {
        // The image is a new vector in each pass, so its allocation and release are part of the
        // time.
        std::vector<uint8_t> image = assemble_export(format, surface);
        benchmark::DoNotOptimize(image.data());
    }
    state.SetLabel(export_extension(format));
    state.SetItemsProcessed(state.iterations() * state.range(1));
}

// The torus written as 3DS, then read and prepared as a load does.
void bench_open_3ds(benchmark::State& state) {
    Mesh mesh;
    make_fine_torus(mesh, state.range(0));
    std::string path = scratch_file(".3ds");
    // The file is written once, outside the timing. After an error here the loop runs no pass at
    // all.
    if (!export_object(mesh, path).written) state.SkipWithError("no 3DS file");
    for (auto _ : state) {
        // Image and mesh start empty in each pass, as in a first open, so reading the file and
        // allocating the arrays are both timed.
        std::vector<uint8_t> image;
        read_whole_file(path, image);
        Mesh loaded;
        std::string reason;
        if (build_object_from_file(object_file_at(path, image), true, loaded, {}, reason) != LoadStatus::loaded ||
            !prepare_object(loaded, TexProjection::xy, false, {}))
            state.SkipWithError("not loaded");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    std::filesystem::remove(path);
}

// The arrays as an assimp scene of one mesh, as its exporters take them.
std::unique_ptr<aiScene> assimp_scene_of(const Mesh& mesh) {
    // The scene owns all that is hung on it and its destructor frees it, so each array must come
    // from new[] and each single object from new.
    auto scene = std::make_unique<aiScene>();
    scene->mRootNode = new aiNode;
    scene->mRootNode->mNumMeshes = 1;
    // The root node refers to meshes by index; its one entry, 0, is the only mesh of the scene.
    scene->mRootNode->mMeshes = new unsigned[1]{0};
    scene->mNumMaterials = 1;
    scene->mMaterials = new aiMaterial*[1]{new aiMaterial};
    scene->mNumMeshes = 1;
    scene->mMeshes = new aiMesh*[1]{new aiMesh};
    aiMesh& out = *scene->mMeshes[0];
    out.mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    out.mNumVertices = mesh.vertex_count;
    out.mVertices = new aiVector3D[mesh.vertex_count];
    for (uint32_t i = 0; i < mesh.vertex_count; ++i)
        out.mVertices[i] = {mesh.positions[i].x, mesh.positions[i].y, mesh.positions[i].z};
    out.mNumFaces = mesh.face_count;
    out.mFaces = new aiFace[mesh.face_count];
    for (uint32_t f = 0; f < mesh.face_count; ++f) {
        out.mFaces[f].mNumIndices = 3;
        // Each face owns a separate array of three indices, which makes 1,000,000 small
        // allocations for 1,000,000 faces. They are made before the timed loop starts.
        out.mFaces[f].mIndices = new unsigned[3]{mesh.faces[f].a, mesh.faces[f].b, mesh.faces[f].c};
    }
    return scene;
}

// The format id is one of assimp's own export ids, bound at registration, so argument 0 is the
// face count here and not the format.
void bench_assimp_export(benchmark::State& state, const char* format_id) {
    Mesh mesh;
    make_fine_torus(mesh, state.range(0));
    std::unique_ptr<aiScene> scene = assimp_scene_of(mesh);
    Assimp::Exporter exporter;
    for (auto _ : state) {
        // The blob belongs to the exporter and lasts until its next export or its destruction, so
        // it must not be deleted here. The 0 asks for no extra processing steps.
        const aiExportDataBlob* blob = exporter.ExportToBlob(scene.get(), format_id, 0);
        if (blob == nullptr) state.SkipWithError(exporter.GetErrorString());
        benchmark::DoNotOptimize(blob);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Counts through the enumerators from 0 up to and including asc, so asc must stay the last one and
// the values must have no gaps; a format added after it would not be measured.
void export_formats(benchmark::internal::Benchmark* bench) {
    for (int64_t faces : {1000000, 10000000})
        for (int format = 0; format <= static_cast<int>(ExportFormat::asc); ++format) bench->Args({format, faces});
}

// One pass per case: without the fixed count the library would repeat each case until its minimum
// time is reached.
BENCHMARK(bench_export_object)->Apply(export_formats)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(bench_assemble_export)->Apply(export_formats)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(bench_open_3ds)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(bench_assimp_export, obj, "obj")->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(bench_assimp_export, ply_binary, "plyb")->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(bench_assimp_export, stl_binary, "stlb")->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(bench_assimp_export, glb, "glb2")->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace veltrana
