"""The cluster helpers on a local cluster of three worker processes on the loopback: the pictures,
cleaned files and reports of the batch command's single-process run, bad files reported among
good ones, and refusals before any task starts."""
import inspect
import os
import re
import subprocess
import sys

import pytest

import veltrana
from batch_reference import SOURCE_DIR, batch_reports, comparable, explained_arguments, folder_bytes, shared_models

pytestmark = pytest.mark.filterwarnings("ignore:make_current is deprecated:DeprecationWarning")
distributed = pytest.importorskip("distributed")
import dask  # noqa: E402
import psutil  # noqa: E402  (comes with distributed)
import veltrana.dask  # noqa: E402  (after the visible skip where Dask is missing)

RENDER = (["--mode", "2", "--size", "64x64", "--views", "4"], {"mode": 2, "width": 64, "height": 64, "views": 4})
CLEAN = (["--ops", "rm-unused,rm-redundant=0.0009,rm-cracks,triangulate", "--format", "3ds"],
         {"ops": "rm-unused,rm-redundant=0.0009,rm-cracks,triangulate", "format": "3ds"})


# On a loaded machine a worker process can take longer to start and answer than Dask's
# 30 s defaults allow.
PATIENT_TIMEOUTS = {"distributed.comm.timeouts.connect": "180s", "distributed.comm.timeouts.tcp": "180s"}


def patient_environment():
    """The environment of a client process given the same patient timeouts, as Dask reads them."""
    environment = dict(os.environ)
    for key, value in PATIENT_TIMEOUTS.items():
        environment["DASK_" + key.upper().replace(".", "__").replace("-", "_")] = value
    return environment


@pytest.fixture(scope="module")
def client():
    with dask.config.set(PATIENT_TIMEOUTS), veltrana.dask.local_cluster(3) as cluster, \
            distributed.Client(cluster, timeout="180s") as connected:
        connected.wait_for_workers(3, timeout=120)
        yield connected


def test_the_local_cluster_is_three_one_thread_processes_listening_on_the_loopback_only(client):
    workers = client.run(os.getpid)
    assert len(set(workers.values())) == 3 and os.getpid() not in workers.values()
    assert list(client.nthreads().values()) == [1, 1, 1]
    assert set(client.run(os.environ.get, veltrana.dask.TRIM_THRESHOLD).values()) == {None}
    assert client.scheduler.address.startswith("tcp://127.0.0.1:")
    for pid in [os.getpid(), *workers.values()]:
        listening = [c.laddr for c in psutil.Process(pid).connections("inet") if c.status == psutil.CONN_LISTEN]
        assert listening and all(address.ip == "127.0.0.1" for address in listening), listening


def run_on_cluster(client, command, files, out_dir, keywords):
    helper = veltrana.dask.render_files if command == "render" else veltrana.dask.clean_files
    return helper(client, files, str(out_dir), **keywords)


@pytest.mark.parametrize("command", ["render", "clean"])
@pytest.mark.parametrize("inputs", ["mixed", "shared models", "many tasks of several files"])
def test_the_cluster_writes_the_bytes_and_reports_of_the_batch_command(client, tmp_path, mixed_inputs, command,
                                                                       inputs):
    files = {"mixed": lambda: mixed_inputs, "shared models": shared_models,
             "many tasks of several files": lambda: mixed_inputs * 25}[inputs]()
    options, keywords = RENDER if command == "render" else CLEAN
    expected = batch_reports(command, files, tmp_path / "batch", options, tmp_path / "batch.jsonl")
    reports = run_on_cluster(client, command, files, tmp_path / "cluster", keywords)
    assert [comparable(r, tmp_path / "cluster") for r in reports] == \
        [comparable(r, tmp_path / "batch") for r in expected]
    assert folder_bytes(tmp_path / "cluster") == folder_bytes(tmp_path / "batch")
    assert any(r["status"] == "ok" for r in reports)


def test_a_bad_file_among_good_ones_is_an_error_report_and_the_rest_are_done(client, tmp_path, mixed_inputs):
    reports = veltrana.dask.render_files(client, mixed_inputs, str(tmp_path / "out"), width=32, height=32, views=2)
    assert [r["file"] for r in reports] == mixed_inputs
    assert [r["status"] for r in reports] == ["ok", "failed", "ok", "failed"]
    assert reports[1]["error"] == "not an object file" and reports[3]["error"] == "missing"
    assert sorted(path.name for path in (tmp_path / "out").iterdir()) == \
        ["torus_knot-2_turn00.png", "torus_knot-2_turn01.png", "torus_knot_turn00.png", "torus_knot_turn01.png"]


