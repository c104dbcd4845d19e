"""Fixtures of the module's suites."""
import shutil

import pytest

from batch_reference import SAMPLE


@pytest.fixture
def mixed_inputs(tmp_path):
    """Good files among bad ones: the sample, the same file under the same name in another folder,
    a file that is no object and a missing one."""
    inputs = tmp_path / "inputs"
    (inputs / "other").mkdir(parents=True)
    shutil.copy(SAMPLE, inputs / "other" / SAMPLE.name)
    (inputs / "notes.3ds").write_text("no object here\n")
    return [str(SAMPLE), str(inputs / "notes.3ds"), str(inputs / "other" / SAMPLE.name), str(inputs / "gone.3ds")]
