#!/usr/bin/env bash
# Whole-program frame rate: the headless program at "speed" "full" in one shading mode,
# restricted to the first THREADS processors (or to CORES, a taskset list, when set). Two runs that differ only in their number of
# frames; the difference of their times is what the extra frames cost, start-up excluded.
#   tools/measure_frame_rate.sh OBJECT MODE [THREADS] [SCREEN] [FRAMES]
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 OBJECT MODE [THREADS] [SCREEN] [FRAMES]" >&2
  exit 2
fi
object="$1" mode="$2" threads="${3:-$(nproc)}" screen="${4:-1920x1080}" frames="${5:-500}"
program="$(dirname "$0")/../build/release/veltrana"
script="$(mktemp)"
trap 'rm -f "$script"' EXIT

seconds_for() {
  printf 'choose speed 1\nchoose dr. model %s\nframes %s\n' "$mode" "$1" >"$script"
  local start end
  start=$(date +%s.%N)
  taskset -c "${CORES:-0-$((threads - 1))}" "$program" --headless --screen "$screen" --script "$script" "$object" >/dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

short=$(seconds_for 20)
long=$(seconds_for $((20 + frames)))
printf 'mode=%s threads=%s screen=%s fps=%.1f\n' "$mode" "$threads" "$screen" "$(echo "$frames / ($long - $short)" | bc -l)"
