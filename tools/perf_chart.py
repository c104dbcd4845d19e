#!/usr/bin/python3
"""Bar chart of frames per second per shading mode beside the peer's, from the CSV lines of
tools/measure_against_peer.sh (mode,name,fps,peer_mode,peer_fps), as a PNG.

    /usr/bin/python3 tools/perf_chart.py figures.csv docs/performance.png --caption "..."

Needs Debian's python3-matplotlib; the program itself does not."""
import argparse
import csv
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402


def read_figures(path):
    rows = []
    with open(path, newline="") as source:
        for line_number, row in enumerate(csv.reader(source), 1):
            if not row or row[0].startswith("#"):
                continue
            if len(row) not in (5, 6):
                sys.exit(f"perf_chart: {path} line {line_number}: expected 5 or 6 fields, found {len(row)}")
            mode, name, fps, peer_mode, peer_fps = row[:5]  # a sixth field, the ratio, is worked out again
            try:
                rows.append((int(mode), name, float(fps), peer_mode, float(peer_fps) if peer_fps else None))
            except ValueError:
                sys.exit(f"perf_chart: {path} line {line_number}: not a number")
    if not rows:
        sys.exit(f"perf_chart: {path} holds no figures")
    return rows


def draw_chart(rows, out_path, caption):
    figure, axes = plt.subplots(figsize=(11, 5.5))
    positions = range(len(rows))
    width = 0.4
    ours = [r[2] for r in rows]
    theirs = [r[4] or 0 for r in rows]
    axes.bar([p - width / 2 for p in positions], ours, width, label="Veltrana", color="#2b6cb0")
    axes.bar([p + width / 2 for p in positions], theirs, width, label="Mesa llvmpipe", color="#a0aec0")
    for p, (_, _, fps, _, peer_fps) in zip(positions, rows):
        if peer_fps:
            axes.annotate(f"{fps / peer_fps:.1f}x", (p - width / 2, fps), ha="center", va="bottom", fontsize=8)
    axes.set_xticks(list(positions))
    axes.set_xticklabels([f"{r[0]}: {r[1]}\n(peer: {r[3]})" for r in rows], rotation=60, ha="right", fontsize=7)
    axes.set_ylabel("frames per second")
    axes.set_yscale("log")
    axes.legend()
    axes.set_title(caption, fontsize=9)
    figure.tight_layout()
    figure.savefig(out_path, dpi=100)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("figures", help="CSV from tools/measure_against_peer.sh")
    parser.add_argument("out", help="PNG to write")
    parser.add_argument("--caption", default="", help="machine, thread count and object")
    arguments = parser.parse_args()
    draw_chart(read_figures(arguments.figures), arguments.out, arguments.caption)


if __name__ == "__main__":
    main()
