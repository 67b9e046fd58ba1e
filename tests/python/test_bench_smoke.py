"""The Python bench at tiny sizes: it runs, and its two readers (the
package and the struct and numpy.fromfile reader a user writes) give the
same values. No time is judged here; bench/python/bench_python.py is."""

import os
import subprocess
import sys

BENCH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench", "python", "bench_python.py")


def test_the_bench_runs_and_its_readers_agree(tmp_path):
    done = subprocess.run([sys.executable, BENCH, "--smoke", "--samples", "4000", "--work", str(tmp_path)],
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stdout + done.stderr
    assert "the readers agree" in done.stdout
    assert os.listdir(tmp_path) == []  # its files removed
