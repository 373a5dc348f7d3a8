"""The runner of these tests (run_pytest.py) against a second run of the same build tree at once:
each run keeps its files in a folder of its own, so neither removes the other's."""

import os
import pathlib
import subprocess
import sys

RUNNER = pathlib.Path(__file__).with_name("run_pytest.py")

# A test for the second run: it makes a file in its own temporary folder and says where that was.
PROBE = '''
import os
import pathlib


def test_writes_a_file_in_its_folder(tmp_path):
    (tmp_path / "frame.png").write_bytes(b"second run")
    pathlib.Path(os.environ["PROBE_REPORT"]).write_text(str(tmp_path))
'''


def test_a_second_run_in_the_same_scratch_folder_leaves_this_runs_files_alone(tmp_path, tmp_path_factory):
    ours = tmp_path / "in.png"
    ours.write_bytes(b"first run")
    probe = tmp_path / "probe_run.py"
    probe.write_text(PROBE)
    report = tmp_path / "report.txt"
    # The second run gets the same --scratch-in as this one, as a second ctest of the tree would.
    scratch_in = tmp_path_factory.getbasetemp().parent
    run = subprocess.run([sys.executable, str(RUNNER), str(probe), f"--scratch-in={scratch_in}"],
                         capture_output=True, text=True, timeout=120,
                         env=dict(os.environ, PROBE_REPORT=str(report)))
    assert run.returncode == 0, run.stdout + run.stderr
    assert ours.read_bytes() == b"first run"
    theirs = pathlib.Path(report.read_text())
    assert theirs.parent.parent == scratch_in
    assert theirs.parent != tmp_path_factory.getbasetemp()
    # The second run passed: its folder is gone, and only its own.
    assert not theirs.parent.exists()
    assert tmp_path.exists()
