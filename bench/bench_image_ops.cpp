// The motion-blur pass that replaces the frame clear, and the texture scroll of a drag.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "pipeline/image_ops.h"
#include "platform/memory.h"
#include "scene/surface_maps.h"

namespace veltrana {
namespace {

// Measures two in-place image operations on plain memory, with no program state: the blur on a
// view-sized frame of random pixels, the scroll on one texture. Each iteration works on what the
// last one left, so the content drifts but the amount of data stays the same.
constexpr int view_width = 1488;
constexpr int view_height = 980;

void bench_motion_blur(benchmark::State& state) {
    Block<uint32_t> frame;
    if (!allocate_block(frame, std::size_t(view_width) * view_height)) {
        state.SkipWithError("no frame");
        return;
    }
    // A fixed seed gives every run the same starting pixels.
    std::mt19937 generator(7);
    for (uint32_t& pixel : frame) pixel = generator();
    for (auto _ : state) {
        motion_blur(frame.data(), view_width, view_height, 1);
        benchmark::ClobberMemory();
    }
    // Four bytes a pixel: 5,832,960 bytes for each iteration.
    state.SetBytesProcessed(int64_t(state.iterations()) * view_width * view_height * 4);
}
BENCHMARK(bench_motion_blur)->Unit(benchmark::kMicrosecond);

void bench_scroll_texture(benchmark::State& state) {
    std::vector<uint32_t> texture(map_texels);
    for (int i = 0; i < map_texels; ++i) texture[i] = uint32_t(i);
    const int dx = int(state.range(0)), dy = int(state.range(1));
    for (auto _ : state) {
        scroll_texture(texture, dx, dy);
        benchmark::ClobberMemory();
    }
}
// A diagonal, a purely vertical and a purely horizontal drag.
BENCHMARK(bench_scroll_texture)->Unit(benchmark::kMicrosecond)->Args({3, -2})->Args({0, 1})->Args({-5, 0});

}  // namespace
}  // namespace veltrana
