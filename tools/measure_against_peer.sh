#!/usr/bin/env bash
# Frames per second of the whole program in each shading mode that has a counterpart in the
# peer (Mesa's llvmpipe through OSMesa, from ../shared/peers), both on the first THREADS
# processors (or on CORES, a taskset list), in PAIRS interleaved pairs (ours, peer, ours, ...).
# Writes CSV lines: mode,name,fps,peer_mode,peer_fps,ratio with the medians of the pairs; a mode
# of MODES without a counterpart gets our figure alone, its peer columns empty.
#   [PAIRS=3] [FRAMES=300] [PEER_FRAMES=100] [MODES="1 2 ..."] [CORES=LIST]
#   tools/measure_against_peer.sh [THREADS] [OBJECT] > figures.csv
# Needs the release build, and for the peer Debian's libosmesa6-dev and python3-numpy.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
threads="${1:-$(nproc)}"
object="${2:-$root/../shared/models/pyramob.3DS}"
pairs="${PAIRS:-3}" frames="${FRAMES:-300}" peer_frames="${PEER_FRAMES:-100}"
cores="${CORES:-0-$((threads - 1))}"
peers="$root/../shared/peers"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

if [ ! -f "$object" ]; then
  echo "measure_against_peer: no object at $object" >&2
  exit 1
fi
peer=""
if [ -f "$peers/osmesa_bench2.c" ] && gcc -O2 "$peers/osmesa_bench2.c" -o "$work/peer" -lOSMesa -lm 2>/dev/null &&
   /usr/bin/python3 "$peers/to_bin.py" "$object" "$work/object.bin" >/dev/null; then
  peer="$work/peer"
else
  echo "measure_against_peer: the peer could not be built; its column stays empty" >&2
fi

mapfile -t names < <(grep -o 'mode("[^"]*"' "$root/pipeline/mode_table.cpp" | head -n 22 |
                     sed -e 's/^mode("//' -e 's/ *"$//')

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print ""; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# mode number and the peer mode drawing the same kind of picture
declare -A peer_mode_of=([1]=flat [2]=smooth [3]=envmap [5]=texture [9]=lines_smooth [10]=flat [11]=lines [12]=lines
                         [13]=lines [14]=points [15]=phong [16]=bilinear [17]=glass_phong [18]=glass_phong)
for mode in ${MODES:-1 2 3 5 9 10 11 12 13 14 15 16 17 18}; do
  peer_mode="${peer_mode_of[$mode]:-}"
  ours=() theirs=() ratios=()
  for ((pair = 0; pair < pairs; ++pair)); do
    fps=$(CORES="$cores" bash "$root/tools/measure_frame_rate.sh" "$object" "$mode" "$threads" 1920x1080 "$frames" 2>/dev/null |
          sed 's/.*fps=//')
    ours+=("$fps")
    if [ -n "$peer" ] && [ -n "$peer_mode" ]; then
      peer_fps=$(LP_NUM_THREADS="$threads" taskset -c "$cores" "$peer" "$work/object.bin" 1488 980 "$peer_frames" \
                 "$peer_mode" 2>/dev/null | sed -n 's/.*fps=//p')
      theirs+=("$peer_fps")
      ratios+=("$(echo "$fps / $peer_fps" | bc -l)")
    fi
  done
  ratio="$(printf '%s\n' "${ratios[@]}" | median)"
  printf '%s,%s,%s,%s,%s,%s\n' "$mode" "${names[$mode]}" "$(printf '%s\n' "${ours[@]}" | median)" "$peer_mode" \
         "$(printf '%s\n' "${theirs[@]}" | median)" "${ratio:+$(printf '%.2f' "$ratio")}"
done
