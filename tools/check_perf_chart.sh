#!/usr/bin/env bash
# The chart tool still draws a PNG from figures as the measuring script writes them, and
# refuses a damaged line. Exit 77 (skipped) without python3-matplotlib.
set -euo pipefail
/usr/bin/python3 -c "import matplotlib" 2>/dev/null || { echo "python3-matplotlib is not installed"; exit 77; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
printf '1,Flat Shading,394.3,flat,62.2,6.34\n14,Nodes of object,817.0,points,,\n2,Gouraud Shading,300.1,smooth,60.0\n' >"$work/figures.csv"
/usr/bin/python3 "$(dirname "$0")/perf_chart.py" "$work/figures.csv" "$work/chart.png" --caption "test"
[ "$(head -c 8 "$work/chart.png" | od -An -tx1 | tr -d ' ')" = "89504e470d0a1a0a" ] ||
  { echo "FAIL: no PNG written" >&2; exit 1; }
printf '1,Flat Shading,fast,flat,62.2\n' >"$work/bad.csv"
if /usr/bin/python3 "$(dirname "$0")/perf_chart.py" "$work/bad.csv" "$work/bad.png" 2>"$work/err"; then
  echo "FAIL: a damaged line was accepted" >&2; exit 1
fi
grep -q "line 1: not a number" "$work/err" || { echo "FAIL: the error does not name the line" >&2; exit 1; }
echo "chart tool checked"
