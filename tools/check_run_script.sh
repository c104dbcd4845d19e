#!/usr/bin/env bash
# Runs tools/run.sh as a user would, from another folder, in a copy of the project whose set-up
# steps are stubbed out and whose release program is the one of BUILD_DIR: a relative object path
# is found in the caller's folder, and "save obj." writes there.
#   bash tools/check_run_script.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build_dir="$(cd "$1" && pwd)"
source_dir="$(cd "$2" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

project="$work/project"
mkdir -p "$project/tools" "$project/samples" "$project/build/release" "$work/stubs" "$work/caller/objects"
cp "$source_dir/tools/run.sh" "$project/tools/"
printf '#!/usr/bin/env bash\nexit 0\n' >"$project/tools/install_deps.sh"
printf '#!/bin/sh\nexit 0\n' >"$work/stubs/cmake"
chmod +x "$work/stubs/cmake"
ln -s "$build_dir/veltrana" "$project/build/release/veltrana"
cp "$source_dir/samples/torus_knot.3ds" "$project/samples/"
cp "$source_dir/samples/torus_knot.3ds" "$work/caller/objects/knot.3ds"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
# Replays standard input on the object at a path relative to the caller's folder.
replay_from_caller() {
  (cd "$work/caller" && PATH="$work/stubs:$PATH" bash ../project/tools/run.sh --headless --script - "$1")
}

stats="$(echo stats | replay_from_caller objects/knot.3ds)" || fail "relative object path: exit $?"
[[ "$stats" == vertices=3840\ * ]] || fail "relative object path gave: $stats"
echo "button save obj." | replay_from_caller objects/../objects/knot.3ds 2>/dev/null || fail "save: exit $?"
[ -f "$work/caller/object.asc" ] || fail "save obj. did not write into the caller's folder"

[ "$failures" -eq 0 ] || exit 1
echo "run.sh: a relative object path opens, and save obj. writes, in the caller's folder"
