"""Runs the Python module's tests under ctest: exit 77 (skipped, with the reason) when numpy,
pytest or the image library's binding is missing, or when pytest collects no test at all."""

import importlib
import sys

for needed in ("numpy", "pytest", "OpenImageIO"):
    try:
        importlib.import_module(needed)
    except ImportError as missing:
        print(f"skipped: {needed} cannot be imported by {sys.executable} ({missing})")
        sys.exit(77)

import pytest

status = pytest.main(["-q", "-p", "no:cacheprovider", *sys.argv[1:]])
if status == pytest.ExitCode.NO_TESTS_COLLECTED:
    print("skipped: pytest collected no tests")
    sys.exit(77)
sys.exit(int(status))
