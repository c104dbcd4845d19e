"""The Python module: arrays in and out without copies, pictures, operations, export, errors
carrying the reason, threads that render at once, and the README's example as written."""
import contextlib
import io
import os
import pathlib
import re
import threading

import numpy as np
import pytest

import veltrana
from batch_reference import comparable, batch_reports, explained_arguments, folder_bytes

SOURCE_DIR = pathlib.Path(__file__).resolve().parents[2]
SAMPLE = SOURCE_DIR / "samples" / "torus_knot.3ds"


@pytest.fixture
def sample():
    return veltrana.load(str(SAMPLE))


def tetrahedron():
    vertices = np.array([[0, 0, 0], [1, 0, 0], [0, 1, 0], [0, 0, 1]], np.float32)
    faces = np.array([[0, 2, 1], [0, 1, 3], [0, 3, 2], [1, 2, 3]], np.uint32)
    return vertices, faces


def test_readme_example_runs_as_written(tmp_path, monkeypatch):
    readme = (SOURCE_DIR / "README.md").read_text()
    block = re.search(r"<!-- run by tests/python/test_veltrana.py -->\n```python\n(.*?)```", readme, re.S)
    assert block, "README.md has no Python example"
    (tmp_path / "samples").mkdir()
    (tmp_path / "samples" / "torus_knot.3ds").symlink_to(SAMPLE)
    monkeypatch.chdir(tmp_path)
    printed = io.StringIO()
    with contextlib.redirect_stdout(printed):
        exec(compile(block.group(1), "README.md", "exec"), {})
    lines = printed.getvalue().splitlines()
    assert lines[0] == "(256, 256, 3) uint8"
    assert lines[1] == "rm-unused 3840 -> 3840"
    assert lines[-2] == "(4, 3) uint32"
    assert lines[-1] == "missing.3ds: missing"
    assert (tmp_path / "clean.asc").stat().st_size > 0


def test_arrays_are_views_of_the_engine_own_read_only_memory(sample):
    vertices, faces = sample.vertices, sample.faces
    assert vertices.shape == (3840, 3) and vertices.dtype == np.float32
    assert faces.shape == (7680, 3) and faces.dtype == np.uint32
    assert vertices.__array_interface__["data"][0] == sample.vertices.__array_interface__["data"][0]
    assert not vertices.flags.owndata and not vertices.flags.writeable
    with pytest.raises(ValueError):
        faces[0, 0] = 1
    assert sample.counts["edges"] == 11520


def test_views_keep_what_they_show_when_the_mesh_changes_or_goes():
    mesh = veltrana.load(str(SAMPLE))
    vertices, faces = mesh.vertices, mesh.faces
    kept_vertices, kept_faces = vertices.copy(), faces.copy()
    veltrana.clean(mesh, "triangulate,rm-redundant=0.05")
    assert mesh.counts["vertices"] != len(vertices)
    del mesh
    np.testing.assert_array_equal(vertices, kept_vertices)
    np.testing.assert_array_equal(faces, kept_faces)


def test_a_mesh_from_arrays_keeps_its_faces_and_exports_in_the_callers_coordinates(tmp_path):
    vertices, faces = tetrahedron()
    mesh = veltrana.Mesh(10 * vertices.astype(np.float64), faces.astype(np.int64))
    np.testing.assert_array_equal(mesh.faces, faces)
    assert mesh.vertices.shape == (4, 3) and np.abs(mesh.vertices).max() <= 1
    assert mesh.counts["edges"] == 6
    veltrana.export(mesh, str(tmp_path / "t.obj"))
    written = [line.split()[1:] for line in (tmp_path / "t.obj").read_text().splitlines() if line.startswith("v ")]
    np.testing.assert_allclose(np.array(written, np.float64), 10 * vertices, atol=1e-5)


@pytest.mark.parametrize("vertices, faces, error", [
    (np.zeros((4, 2), np.float32), np.zeros((1, 3), np.uint32), ValueError),
    (np.zeros((4, 3), np.float32), np.zeros((3,), np.uint32), ValueError),
    (np.zeros((4, 3), np.float32), np.array([[0, 1, 4]]), veltrana.Error),
    (np.zeros((4, 3), np.float32), np.array([[0, 1, -1]]), veltrana.Error),
    (np.full((4, 3), np.nan, np.float32), np.array([[0, 1, 2]]), veltrana.Error),
], ids=["two columns", "flat faces", "index past the end", "negative index", "not finite"])
def test_arrays_that_are_no_mesh_raise(vertices, faces, error):
    with pytest.raises(error):
        veltrana.Mesh(vertices, faces)


