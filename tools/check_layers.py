#!/usr/bin/env python3
"""Fails when a source includes a folder above its own in the layer order."""
import pathlib
import re
import sys

# Lowest first: a folder may include its own headers and those of the folders before it.
LAYERS = ["platform", "raster", "geometry", "scene", "pipeline", "meshops", "procedural", "app", "library"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/', re.MULTILINE)


def upward_includes(root):
    rank = {layer: i for i, layer in enumerate(LAYERS)}
    for layer in LAYERS:
        for source in sorted((root / layer).glob("*.[ch]*")):
            for folder in INCLUDE.findall(source.read_text(errors="replace")):
                if folder in rank and rank[folder] > rank[layer]:
                    yield f"{source.relative_to(root)} includes {folder}/"


def public_header_includes(root):
    for header in sorted((root / "include" / "veltrana").glob("*.h")):
        for match in re.findall(r'^\s*#\s*include\s+"([^"]+)"', header.read_text(), re.MULTILINE):
            if not match.startswith("veltrana/"):
                yield f"{header.relative_to(root)} includes {match}"


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    faults = list(upward_includes(root)) + list(public_header_includes(root))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
