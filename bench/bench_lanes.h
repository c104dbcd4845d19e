#pragma once
// The lane width a benchmark runs at, from its argument (4 or 8); eight lanes are skipped
// where the processor has no AVX2.
#include <benchmark/benchmark.h>

#include "raster/raster.h"

namespace veltrana {

inline ShadingLanes benchmark_lanes(benchmark::State& state) {
    if (state.range(0) != 8) return ShadingLanes::four;
    if (widest_shading_lanes() != ShadingLanes::eight) state.SkipWithError("this processor has no AVX2");
    return ShadingLanes::eight;
}

inline void at_both_widths(benchmark::internal::Benchmark* b) { b->ArgName("lanes")->Arg(4)->Arg(8); }

}  // namespace veltrana
