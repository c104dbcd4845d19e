#!/usr/bin/env bash
# Installs the build tree BUILD_DIR into a temporary prefix (or takes PREFIX, where the Debian
# packages libveltrana0 and libveltrana-dev were unpacked) and builds the README's C++ example
# against the installed headers and library only, once with find_package(Veltrana) and once with
# pkg-config, then runs both on the sample object. Exit 77 (skipped) without pkg-config.
#   bash tools/check_library_consumer.sh BUILD_DIR SOURCE_DIR [PREFIX]
set -euo pipefail
build_dir="$(cd "$1" && pwd)"
source_dir="$(cd "$2" && pwd)"
command -v pkg-config >/dev/null || { echo "no pkg-config: skipped"; exit 77; }
# A sanitized library needs its sanitizer's runtime loaded first, which a plain consumer lacks.
if grep -Eq '^VELTRANA_(SANITIZE|THREAD_SANITIZE|FUZZ):BOOL=ON$' "$build_dir/CMakeCache.txt"; then
  echo "the consumer is built against the release build only: skipped"
  exit 77
fi

source "$source_dir/tools/keep_install_lists.sh"

prefix="${3:-$work/prefix}"
[ $# -ge 3 ] || cmake --install "$build_dir" --prefix "$prefix" >/dev/null
# The example is the README's, exactly as written there.
awk '/<!-- compiled by tools\/check_library_consumer.sh -->/ { found = 1; next }
     found && /^```cpp/ { inside = 1; next }
     inside && /^```/ { exit }
     inside { print }' "$source_dir/README.md" >"$work/example.cpp"
[ -s "$work/example.cpp" ] || { echo "FAIL: no C++ example in README.md"; exit 1; }
sample="$source_dir/samples/torus_knot.3ds"

check_run() {
  local program="$1" folder="$work/run_$2"
  mkdir -p "$folder"
  local output
  output="$(cd "$folder" && "$program" "$sample")" || { echo "FAIL: $2 consumer exited $?"; exit 1; }
  grep -q '^rm-unused: 3840 -> 3840 vertices$' <<<"$output" || { echo "FAIL: $2 consumer printed: $output"; exit 1; }
  grep -q '^centre pixel [0-9a-f]\{6\}$' <<<"$output" || { echo "FAIL: $2 consumer printed: $output"; exit 1; }
  [ -s "$folder/clean.asc" ] || { echo "FAIL: $2 consumer wrote no clean.asc"; exit 1; }
}

cmake -S "$source_dir/tests/library/consumer" -B "$work/cmake_build" -DCMAKE_PREFIX_PATH="$prefix" \
      -DCONSUMER_SOURCE="$work/example.cpp" >/dev/null
cmake --build "$work/cmake_build" >/dev/null
LD_LIBRARY_PATH="$(dirname "$(find "$prefix" -name 'libveltrana.so' | head -1)")" check_run "$work/cmake_build/consumer" cmake

pc_dir="$(dirname "$(find "$prefix" -name veltrana.pc | head -1)")"
flags="$(PKG_CONFIG_PATH="$pc_dir" pkg-config --cflags --libs veltrana)"
libdir="$(PKG_CONFIG_PATH="$pc_dir" pkg-config --variable=libdir veltrana)"
# shellcheck disable=SC2086
c++ -std=c++20 -o "$work/pc_consumer" "$work/example.cpp" $flags -Wl,-rpath,"$libdir"
check_run "$work/pc_consumer" pkg_config
echo "both consumers built and ran"
