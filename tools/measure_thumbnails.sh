#!/usr/bin/env bash
# Thumbnails per second: `veltrana render` against the OSMesa peer (../shared/peers/osmesa_thumbs.c)
# on the sample models, VIEWS turns each at 256 x 256 in the Gouraud mode, PNG files written, both
# restricted to the first THREADS processors and run in turns, PAIRS times; prints every run
# and the medians. For the peer the better of one process with LP_NUM_THREADS=THREADS and
# THREADS processes of LP_NUM_THREADS=1 on a share of the files each. CORES (a taskset list of
# THREADS processors, by default 0 to THREADS - 1) names the processors both run on.
#   [CORES=LIST] tools/measure_thumbnails.sh [THREADS] [PAIRS] [VIEWS] [PROGRAM]
set -euo pipefail
threads="${1:-1}" pairs="${2:-5}" views="${3:-8}"
here="$(cd "$(dirname "$0")/.." && pwd)"
program="${4:-$here/build/release/veltrana}"
shared="$here/../shared"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

models=()
for model in "$shared"/models/*.3ds "$shared"/models/*.3DS; do
  [ -s "$model" ] && models+=("$model")
done
mkdir -p "$work/bin"
gcc -O2 "$shared/peers/osmesa_thumbs.c" -o "$work/osmesa_thumbs" -lOSMesa -lpng -lm
for model in "${models[@]}"; do
  /usr/bin/python3 "$shared/peers/to_bin.py" "$model" "$work/bin/$(basename "$model").bin" >/dev/null
done
bins=("$work"/bin/*.bin)
pictures=$((${#models[@]} * views))
cores="${CORES:-0-$((threads - 1))}"
mapfile -t processors < <(python3 -c 'import sys
for part in sys.argv[1].split(","):
    first, _, last = part.partition("-")
    print(*range(int(first), int(last or first) + 1), sep="\n")' "$cores")

rate_of() {  # pictures per second of a command line
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  echo "$pictures / ($end - $start)" | bc -l
}

peer_one_process() {
  rm -rf "$work/peer" && mkdir "$work/peer"
  LP_NUM_THREADS="$threads" taskset -c "$cores" "$work/osmesa_thumbs" 256 256 "$views" "$work/peer" "${bins[@]}"
}

peer_processes() {
  rm -rf "$work/peer" && mkdir "$work/peer"
  local p i share
  for ((p = 0; p < threads; p++)); do
    share=()
    for ((i = p; i < ${#bins[@]}; i += threads)); do share+=("${bins[i]}"); done
    [ ${#share[@]} -eq 0 ] && continue
    LP_NUM_THREADS=1 taskset -c "${processors[p]}" "$work/osmesa_thumbs" 256 256 "$views" "$work/peer" "${share[@]}" &
  done
  wait
}

ours() {
  rm -rf "$work/ours"
  taskset -c "$cores" "$program" render "${models[@]}" --mode 2 --views "$views" --size 256x256 --out "$work/ours" \
    --threads "$threads"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

: >"$work/ours.txt"; : >"$work/peer.txt"
for ((run = 1; run <= pairs; run++)); do
  o=$(rate_of ours)
  p1=$(rate_of peer_one_process)
  pn=$(rate_of peer_processes)
  p=$(echo "if ($p1 > $pn) $p1 else $pn" | bc -l)
  echo "$o" >>"$work/ours.txt"; echo "$p" >>"$work/peer.txt"
  printf 'pair %d: ours %.0f  peer %.0f (one process %.0f, %d processes %.0f)  ratio %.2f\n' \
    "$run" "$o" "$p" "$p1" "$threads" "$pn" "$(echo "$o / $p" | bc -l)"
done
o=$(median <"$work/ours.txt"); p=$(median <"$work/peer.txt")
printf 'threads=%s pictures=%s median ours=%.0f peer=%.0f ratio=%.2f pictures/s\n' \
  "$threads" "$pictures" "$o" "$p" "$(echo "$o / $p" | bc -l)"
