"""Veltrana's software renderer and mesh workbench.

    import veltrana
    mesh = veltrana.load("torus_knot.3ds")
    picture = veltrana.render(mesh, mode=18, width=256, height=256)   # uint8 (256, 256, 3)
    report = veltrana.clean(mesh, "rm-unused,rm-redundant=0.0009")
    veltrana.export(mesh, "clean.asc")
"""
from veltrana._veltrana import (RAY_CAST_SHADOWS, Error, Mesh, clean, clean_file, export, load,
                                operations, output_stems, render, render_file)

__all__ = ["RAY_CAST_SHADOWS", "Error", "Mesh", "clean", "clean_file", "export", "load", "operations",
           "output_stems", "render", "render_file"]
