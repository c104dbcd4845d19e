#!/usr/bin/env bash
# Draws the sample object in every shading mode with the headless replay and writes one small
# picture per mode to docs/gallery/, listed with the mode names in docs/gallery.md, and a
# screenshot of the whole window to docs/window.png.
#
#   bash tools/make_gallery.sh                          # builds build/release first
#   bash tools/make_gallery.sh --build-dir DIR --out DIR  # an existing build; pictures elsewhere
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="" out_dir="$root/docs"
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build_dir="$2"; shift 2 ;;
    --out) out_dir="$2"; shift 2 ;;
    *) echo "usage: $0 [--build-dir DIR] [--out DIR]" >&2; exit 2 ;;
  esac
done
if [ -z "$build_dir" ]; then
  build_dir="$root/build/release"
  bash "$root/tools/install_deps.sh"
  cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DVELTRANA_TESTS=OFF -DVELTRANA_BENCH=OFF >/dev/null
  cmake --build "$build_dir" -j"$(nproc)" --target veltrana png_thumbnail
fi

# A 1070 x 580 screen gives a 640 x 480 view; the pictures are half that.
screen=1070x580
width=320
sample="$root/samples/torus_knot.3ds"

# The mode names, in mode order, as the mode table holds them (padded to 36 characters there).
mapfile -t modes < <(grep -o 'mode("[^"]*"' "$root/pipeline/mode_table.cpp" | head -n 22 |
                     sed -e 's/^mode("//' -e 's/ *"$//')
if [ "${#modes[@]}" -ne 22 ]; then
  echo "make_gallery: found ${#modes[@]} mode names in pipeline/mode_table.cpp, expected 22" >&2
  exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
{
  echo "choose run / stop 0"  # every mode shows the object in the same pose
  for mode in "${!modes[@]}"; do
    printf 'choose dr. model %d\nframes 2\nview %s/mode_%02d.png\n' "$mode" "$work" "$mode"
  done
} > "$work/gallery.script"
"$build_dir/veltrana" --headless --screen "$screen" --script "$work/gallery.script" "$sample"

# Pictures of the workbench and the procedural objects, each from a replay of its own:
# file|title|script lines (separated by ;).
extras=(
  "ray_cast_shadows.png|Ray casted shadows|choose dr. model 1;button Ray shdows;frames 2"
  "chunks.png|Chunk colours and markers (Srch Chunk, Show chunk)|choose dr. model 1;key T;frames 1;button Srch Chunk;button Show chunk;frames 1"
  "collided_edges.png|Collided edges (Ma Coll Ed)|choose dr. model 13;button Ma Coll Ed;frames 1"
  "inner_vertices.png|Inner vertices (Mark in vr)|choose dr. model 1;button Mark in vr;frames 1"
  "teapot.png|The teapot from its Bezier patches (bezier sr.), Phong shading|choose dr. model 15;key B;frames 2"
  "long_pipe_editor.png|The long-pipe editor (Long pipe, edit)|key P;frames 1"
)
for extra in "${extras[@]}"; do
  IFS='|' read -r picture _ lines <<<"$extra"
  { echo "choose run / stop 0"; tr ';' '\n' <<<"$lines"; echo; echo "view $work/$picture"; } > "$work/extra.script"
  "$build_dir/veltrana" --headless --screen "$screen" --script "$work/extra.script" "$sample" >/dev/null
done

mkdir -p "$out_dir/gallery"
# The whole window at full size as it starts, panel, read-outs and placement pad included, for
# the README.
printf 'frames 2\nscreenshot %s/window.png\n' "$out_dir" > "$work/window.script"
"$build_dir/veltrana" --headless --screen 1024x768 --script "$work/window.script" "$sample"
{
  echo "# Gallery"
  echo
  echo "The sample object, \`samples/torus_knot.3ds\`, in each of the 22 shading modes, drawn by the"
  echo "headless replay. \`bash tools/make_gallery.sh\` draws them again; a mode that is still being"
  echo "built shows only its background."
  echo
  echo "| mode | name | picture |"
  echo "|---|---|---|"
  for mode in "${!modes[@]}"; do
    picture="$(printf 'mode_%02d.png' "$mode")"
    "$build_dir/png_thumbnail" "$work/$picture" "$width" "$out_dir/gallery/$picture"
    echo "| $mode | ${modes[$mode]} | ![${modes[$mode]}](gallery/$picture) |"
  done
  echo
  echo "## Workbench and procedural objects"
  echo
  echo "| what | picture |"
  echo "|---|---|"
  for extra in "${extras[@]}"; do
    IFS='|' read -r picture title _ <<<"$extra"
    "$build_dir/png_thumbnail" "$work/$picture" "$width" "$out_dir/gallery/$picture"
    echo "| $title | ![$title](gallery/$picture) |"
  done
} > "$out_dir/gallery.md"
echo "make_gallery: wrote ${#modes[@]} pictures to $out_dir/gallery and $out_dir/gallery.md, and $out_dir/window.png"
