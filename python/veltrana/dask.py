"""The batch commands' jobs on a Dask cluster: `render_files` and `clean_files` map a list of
files over the workers of a `distributed.Client` and return the per-file reports, the same report
lines that `veltrana render --report` and `veltrana clean --report` write.

    from distributed import Client
    import veltrana.dask

    with Client("tcp://scheduler:8786") as client:
        reports = veltrana.dask.render_files(client, files, "/shared/thumbs", views=8)
        failed = [r for r in reports if r["status"] == "failed"]

Every task runs the batch command's own routine for its files on a worker (`veltrana.render_file`,
`veltrana.clean_file`), so the pictures and files are the bytes that the command writes. The files
go out in tasks of up to 8 files, one after another on one worker thread, with at least 16 tasks for
each thread of the cluster where there are enough files (one file per task where there are few):
the scheduler hands the next task to whichever thread is free, so large and small files balance
out, and the few milliseconds that a task costs the scheduler on a busy machine are shared by its
files. A worker runs as many tasks at once as it has threads; each file draws on one thread while
there are at least as many files as threads in the cluster, and on an even share of them (at most
one worker's) when there are fewer. A task that the cluster loses (its worker died more often than
the scheduler retries) is an error report for each of its files.

The workers read the files and write into OUT_DIR by the names they are given, so on several
machines both lie on a file system that every worker and the client see under the same paths.
"""
import os

import dask
import distributed

import veltrana
from veltrana import _veltrana

# A task's few milliseconds of scheduling are shared by up to this many files ...
LARGEST_GROUP = 8
# ... while every thread still gets this many tasks, so that large and small files balance out.
TASKS_PER_THREAD = 16
# Dask's nannies start workers with glibc's trim threshold set low, to hand freed memory back.
TRIM_THRESHOLD = "MALLOC_TRIM_THRESHOLD_"


def render_files(client, files, out_dir, mode=18, width=256, height=256, views=8):
    """Draws every file from `views` turns into PNG files in out_dir, on the cluster's workers.

    client: a distributed.Client whose workers import this module.
    files: paths of the object files, as the workers see them.
    out_dir: the folder of the pictures, made where missing: OUT_DIR/NAME_turnKK.png, NAME the
        file name without its extension (NAME-2, NAME-3, ... for later files of the same name).
    mode, width, height, views: as `veltrana render`'s --mode, --size and --views.

    Returns one report per file, in the order of `files`: the dict of `veltrana.render_file`
    (file, status, error of a failed file, vertices, faces, pictures, turns, seconds). A file that
    fails, also through a worker that is lost, is a report with status 'failed' and its error;
    the other files are done. Raises ValueError for options the command would refuse, TypeError
    for one path in place of a list and veltrana.Error when out_dir cannot be made, before any
    task starts.
    """
    files = _paths(files)
    _veltrana._check_render_options(mode, width, height, views, 0)
    _make_folder(out_dir)
    return _run(client, "render", files, out_dir, mode=mode, width=width, height=height, views=views,
                threads=_drawing_threads(client, len(files)))


def clean_files(client, files, out_dir, ops, format="ply"):
    """Runs the operations on every file and writes each result into out_dir, on the workers.

    client: a distributed.Client whose workers import this module.
    files: paths of the object files, as the workers see them.
    out_dir: the folder of the results, made where missing: OUT_DIR/NAME.FORMAT, named as
        render_files names pictures.
    ops: the comma-separated operations, in order, as `veltrana clean --ops`, for example
        "rm-unused,rm-redundant=0.0009,rm-cracks,triangulate" (see veltrana.operations()).
    format: the format of the results, "ply", "obj", "stl", "off", "glb", "3ds" or "asc", as
        `veltrana clean --format`.

    Returns one report per file, in the order of `files`: the dict of `veltrana.clean_file`
    (file, status, error of a failed file, output, before, after, operations, seconds). A file
    that fails, also through a worker that is lost, is a report with status 'failed' and its
    error; the other files are done. Raises ValueError for options the command would refuse,
    TypeError for one path in place of a list and veltrana.Error when out_dir cannot be made,
    before any task starts.
    """
    files = _paths(files)
    _veltrana._check_clean_options(ops, format)
    _make_folder(out_dir)
    return _run(client, "clean", files, out_dir, ops=ops, format=format)


