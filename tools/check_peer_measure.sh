#!/usr/bin/env bash
# The peer measurement gives a mode without a counterpart in the peer our figure alone, its
# peer columns empty, instead of stopping. Exit 77 (skipped) without the release build.
#   tools/check_peer_measure.sh SOURCE_DIR
set -euo pipefail
root="$1"
[ -x "$root/build/release/veltrana" ] || { echo "no release build in $root/build/release"; exit 77; }
cores="$(taskset -pc $$ | sed 's/.*: //')"
line="$(MODES=19 PAIRS=1 FRAMES=2 PEER_FRAMES=1 CORES="$cores" \
        bash "$root/tools/measure_against_peer.sh" 1 "$root/samples/torus_knot.3ds" 2>/dev/null)"
echo "$line"
[[ "$line" =~ ^19,[^,]+,-?[0-9.]+,,,$ ]] || { echo "FAIL: not our figure alone for mode 19" >&2; exit 1; }
