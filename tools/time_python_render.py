#!/usr/bin/env python3
"""Times veltrana.render on the sample object (256 x 256, mode 18) against the C++ call of the
same picture, bench_library_render_rgb of the benchmark program, at the same thread count. The
two alternate in pairs (C++, Python, C++, Python ...), each timed for about half a second, so that
a busy machine slows both alike; every pair is printed, then the median of the pairs' ratios.
    PYTHONPATH=build/release/python /usr/bin/python3 tools/time_python_render.py build/release [THREADS [PAIRS]]
"""
import json
import pathlib
import statistics
import subprocess
import sys
import time

import veltrana

SAMPLE = pathlib.Path(__file__).resolve().parents[1] / "samples" / "torus_knot.3ds"
SECONDS_PER_TIMING = 0.5


def python_seconds_per_call(mesh, threads, least_seconds=SECONDS_PER_TIMING):
    calls, start = 0, time.perf_counter()
    while True:
        veltrana.render(mesh, threads=threads)
        calls += 1
        elapsed = time.perf_counter() - start
        if elapsed >= least_seconds:
            return elapsed / calls


def cpp_seconds_per_call(build_dir, threads):
    bench = pathlib.Path(build_dir) / "bench" / "veltrana_bench"
    result = subprocess.run([str(bench), f"--benchmark_filter=bench_library_render_rgb/{threads}/",
                             f"--benchmark_min_time={SECONDS_PER_TIMING}", "--benchmark_format=json"],
                            check=True, capture_output=True, text=True)
    run = json.loads(result.stdout)["benchmarks"][0]
    assert run["time_unit"] == "us"
    return run["real_time"] / 1e6


def main():
    build_dir = sys.argv[1] if len(sys.argv) > 1 else "build/release"
    threads = int(sys.argv[2]) if len(sys.argv) > 2 else 1
    pairs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    mesh = veltrana.load(str(SAMPLE))
    python_seconds_per_call(mesh, threads, 0.1)
    ratios = []
    for pair in range(1, pairs + 1):
        cpp = cpp_seconds_per_call(build_dir, threads)
        python = python_seconds_per_call(mesh, threads)
        ratios.append(python / cpp)
        print(f"pair {pair}: cpp_us={cpp * 1e6:.1f} python_us={python * 1e6:.1f} "
              f"python_over_cpp={100 * (python / cpp - 1):+.2f}%", flush=True)
    print(f"threads={threads} pairs={pairs} median python_over_cpp={100 * (statistics.median(ratios) - 1):+.2f}%")


if __name__ == "__main__":
    main()
