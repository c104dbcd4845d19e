#!/usr/bin/env bash
# Measures the program against the peer at THREADS processors and draws the figures as
# docs/performance.png (the numbers beside it in docs/performance.csv), captioned with the
# machine, the thread count and the date. The machine should be otherwise idle.
#   bash tools/make_perf_chart.sh [THREADS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
threads="${1:-$(nproc)}"
cmake --build "$root/build/release" -j"$(nproc)" --target veltrana >/dev/null
bash "$root/tools/measure_against_peer.sh" "$threads" >"$root/docs/performance.csv"
processor="$(lscpu | sed -n 's/^Model name: *//p' | head -n 1)"
caption="pyramob.3DS, view 1488 x 980, ${threads} of $(nproc) cores of ${processor}, $(date -u +%Y-%m-%d)"
/usr/bin/python3 "$root/tools/perf_chart.py" "$root/docs/performance.csv" "$root/docs/performance.png" --caption "$caption"
echo "wrote docs/performance.png"
