#!/usr/bin/env python3
"""Times veltrana.render on the sample object (256 x 256, mode 18) against the C++ call of the
same picture, bench_library_render_rgb of the benchmark program, at the same thread count. The
two alternate for a few rounds and the fastest round of each counts, so that a busy machine
slows both alike.
    PYTHONPATH=build/release/python /usr/bin/python3 tools/time_python_render.py build/release [THREADS [ROUNDS]]
"""
import json
import pathlib
import subprocess
import sys
import time

import veltrana

SAMPLE = pathlib.Path(__file__).resolve().parents[1] / "samples" / "torus_knot.3ds"


def python_seconds_per_call(mesh, threads, calls=100):
    start = time.perf_counter()
    for _ in range(calls):
        veltrana.render(mesh, threads=threads)
    return (time.perf_counter() - start) / calls


def cpp_seconds_per_call(build_dir, threads):
    bench = pathlib.Path(build_dir) / "bench" / "veltrana_bench"
    result = subprocess.run([str(bench), f"--benchmark_filter=bench_library_render_rgb/{threads}/",
                             "--benchmark_min_time=0.5", "--benchmark_format=json"],
                            check=True, capture_output=True, text=True)
    run = json.loads(result.stdout)["benchmarks"][0]
    assert run["time_unit"] == "us"
    return run["real_time"] / 1e6


def main():
    build_dir = sys.argv[1] if len(sys.argv) > 1 else "build/release"
    threads = int(sys.argv[2]) if len(sys.argv) > 2 else 1
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    mesh = veltrana.load(str(SAMPLE))
    python_seconds_per_call(mesh, threads, 20)
    cpp, python = float("inf"), float("inf")
    for _ in range(rounds):
        cpp = min(cpp, cpp_seconds_per_call(build_dir, threads))
        python = min(python, python_seconds_per_call(mesh, threads))
    print(f"threads={threads} cpp_us={cpp * 1e6:.1f} python_us={python * 1e6:.1f} "
          f"python_over_cpp={100 * (python / cpp - 1):+.2f}%")


if __name__ == "__main__":
    main()
