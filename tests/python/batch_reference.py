"""The program's batch commands as the single-process run that the module's file calls and the
cluster helpers are held to, the shared models they may work on, and what a doc explains."""
import json
import os
import pathlib
import re
import subprocess

import pytest

SOURCE_DIR = pathlib.Path(__file__).resolve().parents[2]
SAMPLE = SOURCE_DIR / "samples" / "torus_knot.3ds"
MODELS_DIR = pathlib.Path(os.environ.get("VELTRANA_MODELS_DIR", SOURCE_DIR.parent / "shared" / "models"))


def batch_reports(command, files, out_dir, options, report_path):
    """Runs `veltrana COMMAND FILES... --out OUT_DIR OPTIONS --report REPORT_PATH`; its report lines."""
    program = os.environ.get("VELTRANA_PROGRAM")
    if not program:
        pytest.skip("VELTRANA_PROGRAM names no program to compare with")
    arguments = [program, command, *map(str, files), "--out", str(out_dir), "--report", str(report_path), *options]
    finished = subprocess.run(arguments, capture_output=True, text=True, timeout=240, check=False)
    assert finished.returncode in (0, 1), finished.stderr
    return [json.loads(line) for line in pathlib.Path(report_path).read_text().splitlines()]


def comparable(report, out_dir):
    """The report without its times, the output paths relative to OUT_DIR."""
    def strip(value):
        if isinstance(value, dict):
            return {key: strip(item) for key, item in value.items() if key != "seconds"}
        if isinstance(value, list):
            return [strip(item) for item in value]
        return value

    report = strip(report)
    folder = str(out_dir) + os.sep
    if "pictures" in report:
        report["pictures"] = [path.removeprefix(folder) for path in report["pictures"]]
    if "output" in report:
        report["output"] = report["output"].removeprefix(folder)
    return report


def folder_bytes(folder):
    """Every file of FOLDER by name, with its bytes."""
    return {path.name: path.read_bytes() for path in sorted(pathlib.Path(folder).iterdir())}


def shared_models():
    """The object files of the shared models folder, skipping visibly where it is absent."""
    models = sorted(str(path) for path in MODELS_DIR.glob("*") if path.suffix.lower() == ".3ds")
    if not models:
        pytest.skip(f"no models in {MODELS_DIR}")
    return models


def explained_arguments(doc):
    """The argument names that lines of a doc explain, as 'name: ...' or 'a, b: ...'."""
    names = set()
    for line in doc.splitlines():
        head, colon, _ = line.strip().partition(":")
        if colon and re.fullmatch(r"\w+(, \w+)*", head):
            names.update(head.split(", "))
    return names