def test_errors_carry_the_file_and_the_reason(tmp_path):
    missing = str(tmp_path / "missing.3ds")
    with pytest.raises(veltrana.Error) as caught:
        veltrana.load(missing)
    assert caught.value.file == missing and caught.value.reason == "missing"
    assert str(caught.value) == missing + ": missing"
    (tmp_path / "empty.3ds").write_bytes(b"")
    with pytest.raises(veltrana.Error, match="empty"):
        veltrana.load(str(tmp_path / "empty.3ds"))


def test_clean_reports_each_operation_and_stops_at_a_failure(sample):
    reports = veltrana.clean(sample, "rm-unused,rm-redundant=0.0009")
    assert [r["name"] for r in reports] == ["rm-unused", "rm-redundant"]
    assert reports[1]["parameter"] == "0.0009"
    assert reports[0]["before"]["vertices"] == reports[0]["after"]["vertices"] == 3840
    assert reports[0]["changed"] is False and reports[0]["seconds"] >= 0
    assert reports[0]["summary"] == "Rm unu ver: no unused vertices"
    with pytest.raises(veltrana.Error, match='unknown operation "nothing"') as caught:
        veltrana.clean(sample, "rm-cracks,nothing")
    assert [r["name"] for r in caught.value.reports] == ["rm-cracks"]
    assert any(name.startswith("del-chunk") for name, _ in veltrana.operations())


def test_render_gives_rgb_rows_the_same_on_any_thread_count(sample):
    one = veltrana.render(sample, mode=13, width=96, height=64, turn=(3, 300, -1), threads=1)
    assert one.shape == (64, 96, 3) and one.dtype == np.uint8 and one.any()
    np.testing.assert_array_equal(one, veltrana.render(sample, 13, 96, 64, (3, 44, 255), threads=0))
    with pytest.raises(veltrana.Error, match="mode 22"):
        veltrana.render(sample, mode=22)
    with pytest.raises(veltrana.Error, match="16 to 16384"):
        veltrana.render(sample, width=0)


def test_threads_render_at_once_and_get_the_pictures_one_thread_gets():
    meshes = [veltrana.load(str(SAMPLE)) for _ in range(2)]
    modes = [18, 21]
    alone = [veltrana.render(m, mode=mode, turn=(0, 10, 0), threads=1) for m, mode in zip(meshes, modes)]
    together = [None, None]
    start = threading.Barrier(2)

    def draw(k):
        start.wait()
        for _ in range(5):
            together[k] = veltrana.render(meshes[k], mode=modes[k], turn=(0, 10, 0), threads=1)

    workers = [threading.Thread(target=draw, args=(k,)) for k in range(2)]
    for worker in workers:
        worker.start()
    for worker in workers:
        worker.join()
    for k in range(2):
        np.testing.assert_array_equal(together[k], alone[k])


def test_export_writes_a_file_that_loads_back(sample, tmp_path):
    veltrana.clean(sample, "triangulate")
    path = tmp_path / "out.3ds"
    veltrana.export(sample, str(path))
    assert veltrana.load(str(path)).counts["faces"] == sample.counts["faces"]
    veltrana.export(sample, str(tmp_path / "out.ply"))
    assert veltrana.load(str(tmp_path / "out.ply")).counts["faces"] == sample.counts["faces"]
    with pytest.raises(veltrana.Error, match="xyz") as caught:
        veltrana.export(sample, str(tmp_path / "out.xyz"))
    assert caught.value.file == str(tmp_path / "out.xyz")


def declared_arguments(call):
    """The argument names of a call of the engine, from the signature its doc starts with."""
    names = re.findall(r"[(,] ?(\w+): ", call.__doc__.splitlines()[0])
    return [name for name in names if name != "self"]


@pytest.mark.parametrize("call", [veltrana.load, veltrana.render, veltrana.clean, veltrana.export,
                                  veltrana.render_file, veltrana.clean_file, veltrana.Mesh.__init__],
                         ids=lambda call: call.__qualname__)
