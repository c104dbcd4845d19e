#!/usr/bin/env bash
# Installs what is missing, builds, and runs every check: the whole test suite in the release
# build; each fuzz target for FUZZ_SECONDS (default 30) under ASan and UBSan; the threaded tests
# (worker pool, fan-outs, normals, row tiles, a replay through every mode, the library's pictures)
# under ThreadSanitizer (the Python tests show as skipped there);
# and the whole test suite again under AddressSanitizer with UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS
trap 'echo "test command: $((SECONDS - started)) s"' EXIT
bash tools/install_deps.sh
jobs="$(nproc)"
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DVELTRANA_TESTS=ON -DVELTRANA_BENCH=ON >/dev/null
cmake --build build/release -j"$jobs"
ctest --test-dir build/release -j"$jobs" --output-on-failure --timeout 600

bash tools/fuzz.sh "${FUZZ_SECONDS:-30}"

threaded_tests='WorkerPool|FanOut|Normals|TilesAgainstBands|RowTiles|Threads\.|LibraryRender|StartUpMaps|python'
cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=Debug -DVELTRANA_THREAD_SANITIZE=ON -DCMAKE_CXX_FLAGS="-O1" \
  -DVELTRANA_TESTS=ON >/dev/null
cmake --build build/tsan -j"$jobs" --target veltrana test_app test_pipeline test_meshops test_e2e test_library veltrana_python
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build/tsan -j"$jobs" --output-on-failure --timeout 900 -R "$threaded_tests"

cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug -DVELTRANA_SANITIZE=ON -DCMAKE_CXX_FLAGS="-O1" \
  -DVELTRANA_TESTS=ON >/dev/null
cmake --build build/sanitize -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/sanitize -j"$jobs" --output-on-failure --timeout 900
