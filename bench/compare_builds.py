"""Two builds of quivload side by side in one run, on the same files: an
earlier commit's ("base") against this tree's ("new"), each measurement
taking turns between them round by round, each round in fresh processes.

    /usr/bin/python3 bench/compare_builds.py \\
        --base-python BASE_VENV/bin/python --new-python NEW_VENV/bin/python \\
        --base-octave BASE_BUILD/octave/V05-05 --new-octave NEW_BUILD/octave/V05-05 \\
        --base-qvr2mat BASE_BUILD/qvr2mat/qvr2mat --new-qvr2mat NEW_BUILD/qvr2mat/qvr2mat

Measured: the Python package's read() of 100M int16 and of 100M float32
samples, its index of 100,000 cases (open and the comment list), the
module's recall of a case of 100M int16 samples in Octave, qvr2mat on that
case, and the catalogue of 1,000 files x 1,000 cases, every case with a
comment of its own. Prints each side's median and best, and new / base of
the medians, with the core count and the load average: the machine may be
shared, so only ratios from one run are worth comparing.
"""

from __future__ import annotations

import argparse
import os
import statistics
import struct
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "python"))
import archive_files  # noqa: E402
import numpy  # noqa: E402


def sparse_case(path: Path, length: int, channels: int, fmt: int) -> Path:
    """One case of `length` samples by `channels` whose block is a hole:
    zeros that cost no disk, read from the page cache as any block is."""
    small = archive_files.Case(numpy.zeros((1, channels), archive_files.STORED[fmt]), format=fmt)
    header = archive_files.native_header(small).replace(
        struct.pack("<iii", channels, 1, fmt), struct.pack("<iii", channels, length, fmt), 1)
    with open(path, "wb") as f:
        f.write(header)
        f.truncate(len(header) + abs(fmt) * length * channels)
    return path


READ = """
import sys, time, warnings
import quivload
warnings.simplefilter("ignore")
with quivload.open(sys.argv[1]) as f:
    case = f.case(1)
    case.read(0, 1000)
    best = float("inf")
    for _ in range(3):
        t = time.perf_counter()
        x = case.read()
        best = min(best, time.perf_counter() - t)
        del x
print(best)
"""

INDEX = """
import sys, time
import quivload
best = float("inf")
for _ in range(3):
    t = time.perf_counter()
    with quivload.open(sys.argv[1]) as f:
        listed = f.comments
    best = min(best, time.perf_counter() - t)
assert listed.count("|") == 99_999
print(best)
"""

CATALOG = """
import sys, time
import quivload
paths = sys.argv[1:]
quivload.catalog(paths[:2])
best = float("inf")
for _ in range(3):
    t = time.perf_counter()
    frame = quivload.catalog(paths, threads=8)
    best = min(best, time.perf_counter() - t)
    assert len(frame) == 1_000_000
    del frame
print(best)
"""


def recall_in_octave(module_dir: str, path: str) -> list[str]:
    script = (f"addpath('{module_dir}'); x = quivload('{path}', 1); clear x; "
              f"t = tic; x = quivload('{path}', 1); printf('%.6f\\n', toc(t));")
    return ["octave-cli", "--no-gui", "--norc", "--no-history", "--quiet", "--eval", script]


def timed_command(command: list[str], out: Path) -> float:
    out.unlink(missing_ok=True)
    t = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - t


def measure(rounds: int, sides: dict[str, object]) -> dict[str, list[float]]:
    """Each side once a round, the side that goes first taking turns."""
    times: dict[str, list[float]] = {name: [] for name in sides}
    names = list(sides)
    for r in range(rounds):
        for name in names if r % 2 == 0 else reversed(names):
            run = sides[name]
            times[name].append(run())  # type: ignore[operator]
    return times


def child_time(command: list[str]) -> float:
    done = subprocess.run(command, check=True, capture_output=True, text=True)
    return float(done.stdout.split()[-1])


def report(what: str, times: dict[str, list[float]]) -> None:
    base = statistics.median(times["base"])
    new = statistics.median(times["new"])
    print(f"{what:52s} base {base * 1000:9.2f} ms (best {min(times['base']) * 1000:9.2f})"
          f"  new {new * 1000:9.2f} ms (best {min(times['new']) * 1000:9.2f})  new/base {new / base:5.3f}")


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    for side in ("base", "new"):
        parser.add_argument(f"--{side}-python", required=True)
        parser.add_argument(f"--{side}-octave", required=True)
        parser.add_argument(f"--{side}-qvr2mat", required=True)
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    print(f"cores: {os.cpu_count()} (this process may use {len(os.sched_getaffinity(0))}),"
          f" load average {os.getloadavg()[0]:.1f}; median of {args.rounds} rounds, sides taking turns")
    side = {name: {k: getattr(args, f"{name}_{k}") for k in ("python", "octave", "qvr2mat")}
            for name in ("base", "new")}

    with tempfile.TemporaryDirectory(dir=Path(__file__).resolve().parent) as tmp:
        folder = Path(tmp)
        length = 25_000_000  # by 4 channels: 100M samples
        int16 = sparse_case(folder / "int16.qvr", length, 4, 2)
        float32 = sparse_case(folder / "float32.qvr", length, 4, 4)
        for name, path in (("read() of 100M int16 samples", int16), ("read() of 100M float32 samples", float32)):
            report(name, measure(args.rounds, {
                s: (lambda s=s, path=path: child_time([side[s]["python"], "-c", READ, str(path)])) for s in side}))

        index = folder / "index.qvr"
        index.write_bytes(b"".join(archive_files.case_bytes(archive_files.Case(
            archive_files.ramp(4, 1, seed=k), comment=f"run 7 case {k}")) for k in range(100_000)))
        report("index of 100,000 cases, open and comment list", measure(args.rounds, {
            s: (lambda s=s: child_time([side[s]["python"], "-c", INDEX, str(index)])) for s in side}))

        report("the module's recall of 100M int16 samples (Octave)", measure(args.rounds, {
            s: (lambda s=s: child_time(recall_in_octave(side[s]["octave"], str(int16)))) for s in side}))

        out = folder / "out.mat"
        report("qvr2mat on 100M int16 samples (whole command)", measure(args.rounds, {
            s: (lambda s=s: timed_command([side[s]["qvr2mat"], "-q", "-f", "-o", str(out), str(int16)], out))
            for s in side}))
        out.unlink(missing_ok=True)

        paths = []
        for i in range(1000):
            p = folder / f"cat{i:04d}.qvr"
            p.write_bytes(b"".join(archive_files.case_bytes(archive_files.Case(
                archive_files.ramp(16, 2, seed=k), comment=f"run {i} case {k}", names=[f"p1 of {i}", f"p2 of {i}"]))
                for k in range(1000)))
            paths.append(str(p))
        report("catalogue of 1,000 files x 1,000 cases, 8 threads", measure(args.rounds, {
            s: (lambda s=s: child_time([side[s]["python"], "-c", CATALOG, *paths])) for s in side}))


if __name__ == "__main__":
    main()