def test_every_call_says_what_each_argument_means(call):
    assert declared_arguments(call)
    assert set(declared_arguments(call)) <= explained_arguments(call.__doc__), call.__doc__


def test_every_call_and_property_is_documented():
    for name in veltrana.__all__:
        assert getattr(veltrana, name).__doc__, name
    assert "256ths" in veltrana.render.__doc__
    for prop in ("vertices", "faces", "counts"):
        assert getattr(veltrana.Mesh, prop).__doc__


@pytest.mark.parametrize("command, options, keywords", [
    ("render", ["--mode", "5", "--size", "64x48", "--views", "3"], {"mode": 5, "width": 64, "height": 48, "views": 3}),
    ("clean", ["--ops", "rm-unused,rm-redundant=0.0009,triangulate", "--format", "asc"],
     {"ops": "rm-unused,rm-redundant=0.0009,triangulate", "format": "asc"}),
], ids=["render", "clean"])
def test_file_calls_write_and_report_what_the_batch_command_does(tmp_path, mixed_inputs, command, options, keywords):
    expected = batch_reports(command, mixed_inputs, tmp_path / "batch", options, tmp_path / "batch.jsonl")
    call = veltrana.render_file if command == "render" else veltrana.clean_file
    out_dir = tmp_path / "module"
    reports = [call(file, str(out_dir), stem=stem, **keywords)
               for file, stem in zip(mixed_inputs, veltrana.output_stems(mixed_inputs))]
    assert [r["status"] for r in reports] == ["ok", "failed", "ok", "failed"]
    assert [comparable(r, out_dir) for r in reports] == [comparable(r, tmp_path / "batch") for r in expected]
    assert folder_bytes(out_dir) == folder_bytes(tmp_path / "batch")


def test_output_stems_keep_outputs_of_files_of_one_name_apart():
    assert veltrana.output_stems(["a/x.3ds", "b/x.3ds", "x.asc", "y"]) == ["x", "x-2", "x-3", "y"]


@pytest.mark.parametrize("call, keywords, message", [
    (veltrana.render_file, {"mode": 22}, "--mode takes 0 to 21"),
    (veltrana.render_file, {"width": 8}, "--size takes WxH"),
    (veltrana.render_file, {"views": 0}, "--views takes 1 to 256"),
    (veltrana.render_file, {"threads": -1}, "--threads takes a count"),
    (veltrana.clean_file, {"ops": "rm-unused,nothing"}, 'no operation is named "nothing"'),
    (veltrana.clean_file, {"ops": "del-chunk"}, "del-chunk needs =N"),
    (veltrana.clean_file, {"ops": "rm-unused", "format": "xyz"}, "--format takes one of"),
    (veltrana.render_file, {"stem": "../up"}, "stem must be a file name"),
    (veltrana.clean_file, {"stem": ""}, "stem must be a file name"),
    (veltrana.clean_file, {"stem": ".."}, "stem must be a file name"),
], ids=["mode", "size", "views", "threads", "operation", "operation value", "format", "stem with a folder",
        "empty stem", "stem of the folder above"])
def test_file_calls_refuse_what_the_command_line_refuses_and_touch_nothing(tmp_path, call, keywords, message):
    if call is veltrana.clean_file:
        keywords = {"ops": "rm-unused", **keywords}
    with pytest.raises(ValueError, match=re.escape(message)):
        call(str(SAMPLE), str(tmp_path / "out"), **keywords)
    assert not (tmp_path / "out").exists()


def test_file_calls_refuse_paths_with_a_nul_character_that_would_name_another_file(tmp_path):
    with pytest.raises(ValueError, match="NUL"):
        veltrana.render_file(str(SAMPLE) + "\0.png", str(tmp_path))
    with pytest.raises(ValueError, match="NUL"):
        veltrana.clean_file(str(SAMPLE), str(tmp_path) + "\0/x", ops="rm-unused")


def test_file_calls_raise_when_the_output_folder_cannot_be_made(tmp_path):
    (tmp_path / "plain").write_text("a file, not a folder")
    out_dir = str(tmp_path / "plain" / "out")
    with pytest.raises(veltrana.Error) as caught:
        veltrana.render_file(str(SAMPLE), out_dir)
    assert caught.value.file == out_dir and caught.value.reason
