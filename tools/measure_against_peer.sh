#!/usr/bin/env bash
# Frames per second of the whole program in each shading mode that has a counterpart in the
# peer (Mesa's llvmpipe through OSMesa, from ../shared/peers), both on the first THREADS
# processors, one after the other in one run. Writes CSV lines: mode,name,fps,peer_mode,peer_fps.
#   tools/measure_against_peer.sh [THREADS] [OBJECT] > figures.csv
# Needs the release build, and for the peer Debian's libosmesa6-dev and python3-numpy.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
threads="${1:-$(nproc)}"
object="${2:-$root/../shared/models/pyramob.3DS}"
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

# mode number and the peer mode drawing the same kind of picture
pairs="1:flat 2:smooth 3:envmap 5:texture 9:lines_smooth 10:flat 12:lines 13:lines 14:points 15:phong 16:bilinear
17:glass_phong 18:glass_phong"
for pair in $pairs; do
  mode="${pair%%:*}" peer_mode="${pair##*:}"
  fps=$(bash "$root/tools/measure_frame_rate.sh" "$object" "$mode" "$threads" 1920x1080 300 | sed 's/.*fps=//')
  peer_fps=""
  if [ -n "$peer" ]; then
    peer_fps=$(LP_NUM_THREADS="$threads" taskset -c "0-$((threads - 1))" "$peer" "$work/object.bin" 1488 980 100 \
               "$peer_mode" 2>/dev/null | sed -n 's/.*fps=//p')
  fi
  echo "$mode,${names[$mode]},$fps,$peer_mode,$peer_fps"
done
