#!/usr/bin/env bash
# Runs the gallery script on the build tree BUILD_DIR into a temporary folder and checks that
# it made one picture per shading mode, a listing naming each and the window's screenshot;
# the pictures themselves may change as modes land.
#   bash tools/check_gallery.sh BUILD_DIR
set -euo pipefail
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
bash "$(dirname "$0")/make_gallery.sh" --build-dir "$1" --out "$out"
[ "$(head -c 24 "$out/window.png" | od -An -tx1 -j16 | tr -d ' \n')" = "000004000000031e" ] ||
  { echo "FAIL: window.png is not a 1024 x 798 screenshot" >&2; exit 1; }
pictures=("$out"/gallery/mode_*.png)
[ "${#pictures[@]}" -eq 22 ] || { echo "FAIL: ${#pictures[@]} pictures, expected 22" >&2; exit 1; }
for picture in "${pictures[@]}"; do
  [ "$(head -c 8 "$picture" | od -An -tx1 | tr -d ' ')" = "89504e470d0a1a0a" ] ||
    { echo "FAIL: $picture is not a PNG" >&2; exit 1; }
  grep -q "](gallery/$(basename "$picture"))" "$out/gallery.md" ||
    { echo "FAIL: gallery.md does not show $(basename "$picture")" >&2; exit 1; }
done
grep -q '| 1 | Flat Shading | ' "$out/gallery.md" || { echo "FAIL: gallery.md lacks the mode names" >&2; exit 1; }
echo "gallery script checked"
