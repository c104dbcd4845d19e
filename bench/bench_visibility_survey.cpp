// The visibility surveys on pyramob (or the generated torus where the shared models are
// absent): a few views on one thread, to price one view of each survey, and the whole
// commands on the pool.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "bench/generated_meshes.h"
#include "meshops/inside_surfaces.h"
#include "meshops/prepare_object.h"
#include "meshops/visibility_survey.h"
#include "platform/files.h"
#include "scene/object_readers.h"

namespace veltrana {
namespace {

const Mesh& survey_mesh() {
    static Mesh mesh = [] {
        Mesh m;
        std::vector<uint8_t> image;
        const char* models = std::getenv("VELTRANA_MODELS_DIR");  // where the build's folder has none
        std::filesystem::path model = std::filesystem::path(models != nullptr ? models : VELTRANA_MODELS_DIR) / "pyramob.3DS";
        if (read_whole_file(model.string(), image) != ReadFault::none || !build_mesh_from_image(image, false, true, m, {}))
            make_torus(m, 150, 100);
        prepare_object(m, TexProjection::xy, false, {});
        return m;
    }();
    return mesh;
}

SurveyObject survey_object() {
    const Mesh& m = survey_mesh();
    return {m.positions.data(), m.vertex_count, m.faces.data(), m.face_count};
}

// Eight views spread over the table, on the calling thread alone.
template <typename Survey>
void bench_views(benchmark::State& bench, const std::vector<SurveyView>& table, Survey&& survey) {
    std::vector<SurveyView> views;
    for (std::size_t i = 0; i < 8; ++i) views.push_back(table[i * table.size() / 8]);
    WorkerPool single;
    Feedback quiet{};
    std::vector<uint8_t> seen;
    for (auto _ : bench) survey(survey_object(), views, single, SurveyProgress{quiet, ""}, seen);
    bench.counters["faces"] = survey_mesh().face_count;
   
    bench.counters["views/s"] = benchmark::Counter(8.0 * static_cast<double>(bench.iterations()), benchmark::Counter::kIsRate);
}

void bench_face_survey_views(benchmark::State& bench) { bench_views(bench, inside_face_views(), survey_seen_faces); }
BENCHMARK(bench_face_survey_views)->Unit(benchmark::kMillisecond)->UseRealTime();

void bench_vertex_survey_views(benchmark::State& bench) {
    bench_views(bench, inside_vertex_views(), survey_seen_vertices);
}
BENCHMARK(bench_vertex_survey_views)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole commands' surveys on a pool of all usable processors.
void bench_whole_survey(benchmark::State& bench) {
    WorkerPool pool;
    start_worker_pool(pool, std::max(usable_processor_count(), 4) - 1);
    Feedback quiet{};
    for (auto _ : bench) {
        Mesh copy;
        const Mesh& m = survey_mesh();
        copy.vertex_count = m.vertex_count;
        copy.face_count = m.face_count;
        allocate_block(copy.positions, m.vertex_count, position_spare_bytes);
        allocate_block(copy.faces, m.face_count, wide_spare_bytes);
        std::copy_n(m.positions.data(), m.vertex_count, copy.positions.data());
        std::copy_n(m.faces.data(), m.face_count, copy.faces.data());
        if (bench.range(0) == 0) remove_inside_faces(copy, pool, quiet);
        else mark_inside_vertices(copy, pool, quiet);
    }
}
BENCHMARK(bench_whole_survey)->ArgName("vertices")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace veltrana