@pytest.mark.parametrize("file_count, failed", [(2, ["x-2"]), (100, ["x", "x-2", "x-99", "x-100"])],
                         ids=["a file a task", "two files a task"])
def test_a_task_that_fails_on_the_cluster_is_an_error_report_of_each_of_its_files(client, tmp_path, file_count,
                                                                                  failed):
    def lost_on_x_100(command, file, stem, out_dir):
        if stem in ("x-2", "x-100"):
            raise MemoryError(f"worker gone while on {stem}")
        return {"file": file, "status": "ok"}

    files = [f"{n}/x.3ds" for n in range(file_count)]
    reports = veltrana.dask._run(client, "clean", files, str(tmp_path), task=lost_on_x_100)
    assert [r["file"] for r in reports] == files
    stems = veltrana.output_stems(files)
    assert [stem for stem, r in zip(stems, reports) if r["status"] == "failed"] == failed
    stem = failed[-1]
    assert reports[stems.index(stem)] == {
        "file": files[stems.index(stem)], "status": "failed", "operations": [],
        "error": f"the task failed on the cluster: MemoryError: worker gone while on {stem}"}


@pytest.mark.parametrize("helper, files, keywords, error", [
    (veltrana.dask.render_files, ["a.3ds"], {"mode": 22}, ValueError),
    (veltrana.dask.render_files, ["a.3ds"], {"views": 300}, ValueError),
    (veltrana.dask.render_files, "a.3ds", {}, TypeError),
    (veltrana.dask.clean_files, ["a.3ds"], {"ops": "rm-unused,nothing"}, ValueError),
    (veltrana.dask.clean_files, ["a.3ds"], {"ops": "rm-unused", "format": "xyz"}, ValueError),
], ids=["mode", "views", "one path for the list", "operation", "format"])
def test_what_the_command_refuses_raises_before_any_task_starts(client, tmp_path, helper, files, keywords, error):
    keywords = {"ops": "rm-unused", **keywords} if helper is veltrana.dask.clean_files else keywords
    with pytest.raises(error):
        helper(client, files, str(tmp_path / "out"), **keywords)
    assert not (tmp_path / "out").exists()


def test_no_files_give_no_reports(client, tmp_path):
    assert veltrana.dask.clean_files(client, [], tmp_path, ops="rm-unused") == []


def test_an_output_folder_that_cannot_be_made_raises_naming_it(client, tmp_path):
    (tmp_path / "plain").write_text("a file, not a folder")
    with pytest.raises(veltrana.Error) as caught:
        veltrana.dask.clean_files(client, ["a.3ds"], str(tmp_path / "plain" / "out"), ops="rm-unused")
    assert caught.value.file == str(tmp_path / "plain" / "out")


def test_the_readme_client_script_runs_as_written(client, tmp_path, mixed_inputs):
    readme = (SOURCE_DIR / "README.md").read_text()
    block = re.search(r"<!-- run by tests/python/test_dask.py -->\n```python\n(.*?)```", readme, re.S)
    assert block, "README.md has no cluster client script"
    (tmp_path / "thumbs.py").write_text(block.group(1))
    finished = subprocess.run([sys.executable, str(tmp_path / "thumbs.py"), client.scheduler.address,
                               str(tmp_path / "thumbs"), *mixed_inputs],
                              capture_output=True, text=True, timeout=600, check=False, env=patient_environment())
    assert finished.returncode == 1, finished.stderr
    assert finished.stdout == "2 of 4 files drawn\n"
    assert finished.stderr.splitlines() == [f"{mixed_inputs[1]}: not an object file",
                                            f"{mixed_inputs[3]}: missing"]
    assert len(list((tmp_path / "thumbs").iterdir())) == 16


@pytest.mark.parametrize("helper", [veltrana.dask.render_files, veltrana.dask.clean_files,
                                    veltrana.dask.local_cluster], ids=lambda helper: helper.__name__)
def test_every_helper_says_what_each_argument_means(helper):
    assert "Client" in veltrana.dask.__doc__
    arguments = set(inspect.signature(helper).parameters)
    explained = explained_arguments(helper.__doc__) | set(re.findall(r"`(\w+)`", helper.__doc__))
    assert arguments <= explained, helper.__doc__
