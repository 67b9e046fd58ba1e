"""Files over HTTP: what a window costs in bytes and requests, and what
reading many ranges at once gains over one request at a time, against a
Range server on 127.0.0.1 (the tests' own, in a process of its own) that
waits a few milliseconds on each request as a distant one would.

    /usr/bin/python3 bench/python/http_bench.py [--delay SECONDS] [--files N]

Prints each figure with the core count and the load average: the machine
may be shared, and the ratios, taken side by side in one run, say more
than the times.
"""

from __future__ import annotations

import argparse
import os
import sys
import tempfile
import time
from pathlib import Path

import numpy

import quivload

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests" / "python"))
import archive_files  # noqa: E402
from range_server import RangeServer  # noqa: E402


def window_costs(folder: Path) -> None:
    huge = archive_files.sparse(folder / "huge.qvr", 100_000_000, 1, comment="huge")
    channels = archive_files.write(folder / "channels.qvr", [archive_files.Case(
        archive_files.ramp(200_000, 16, seed=1), comment="sixteen channels")])
    size = os.path.getsize(huge)
    with RangeServer({"huge.qvr": huge, "channels.qvr": channels}) as server:
        print("HTTP window (bytes and requests from the open on, the server's own count):")
        for label, name, read in (
                ("1,000 samples of a 100M-sample case", "huge.qvr",
                 lambda f: f.case(1).read(50_000_000, 50_001_000)),
                ("1,000 samples of 8 of 16 channels", "channels.qvr",
                 lambda f: f.case(1).read(100_000, 101_000, channels=list(range(0, 16, 2)))),
                ("a whole case of 16 channels, 200,000 samples", "channels.qvr", lambda f: f.case(1).read())):
            server.reset_counts()
            with quivload.open(server.url(name)) as f:
                read(f)
            counts = server.counts()
            print(f"  {label}: {counts['bytes_sent']:,} bytes in {counts['requests']} requests"
                  f" (the file: {os.path.getsize(folder / name):,} bytes)")
        print(f"  (the 100M-sample file is {size:,} bytes)")


def concurrency(folder: Path, delay: float, count: int) -> None:
    files = {}
    for k in range(count):
        case = archive_files.Case(archive_files.ramp(8, 1, seed=k), comment=f"run {k}", names=[f"n{k}"])
        files[f"r{k:05d}.qvr"] = archive_files.write(folder / f"r{k:05d}.qvr", [case])
    wide = archive_files.write(folder / "wide.qvr", [archive_files.Case(archive_files.ramp(50_000, 32, seed=2))])
    files["wide.qvr"] = wide
    with RangeServer(files, delay=delay) as server:
        urls = [server.url(name) for name in files if name != "wide.qvr"]
        times = {}
        for threads in (1, None, 1, None):
            server.reset_counts()
            started = time.perf_counter()
            quivload.catalog(urls, threads=threads)
            elapsed = time.perf_counter() - started
            times[threads] = min(elapsed, times.get(threads, elapsed))
            in_flight = server.most_in_flight if threads is None else 1
        print(f"Catalogue of {count:,} files over HTTP, {delay * 1000:.0f} ms a request"
              f" (best of 2): one request at a time {times[1]:.3f} s, by default {times[None]:.3f} s"
              f" ({in_flight} requests at once at most): {times[1] / times[None]:.1f}x")

        with quivload.open(server.url("wide.qvr")) as f:
            case = f.case(1)
            one_by_one = together = float("inf")
            for _ in range(3):
                started = time.perf_counter()
                parts = [case.read(1000, 2000, channels=[c]) for c in range(0, 32, 2)]
                one_by_one = min(one_by_one, time.perf_counter() - started)
                started = time.perf_counter()
                window = case.read(1000, 2000, channels=list(range(0, 32, 2)))
                together = min(together, time.perf_counter() - started)
            assert numpy.array_equal(numpy.hstack(parts), window)
        print(f"A window of 16 of 32 channels (best of 3): a read per channel {one_by_one:.3f} s, one read"
              f" fetching its 16 ranges at once {together:.3f} s: {one_by_one / together:.1f}x")


def main() -> None:
    ap = argparse.ArgumentParser()
    ap.add_argument("--delay", type=float, default=0.002, help="seconds each request waits at the server")
    ap.add_argument("--files", type=int, default=1000)
    args = ap.parse_args()
    print(f"cores: {os.cpu_count()} (this process may use {len(os.sched_getaffinity(0))}),"
          f" load average {os.getloadavg()[0]:.1f} (a shared machine: other work runs beside this)")
    with tempfile.TemporaryDirectory() as tmp:
        window_costs(Path(tmp))
        concurrency(Path(tmp), args.delay, args.files)


if __name__ == "__main__":
    main()
