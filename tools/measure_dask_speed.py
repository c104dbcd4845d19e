#!/usr/bin/env python3
"""Times veltrana.dask.render_files on a local cluster of one worker process against one of three
(one thread each, loopback only): the sample models of ../shared/models, each repeated as many
times as it takes for FILES files, drawn from 8 turns at 256 x 256 with their PNG files written
(375 files: 3,000 pictures). The two clusters alternate for a few rounds, each started and warmed
up (every worker draws a file) before its clock starts; every round prints both times and their
ratio, with the machine's load before it, and beside them the same pictures from the batch command
in one process on one thread and on three, to tell what the machine gives three processors.
    PYTHONPATH=build/release/python /usr/bin/python3 tools/measure_dask_speed.py [ROUNDS [FILES [MODELS_DIR]]]
"""
import os
import pathlib
import subprocess
import sys
import tempfile
import time

import distributed

import veltrana
import veltrana.dask

SOURCE_DIR = pathlib.Path(__file__).resolve().parents[1]
MODELS_DIR = SOURCE_DIR.parent / "shared" / "models"
PROGRAM = SOURCE_DIR / "build" / "release" / "veltrana"
VIEWS, SIZE = 8, 256


def sample_models(models_dir):
    """The object files of the folder that load."""
    models = []
    for path in sorted(pathlib.Path(models_dir).iterdir()):
        try:
            veltrana.load(str(path))
            models.append(str(path))
        except veltrana.Error:
            pass
    return models


def warm_up(file, out_dir):
    """A worker's first picture, which builds what every later one copies."""
    veltrana.render_file(file, out_dir, views=1, stem="warm-up")


def seconds_to_draw(workers, files):
    """Seconds that a cluster of `workers` one-thread worker processes takes to draw the files."""
    with veltrana.dask.local_cluster(workers) as cluster, \
            distributed.Client(cluster) as client, tempfile.TemporaryDirectory() as out_dir:
        client.wait_for_workers(workers)
        client.run(warm_up, files[0], out_dir)
        start = time.perf_counter()
        reports = veltrana.dask.render_files(client, files, out_dir, width=SIZE, height=SIZE, views=VIEWS)
        seconds = time.perf_counter() - start
    failed = [report for report in reports if report["status"] != "ok"]
    if failed:
        sys.exit(f"{failed[0]['file']}: {failed[0]['error']}")
    return seconds


def seconds_of_batch_command(threads, files):
    """Seconds that `veltrana render` takes for the files on `threads` threads in one process."""
    with tempfile.TemporaryDirectory() as out_dir:
        start = time.perf_counter()
        subprocess.run([str(PROGRAM), "render", *files, "--threads", str(threads), "--size", f"{SIZE}x{SIZE}",
                        "--views", str(VIEWS), "--out", out_dir], check=True, stderr=subprocess.DEVNULL)
        return time.perf_counter() - start


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    file_count = int(sys.argv[2]) if len(sys.argv) > 2 else 375
    models = sample_models(sys.argv[3] if len(sys.argv) > 3 else MODELS_DIR)
    if not models:
        sys.exit("no sample models to draw")
    files = [models[i % len(models)] for i in range(file_count)]
    pictures = file_count * VIEWS
    print(f"{len(models)} models, {file_count} files, {pictures} pictures of {SIZE} x {SIZE}, "
          f"{os.cpu_count()} processors")
    for round_number in range(1, rounds + 1):
        load = os.getloadavg()[0]
        one = seconds_to_draw(1, files)
        three = seconds_to_draw(3, files)
        print(f"round {round_number}: load {load:.1f}; 1 worker {one:.2f} s ({pictures / one:.0f} pictures/s), "
              f"3 workers {three:.2f} s ({pictures / three:.0f} pictures/s), {one / three:.2f} times as fast",
              flush=True)
        if PROGRAM.exists():
            one, three = seconds_of_batch_command(1, files), seconds_of_batch_command(3, files)
            print(f"  veltrana render: 1 thread {one:.2f} s, 3 threads {three:.2f} s, {one / three:.2f} times as fast",
                  flush=True)


if __name__ == "__main__":
    main()
