"""Runs the Python module's tests under ctest: exit 77 (skipped, with the reason) when numpy,
pytest or the image library's binding is missing, or when pytest collects no test at all.

`--scratch-in FOLDER`: the run's temporary files go into a new folder of its own inside FOLDER,
removed when every test passed and kept (its path printed) when one failed. pytest empties its
--basetemp as it starts, so two runs of one build tree at once (a full ctest beside a ctest -R)
given the same folder would delete each other's files in the middle of their tests."""

import argparse
import importlib
import os
import shutil
import sys
import tempfile

for needed in ("numpy", "pytest", "OpenImageIO"):
    try:
        importlib.import_module(needed)
    except ImportError as missing:
        print(f"skipped: {needed} cannot be imported by {sys.executable} ({missing})")
        sys.exit(77)

import pytest

parser = argparse.ArgumentParser(add_help=False, allow_abbrev=False)
parser.add_argument("--scratch-in")
ours, for_pytest = parser.parse_known_args()
scratch = None
if ours.scratch_in:
    os.makedirs(ours.scratch_in, exist_ok=True)
    scratch = tempfile.mkdtemp(prefix="run-", dir=ours.scratch_in)
    for_pytest.append(f"--basetemp={scratch}")

status = pytest.main(["-q", "-p", "no:cacheprovider", *for_pytest])
if scratch is not None:
    if status in (pytest.ExitCode.OK, pytest.ExitCode.NO_TESTS_COLLECTED):
        shutil.rmtree(scratch, ignore_errors=True)
    else:
        print(f"the failed run's files are kept in {scratch}")
if status == pytest.ExitCode.NO_TESTS_COLLECTED:
    print("skipped: pytest collected no tests")
    sys.exit(77)
sys.exit(int(status))
