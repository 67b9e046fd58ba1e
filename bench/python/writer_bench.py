"""The writer's figures, side by side in one run: quivload.write of 100
million samples as int16, from an int16 array and from a float64 array,
against `cat` of a file of the same output size into the same folder; and
the peak memory of the chunked writer (quivload.create, w.case, c.write)
for cases of growing size, each in a process of its own.

usage: writer_bench.py [--samples N] [--reps N] [--folder DIR]
Runs with the installed package (the system Python's venv of the README).
"""

from __future__ import annotations

import argparse
import os
import subprocess
import sys
import tempfile
import time

import numpy

import quivload

# The peak resident size from /proc: getrusage's survives exec, and would
# show the parent's arrays.
CHUNKED = """
import sys, numpy, quivload
def peak():
    for line in open('/proc/self/status'):
        if line.startswith('VmHWM:'):
            return int(line.split()[1])
length, channels = int(sys.argv[1]), 4
block = (numpy.arange((1 << 16) * channels) % 30000).astype('int16').reshape(-1, channels)
before = peak()
with quivload.create(sys.argv[2]) as w:
    with w.case(length, channels, format='int16') as c:
        for first in range(0, length, block.shape[0]):
            c.write(block[: min(block.shape[0], length - first)])
print(before, peak())
"""


def best(f, reps):
    times = []
    for _ in range(reps):
        start = time.perf_counter()
        f()
        times.append(time.perf_counter() - start)
    return min(times)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--samples", type=int, default=100_000_000)
    p.add_argument("--reps", type=int, default=5)
    p.add_argument("--folder", default=None)
    a = p.parse_args()
    folder = a.folder or tempfile.mkdtemp(prefix="writer-bench-", dir=os.path.dirname(os.path.abspath(__file__)))
    channels = 4
    rng = numpy.random.default_rng(1)
    ints = rng.integers(-32768, 32767, (a.samples // channels, channels), endpoint=True).astype(numpy.int16)
    doubles = ints.astype(numpy.float64)
    out = os.path.join(folder, "w.qvr")
    copy = os.path.join(folder, "c.qvr")
    print(f"{os.cpu_count()} cores, {a.samples:,} samples ({channels} channels, C order), best of {a.reps}")
    rows = []
    for name, data, target in (("int16 from int16", ints, 1.1), ("int16 from float64", doubles, 1.3)):
        quivload.write(out, data, format="int16")
        source = os.path.join(folder, "source.bin")
        os.replace(out, source)
        # The two take turns, so that both meet the same state of the machine.
        t_write, t_cat = [], []
        for _ in range(a.reps):
            t_write.append(best(lambda: quivload.write(out, data, format="int16"), 1))
            t_cat.append(best(lambda: subprocess.run(f"cat '{source}' > '{copy}'", shell=True, check=True), 1))
        os.remove(source)
        ratio = min(t_write) / min(t_cat)
        rows.append((name, min(t_write), min(t_cat), ratio, target))
        print(f"{name}: write {min(t_write):.3f} s, cat {min(t_cat):.3f} s, ratio {ratio:.2f} "
              f"(target at most {target}: {'met' if ratio <= target else 'missed'})")
    for length in (1 << 22, 1 << 25, 1 << 28):
        r = subprocess.run([sys.executable, "-c", CHUNKED, str(length), out], check=True, capture_output=True,
                           text=True)
        before, after = (int(v) for v in r.stdout.split())
        mib = os.path.getsize(out) / 2**20
        print(f"chunked writer, a case of {mib:,.0f} MiB: peak resident {after / 1024:.1f} MiB "
              f"({before / 1024:.1f} MiB before the writer; grew {(after - before) / 1024:.1f} MiB; "
              f"target under 64 MiB: {'met' if after - before < 64 * 1024 else 'missed'})")
    for f in (out, copy):
        if os.path.exists(f):
            os.remove(f)
    if a.folder is None:
        os.rmdir(folder)


if __name__ == "__main__":
    main()
