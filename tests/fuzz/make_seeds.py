#!/usr/bin/env python3
"""Writes the fuzz targets' seed inputs into OUT/<target>/: small objects, textures and scripts
of the kinds the program reads, each well-formed so that the fuzzer starts inside the formats.
    python3 tests/fuzz/make_seeds.py OUT"""
import base64
import json
import os
import struct
import sys

TETRAHEDRON = ([(0, 0, 0), (1, 0, 0), (0, 1, 0), (0, 0, 1)], [(0, 2, 1), (0, 1, 3), (0, 3, 2), (1, 2, 3)])
CUBE = ([(x, y, z) for z in (0, 1) for y in (0, 1) for x in (0, 1)],
        [(0, 1, 3), (0, 3, 2), (4, 6, 7), (4, 7, 5), (0, 4, 5), (0, 5, 1),
         (2, 3, 7), (2, 7, 6), (0, 2, 6), (0, 6, 4), (1, 5, 7), (1, 7, 3)])
FLAT = ([(0, 0, 0), (2, 0, 0), (0, 2, 0), (2, 2, 0), (5, 5, 5)], [(0, 1, 2), (1, 3, 2), (0, 0, 1), (4, 4, 4)])


def chunk(identifier, payload):
    return struct.pack("<HI", identifier, 6 + len(payload)) + payload


def mesh_object(name, vertices, faces, extra=b""):
    vertex_list = struct.pack("<H", len(vertices)) + b"".join(struct.pack("<3f", *v) for v in vertices)
    face_list = struct.pack("<H", len(faces)) + b"".join(struct.pack("<4H", *f, 7) for f in faces)
    mesh = chunk(0x4100, chunk(0x4110, vertex_list) + extra + chunk(0x4120, face_list + chunk(0x4150, b"\0" * 4)))
    return chunk(0x4000, name + b"\0" + mesh)


def three_ds(*objects, before=b""):
    return chunk(0x4D4D, chunk(0x0002, struct.pack("<I", 3)) + chunk(0x3D3D, before + b"".join(objects)))


def asc_number(value):
    return ("%.6f" % value).rstrip("0").rstrip(".") if value != int(value) else "%d.0" % value


def asc(vertices, faces):
    lines = ["Ambient light color: Red=0.3 Green=0.3 Blue=0.3", "", "Named object: \"seed\"",
             "Tri-mesh, Vertices: %d     Faces: %d" % (len(vertices), len(faces)), "Vertex list:"]
    for i, (x, y, z) in enumerate(vertices):
        lines.append("Vertex %d:  X:%s     Y:%s     Z:%s" % (i, asc_number(x), asc_number(y), asc_number(z)))
    lines.append("Face list:")
    for j, (a, b, c) in enumerate(faces):
        lines += ["Face %d:    A:%d B:%d C:%d AB:1 BC:1 CA:1" % (j, a, b, c), "Smoothing:  1"]
    return ("\r\n".join(lines) + "\r\n").encode()


def raw_texture(kind):
    side = 512
    if kind == "short":
        return bytes(range(256)) * 12
    pixels = bytearray()
    for y in range(side):
        for x in range(side):
            pixels += bytes(((x ^ y) & 255, x & 255, y & 255)) if kind == "pattern" else b"\x80\x40\x20"
    return bytes(pixels) + (b"tail" if kind == "long" else b"")


SCRIPTS = {
    "keys": "key N\nkey SPACE\nkey F3\nkey F4\nkey 0x1E\nframes 3\nkey ESCAPE\n",
    "modifiers": "key CTRL+Z\nkey CTRL+SHIFT+Z\nkey SHIFT+CTRL+Y\nkey HOME\nkey ?\nkey F10\n",
    "pointer": "press 10 20\nmove 30 -40\nrelease 30 40\nrpress 1 2\nrrelease 1 2\nclick 100 200\nwheel -2\n",
    "panel": "button run / stop\nchoose dr. model 5\nbutton save obj.\n# a comment\n\nstats\nquit\n",
    "files": "dialog /tmp/none.3ds\ndialog cancel\ndrop /tmp/x.asc\nscreenshot shot.png\nview view.png\r\n",
}


OPERATION_LISTS = {
    "cleanup": "rm-unused,rm-redundant=0.0009,rm-cracks,triangulate\n\x0d",
    "chunks": "search-chunks,invert-chunks=1,del-chunk=1,clean-chunks\n\x15",
    "edges": "mark-collided-edges,smooth-inside-edges,rm-redundant-careful=0.2\n\x16",
    "shape": "displace=2,clip-faces,rm-unused,displace\n\x00",
}


def library_input(vertices, faces, operations):
    """Counts, positions and index bytes as the library_calls target takes them, then the list."""
    head = bytes((len(vertices) - 1, len(faces) - 1))
    return head + b"".join(struct.pack("<3f", *v) for v in vertices) + bytes(i for f in faces for i in f) + \
        operations.encode("latin-1")


def obj(vertices, faces):
    lines = ["o seed"] + ["v %g %g %g" % v for v in vertices] + ["vt 0 0", "vt 1 0", "vt 0 1"]
    lines += ["f %d/1 %d/2 %d/3" % tuple(i + 1 for i in f) for f in faces] + ["g quad", "f 1 2 3 4"]
    return ("\n".join(lines) + "\n").encode()


