#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer under ASan and UBSan and runs each for SECONDS
# (default 30), all at once. Each starts from the seeds of tests/fuzz/make_seeds.py and the
# corpus it grew in earlier runs (build/fuzz/corpus/TARGET). Any crash, leak, sanitizer report,
# failed round trip or input slower than 10 s is a finding, but for the import library's own
# crashes, leaks and inputs slower than 3 s, which the program contains in a child process: it
# is saved as build/fuzz/findings/TARGET-*, the fuzzer's report is printed, and the script
# exits 1.
#   bash tools/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-30}"
targets=(reader_3ds reader_asc raw_texture replay_script mesh_import library_calls)

CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-O1 \
  -DVELTRANA_FUZZ=ON -DVELTRANA_TESTS=OFF -DVELTRANA_BENCH=OFF >/dev/null
cmake --build build/fuzz -j"$(nproc)" --target fuzz_targets

work="$PWD/build/fuzz"
rm -rf "$work/seeds" "$work/logs"
python3 tests/fuzz/make_seeds.py "$work/seeds"
mkdir -p "$work/logs" "$work/findings"
touch "$work/logs/started"
pids=()
for target in "${targets[@]}"; do
  mkdir -p "$work/corpus/$target"
  max_len=65536
  [ "$target" != raw_texture ] || max_len=800000
  # Leaks are looked for at the end of every input; the raw loader needs a whole texture.
  # The import library crashes and loops on some files by itself, which the program contains in
  # a child process: its target goes on past them (fork mode) and its findings are sorted below.
  target_options=(-timeout=10)
  [ "$target" != mesh_import ] || target_options=(-fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 -timeout=3)
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    LSAN_OPTIONS=print_suppressions=0:suppressions="$PWD/tests/support/system_library_leaks.supp" \
    "$work/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -rss_limit_mb=4096 \
    -max_len="$max_len" -print_final_stats=1 "${target_options[@]}" \
    -artifact_prefix="$work/findings/$target-" "$work/corpus/$target" "$work/seeds/$target" \
    >"$work/logs/$target.log" 2>&1 &
  pids+=($!)
done

# A finding of the import target is the library's own when it runs out of time or when the
# innermost frame of its report outside the C and C++ runtimes and the sanitizers lies in the
# library; any other is ours. The sanitizers' interceptors of C functions (strncmp, memcpy) show
# as frames of the target without a source line, as none of our code does in this build.
ours_among_import_findings() {
  local finding frame ours=0
  for finding in $(find "$work/findings" -name 'mesh_import-*' -newer "$work/logs/started"); do
    case "$(basename "$finding")" in mesh_import-timeout-* | mesh_import-slow-unit-*) continue ;; esac
    frame="$(timeout 60 "$work/tests/fuzz/fuzz_mesh_import" "$finding" 2>&1 | grep -E '^ +#[0-9]+ ' |
             grep -vE 'libc\.so|libstdc\+\+|libgcc|compiler-rt|__sanitizer|__asan|__ubsan|__interceptor|operator (new|delete)|fuzzer::' |
             grep -vE '\(/[^ ]*/fuzz_mesh_import\+0x[0-9a-f]+\)' |
             head -n 1 || true)"
    if [[ "$frame" != *libassimp.so* ]]; then
      echo "fuzz mesh_import: finding in our code: $finding" >&2
      ours=1
    fi
  done
  return "$ours"
}

failed=0
for i in "${!targets[@]}"; do
  target="${targets[$i]}"
  log="$work/logs/$target.log"
  # The import target in fork mode ends with 1 after any finding it went on past.
  if { wait "${pids[$i]}" || [ "$target" = mesh_import ]; } && { [ "$target" != mesh_import ] || ours_among_import_findings; }; then
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p; s/^#\([0-9]*\): cov.*/\1/p' "$log" | tail -1)"
    echo "fuzz $target: ${runs:-?} inputs in ${seconds} s, no finding of ours"
  else
    failed=1
    echo "fuzz $target: FINDING (saved under build/fuzz/findings/)" >&2
    tail -n 60 "$log" >&2
  fi
done
exit "$failed"