def local_cluster(workers, threads_per_worker=1):
    """A distributed.LocalCluster of `workers` worker processes on this machine, each with
    `threads_per_worker` threads, for a Client to run render_files and clean_files on.

    Every node listens on the loopback only, on ports the system picks; no dashboard is served
    (the health routes that every node serves listen there too, and a worker's diagnostic pages
    where bokeh is installed). The workers start with the allocator's own trim threshold, not
    the low one Dask sets, with which the engine draws a third slower. Use it as a context
    manager: leaving it stops the workers.
    """
    environ = dask.config.get("distributed.nanny.pre-spawn-environ")
    with dask.config.set({"distributed.nanny.pre-spawn-environ": _without_trim_threshold(environ)}):
        return distributed.LocalCluster(n_workers=workers, threads_per_worker=threads_per_worker, processes=True,
                                        host="127.0.0.1", scheduler_port=0, dashboard_address=None,
                                        worker_dashboard_address="127.0.0.1:0",
                                        scheduler_kwargs={"dashboard_address": "127.0.0.1:0"})


def _without_trim_threshold(environ):
    """The variables a nanny sets before it starts a worker, less the allocator's trim threshold:
    set, it also fixes the size from which blocks are mapped anew for every use, and the engine's
    picture and file buffers then cost a third more time."""
    return {name: value for name, value in environ.items() if name != TRIM_THRESHOLD}


def _one_file(command, file, stem, out_dir, **options):
    """One file of a task: its outputs and report, or the report of why it failed."""
    call = veltrana.render_file if command == "render" else veltrana.clean_file
    try:
        return call(file, out_dir, stem=stem, **options)
    except veltrana.Error as error:
        return _failed_report(command, file, str(error))


def _run(client, command, files, out_dir, task=_one_file, **options):
    """Maps `task` over the files in groups, each file with the output name the batch command
    gives it, and collects the reports in the order of the files."""
    groups = _groups(list(zip(files, veltrana.output_stems(files))), sum(client.nthreads().values()))
    futures = client.map(_work_through, groups, task=task, command=command, out_dir=os.fspath(out_dir), pure=False,
                         **options)
    try:
        distributed.wait(futures)
        results = iter(client.gather([future for future in futures if future.status == "finished"]))
        reports = []
        for group, future in zip(groups, futures):
            if future.status == "finished":
                reports += next(results)
            else:
                reports += [_failed_report(command, file, _task_error(future)) for file, _ in group]
        return reports
    finally:
        client.cancel(futures)


def _groups(named_files, threads):
    """The files cut into tasks of up to LARGEST_GROUP files, at least TASKS_PER_THREAD tasks for
    each of the cluster's threads where there are enough files."""
    size = max(1, min(LARGEST_GROUP, len(named_files) // (max(threads, 1) * TASKS_PER_THREAD)))
    return [named_files[start:start + size] for start in range(0, len(named_files), size)]


def _work_through(group, task, command, out_dir, **options):
    """One task: the files of the group one after another on this worker thread."""
    return [task(command, file, stem, out_dir, **options) for file, stem in group]


def _task_error(future):
    """Why a task gave no report: its exception, or the reason the cluster lost it."""
    try:
        exception = future.exception()
    except Exception as lost:  # a cancelled task has no exception to fetch
        exception = lost
    return f"the task failed on the cluster: {type(exception).__name__}: {exception}"


def _failed_report(command, file, reason):
    """The report of a file the engine could not finish, with the fields of the command's."""
    report = {"file": file, "status": "failed", "error": reason}
    report["pictures" if command == "render" else "operations"] = []
    return report


def _drawing_threads(client, file_count):
    """The threads each file draws on: an even share of the cluster's, no more than a worker has."""
    threads = client.nthreads()
    if not threads or file_count == 0:
        return 1
    return max(1, min(max(threads.values()), sum(threads.values()) // file_count))


def _paths(files):
    """The list of paths, refusing one path given where a list of them belongs."""
    if isinstance(files, (str, bytes, os.PathLike)):
        raise TypeError("files must be a list of paths, not one path")
    return [os.fspath(file) for file in files]


def _make_folder(out_dir):
    """Makes out_dir where missing, raising veltrana.Error naming it and why it cannot be."""
    try:
        os.makedirs(out_dir, exist_ok=True)
    except OSError as error:
        failure = veltrana.Error(f"{os.fspath(out_dir)}: {error.strerror or error}")
        failure.file, failure.reason = os.fspath(out_dir), error.strerror or str(error)
        raise failure from error