def ply(vertices, faces, encoding):
    header = ("ply\nformat %s 1.0\nelement vertex %d\nproperty float x\nproperty float y\nproperty float z\n"
              "property float s\nproperty float t\nelement face %d\nproperty list uchar int vertex_indices\n"
              "end_header\n" % (encoding, len(vertices), len(faces))).encode()
    if encoding == "ascii":
        body = "".join("%g %g %g 0.5 0.5\n" % v for v in vertices) + "".join("3 %d %d %d\n" % f for f in faces)
        return header + body.encode()
    order = "<" if encoding == "binary_little_endian" else ">"
    body = b"".join(struct.pack(order + "5f", *v, 0.5, 0.5) for v in vertices)
    return header + body + b"".join(struct.pack(order + "B3i", 3, *f) for f in faces)


def stl_binary(vertices, faces):
    facets = b"".join(struct.pack("<12fH", 0, 0, 0, *vertices[f[0]], *vertices[f[1]], *vertices[f[2]], 0)
                      for f in faces)
    return b"seed".ljust(80, b" ") + struct.pack("<I", len(faces)) + facets


def stl_text(vertices, faces):
    lines = ["solid seed"]
    for f in faces:
        lines += ["facet normal 0 0 0", "outer loop"] + ["vertex %g %g %g" % vertices[i] for i in f]
        lines += ["endloop", "endfacet"]
    return ("\n".join(lines + ["endsolid seed", "solid second", "endsolid second"]) + "\n").encode()


def off(vertices, faces):
    lines = ["OFF", "%d %d 0" % (len(vertices), len(faces))] + ["%g %g %g" % v for v in vertices]
    return ("\n".join(lines + ["3 %d %d %d" % f for f in faces]) + "\n").encode()


def gltf_buffer(vertices, faces):
    return b"".join(struct.pack("<3f", *v) for v in vertices) + b"".join(struct.pack("<3H", *f) for f in faces)


def gltf_json(vertices, faces, uri):
    positions = 12 * len(vertices)
    return json.dumps({
        "asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}],
        "nodes": [{"children": [1], "translation": [1, 2, 3]}, {"mesh": 0, "scale": [2, 2, 2]}],
        "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1}]}],
        "buffers": [{"byteLength": positions + 6 * len(faces), **({"uri": uri} if uri else {})}],
        "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": positions},
                        {"buffer": 0, "byteOffset": positions, "byteLength": 6 * len(faces)}],
        "accessors": [{"bufferView": 0, "componentType": 5126, "count": len(vertices), "type": "VEC3",
                       "min": [min(v[i] for v in vertices) for i in range(3)],
                       "max": [max(v[i] for v in vertices) for i in range(3)]},
                      {"bufferView": 1, "componentType": 5123, "count": 3 * len(faces), "type": "SCALAR"}]})


def gltf(vertices, faces):
    data = base64.b64encode(gltf_buffer(vertices, faces)).decode()
    return gltf_json(vertices, faces, "data:application/octet-stream;base64," + data).encode()


def glb(vertices, faces):
    text = gltf_json(vertices, faces, None).encode()
    text += b" " * (-len(text) % 4)
    data = gltf_buffer(vertices, faces)
    data += b"\0" * (-len(data) % 4)
    chunks = struct.pack("<II", len(text), 0x4E4F534A) + text + struct.pack("<II", len(data), 0x004E4942) + data
    return struct.pack("<III", 0x46546C67, 2, 12 + len(chunks)) + chunks


# The first byte picks the format for the import fuzz target, in the order of its names.
IMPORT_FORMATS = [("obj", [obj]), ("ply", [lambda v, f, e=e: ply(v, f, e) for e in
                                            ("ascii", "binary_little_endian", "binary_big_endian")]),
                  ("stl", [stl_binary, stl_text]), ("off", [off]), ("gltf", [gltf]), ("glb", [glb])]


def write(folder, name, content):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(content)


def main(out):
    objects = os.path.join(out, "reader_3ds")
    write(objects, "tetrahedron.3ds", three_ds(mesh_object(b"tetra", *TETRAHEDRON)))
    write(objects, "two_objects.3ds", three_ds(mesh_object(b"cube", *CUBE), mesh_object(b"tetra", *TETRAHEDRON)))
    write(objects, "flat_and_degenerate.3ds",
          three_ds(mesh_object(b"flat", *FLAT, extra=chunk(0x4160, b"\0" * 48)), before=chunk(0xAFFF, b"mat\0")))
    write(objects, "empty_editor.3ds", three_ds())
    texts = os.path.join(out, "reader_asc")
    write(texts, "tetrahedron.asc", asc(*TETRAHEDRON))
    write(texts, "cube.asc", asc([(x - 0.5, y * 1.25, -z) for x, y, z in CUBE[0]], CUBE[1]))
    write(texts, "flat_and_degenerate.asc", asc(*FLAT))
    textures = os.path.join(out, "raw_texture")
    for kind in ("pattern", "plain", "long", "short"):
        write(textures, kind + ".raw", raw_texture(kind))
    calls = os.path.join(out, "library_calls")
    for name, operations in OPERATION_LISTS.items():
        write(calls, name + ".bin", library_input(*(CUBE if name != "edges" else FLAT), operations))


    imports = os.path.join(out, "mesh_import")
    for selector, (extension, makers) in enumerate(IMPORT_FORMATS):
        for k, make in enumerate(makers):
            for shape, (vertices, faces) in (("tetrahedron", TETRAHEDRON), ("cube", CUBE)):
                write(imports, "%s_%d_%s.%s" % (shape, k, extension, extension), bytes([selector]) + make(vertices, faces))
    scripts = os.path.join(out, "replay_script")
    for name, text in SCRIPTS.items():
        write(scripts, name + ".txt", text.encode())


if __name__ == "__main__":
    main(sys.argv[1])
