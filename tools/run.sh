#!/usr/bin/env bash
# Installs what is missing, builds the release build and starts the viewer on the sample object.
# The viewer runs in the caller's folder: a relative OBJECT is found there and "save obj." writes there.
set -euo pipefail
caller="$PWD"
project="$(cd "$(dirname "$0")/.." && pwd)"
cd "$project"
bash tools/install_deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DVELTRANA_TESTS=OFF -DVELTRANA_BENCH=OFF >/dev/null
cmake --build build/release -j"$(nproc)" --target veltrana
cd "$caller"
[ $# -gt 0 ] || set -- "$project/samples/torus_knot.3ds"
exec "$project/build/release/veltrana" "$@"
