#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer under ASan and UBSan and runs each for SECONDS
# (default 30), all at once. Each starts from the seeds of tests/fuzz/make_seeds.py and the
# corpus it grew in earlier runs (build/fuzz/corpus/TARGET). Any crash, leak, sanitizer report,
# failed round trip or input slower than 10 s is a finding: it is saved as
# build/fuzz/findings/TARGET-*, the fuzzer's report is printed, and the script exits 1.
#   bash tools/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-30}"
targets=(reader_3ds reader_asc raw_texture replay_script library_calls)

CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-O1 \
  -DVELTRANA_FUZZ=ON -DVELTRANA_TESTS=OFF -DVELTRANA_BENCH=OFF >/dev/null
cmake --build build/fuzz -j"$(nproc)" --target fuzz_targets

work="$PWD/build/fuzz"
rm -rf "$work/seeds" "$work/logs"
python3 tests/fuzz/make_seeds.py "$work/seeds"
mkdir -p "$work/logs" "$work/findings"
pids=()
for target in "${targets[@]}"; do
  mkdir -p "$work/corpus/$target"
  max_len=65536
  [ "$target" != raw_texture ] || max_len=800000
  # Leaks are looked for at the end of every input; the raw loader needs a whole texture.
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$work/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
    -max_len="$max_len" -print_final_stats=1 \
    -artifact_prefix="$work/findings/$target-" "$work/corpus/$target" "$work/seeds/$target" \
    >"$work/logs/$target.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  target="${targets[$i]}"
  log="$work/logs/$target.log"
  if wait "${pids[$i]}"; then
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
    echo "fuzz $target: ${runs:-?} inputs in ${seconds} s, no finding"
  else
    failed=1
    echo "fuzz $target: FINDING (saved under build/fuzz/findings/)" >&2
    tail -n 60 "$log" >&2
  fi
done
exit "$failed"
