#!/usr/bin/env bash
# Installs what is missing, builds the release build and starts the viewer on the sample object.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install_deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DVELTRANA_TESTS=OFF -DVELTRANA_BENCH=OFF >/dev/null
cmake --build build/release -j"$(nproc)" --target veltrana
exec build/release/veltrana "${@:-samples/torus_knot.3ds}"
