#!/usr/bin/env python3
"""Writes samples/torus_knot.3ds: a (2, 3) torus knot tube, the project's own sample object."""
import math
import struct
import sys

RINGS, SIDES, TUBE = 240, 16, 0.35


def knot_point(t):
    r = 2.0 + math.cos(3 * t)
    return (r * math.cos(2 * t), r * math.sin(2 * t), math.sin(3 * t))


def normalised(v):
    length = math.sqrt(sum(c * c for c in v))
    return tuple(c / length for c in v)


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def tube():
    vertices, faces = [], []
    for i in range(RINGS):
        t = 2 * math.pi * i / RINGS
        centre, ahead = knot_point(t), knot_point(t + 1e-3)
        tangent = normalised(tuple(a - c for a, c in zip(ahead, centre)))
        side = normalised(cross(tangent, (0.0, 0.0, 1.0)))
        up = cross(side, tangent)
        for j in range(SIDES):
            a = 2 * math.pi * j / SIDES
            vertices.append(tuple(c + TUBE * (math.cos(a) * s + math.sin(a) * u)
                                  for c, s, u in zip(centre, side, up)))
    for i in range(RINGS):
        for j in range(SIDES):
            a, b = i * SIDES + j, i * SIDES + (j + 1) % SIDES
            c, d = ((i + 1) % RINGS) * SIDES + j, ((i + 1) % RINGS) * SIDES + (j + 1) % SIDES
            faces += [(a, c, b), (b, c, d)]
    return vertices, faces


def chunk(identifier, payload):
    return struct.pack("<HI", identifier, 6 + len(payload)) + payload


def three_ds(vertices, faces):
    vertex_list = struct.pack("<H", len(vertices)) + b"".join(struct.pack("<3f", *v) for v in vertices)
    face_list = struct.pack("<H", len(faces)) + b"".join(struct.pack("<4H", *f, 0) for f in faces)
    mesh = chunk(0x4100, chunk(0x4110, vertex_list) + chunk(0x4120, face_list))
    return chunk(0x4D4D, chunk(0x3D3D, chunk(0x4000, b"knot\0" + mesh)))


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else "samples/torus_knot.3ds"
    with open(out, "wb") as f:
        f.write(three_ds(*tube()))
