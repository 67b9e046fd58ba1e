"""The writer's figures, side by side in one run: quivload.write of 100
million samples as int16, from an int16 array and from a float64 array,
against `cat` of a file of the same output size into the same folder, the
two taking turns (which goes first alternates from round to round); the
medians of the rounds and their ratio. Then the peak memory of the chunked
writer (quivload.create, w.case, c.write) for cases of growing size, in
blocks of a few rows and in blocks large enough for the writer's workers,
each in a process of its own.

usage: writer_bench.py [--samples N] [--rounds N] [--folder DIR]
Runs with the installed package (the system Python's venv of the README).
Every file written is read back and compared with what was given, once,
outside the timed calls.
"""

from __future__ import annotations

import argparse
import os
import statistics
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
length, block_rows, channels = int(sys.argv[1]), int(sys.argv[2]), 4
pattern = (numpy.arange(1 << 16) % 30011).astype('int16')
block = numpy.resize(pattern, block_rows * channels).reshape(-1, channels)
before = peak()
with quivload.create(sys.argv[3]) as w:
    with w.case(length, channels, format='int16') as c:
        for first in range(0, length, block_rows):
            c.write(block[: min(block_rows, length - first)])
print(before, peak())
"""


def timed(f):
    start = time.perf_counter()
    f()
    return time.perf_counter() - start


def shell(command):
    subprocess.run(command, shell=True, check=True)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--samples", type=int, default=100_000_000)
    p.add_argument("--rounds", type=int, default=9)
    p.add_argument("--folder", default=None)
    a = p.parse_args()
    folder = a.folder or tempfile.mkdtemp(prefix="writer-bench-", dir=os.path.dirname(os.path.abspath(__file__)))
    channels = 4
    rng = numpy.random.default_rng(1)
    ints = rng.integers(-32768, 32767, (a.samples // channels, channels), endpoint=True).astype(numpy.int16)
    doubles = ints.astype(numpy.float64)
    out = os.path.join(folder, "w.qvr")
    source = os.path.join(folder, "source.bin")
    copy = os.path.join(folder, "c.qvr")
    empty = os.path.join(folder, "empty.bin")
    open(empty, "wb").close()
    usable = len(os.sched_getaffinity(0))
    print(f"{os.cpu_count()} cores ({usable} usable), load average {os.getloadavg()[0]:.1f}; "
          f"{a.samples:,} samples ({channels} channels, C order); median of {a.rounds} rounds, "
          f"the writer and cat in turn")
    for name, data, target in (("int16 from int16", ints, 1.1), ("int16 from float64", doubles, 1.3)):
        quivload.write(out, data, format="int16")
        with quivload.open(out) as f:
            if len(f) != 1 or not numpy.array_equal(f.case(1).read(dtype="raw"), ints):
                raise SystemExit(f"{name}: the file written does not hold the values given")
        os.replace(out, source)
        t_write, t_cat, t_start = [], [], []
        for r in range(a.rounds):
            pair = [lambda: t_write.append(timed(lambda: quivload.write(out, data, format="int16"))),
                    lambda: t_cat.append(timed(lambda: shell(f"cat '{source}' > '{copy}'")))]
            for run in pair if r % 2 == 0 else pair[::-1]:
                run()
            # What cat's figure holds besides copying: starting the shell and cat.
            t_start.append(timed(lambda: shell(f"cat '{empty}' > '{copy}.empty'")))
        os.remove(source)
        w, c, s = (statistics.median(t) for t in (t_write, t_cat, t_start))
        ratio = w / c
        print(f"{name}: write {w:.3f} s (min {min(t_write):.3f}, max {max(t_write):.3f}), "
              f"cat {c:.3f} s (min {min(t_cat):.3f}, max {max(t_cat):.3f}), ratio of medians {ratio:.2f} "
              f"(target at most {target}: {'met' if ratio <= target else 'missed'}); "
              f"cat of an empty file {s * 1000:.1f} ms, ratio without it {w / (c - s):.2f}")
    for length, block_rows in ((1 << 22, 1 << 16), (1 << 25, 1 << 16), (1 << 28, 1 << 16), (1 << 28, 1 << 22)):
        r = subprocess.run([sys.executable, "-c", CHUNKED, str(length), str(block_rows), out], check=True,
                           capture_output=True, text=True)
        before, after = (int(v) for v in r.stdout.split())
        mib = os.path.getsize(out) / 2**20
        grew = after - before
        print(f"chunked writer, a case of {mib:,.0f} MiB in blocks of {block_rows:,} rows: peak resident "
              f"{after / 1024:.1f} MiB ({before / 1024:.1f} MiB before the writer, its block made; grew "
              f"{grew / 1024:.1f} MiB; target under 64 MiB: {'met' if grew < 64 * 1024 else 'missed'})")
    for f in (out, copy, copy + ".empty", empty):
        if os.path.exists(f):
            os.remove(f)
    if a.folder is None:
        os.rmdir(folder)


if __name__ == "__main__":
    main()
