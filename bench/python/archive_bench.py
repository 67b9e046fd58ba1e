"""Archive benchmarks: the catalogue, a window of a long case through xarray,
per-channel means over many files on a cluster of worker processes, and
open_mfdataset of thousands of files under a low descriptor limit.

    /usr/bin/python3 bench/python/archive_bench.py [catalog|window|cluster|mfdataset ...]

Prints one table per part, ratios side by side, with the core count. The
machine may be shared: the load average is printed beside the figures.
"""

from __future__ import annotations

import json
import os
import resource
import struct
import subprocess
import sys
import tempfile
import time
from pathlib import Path


sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests" / "python"))
import archive_files  # noqa: E402


def best(fn, repeat=3):
    """The least time of `repeat` calls. What a call gives is kept until its
    time is taken: a user keeps it, and letting go of a million rows of
    objects is no part of making them."""
    times = []
    for _ in range(repeat):
        t = time.perf_counter()
        kept = fn()
        times.append(time.perf_counter() - t)
        del kept
    return min(times)


def struct_walk(path: str) -> list[tuple]:
    """The header walk a Python user writes: struct over every field."""
    rows = []
    with open(path, "rb") as f:
        while True:
            word = f.read(4)
            if len(word) < 4:
                break
            (version,) = struct.unpack("<i", word)
            nrl = 1
            if version == 3:
                _, nrl = struct.unpack("<ii", f.read(8))
            nchan, length, fmt = struct.unpack("<iii", f.read(12))
            (n,) = struct.unpack("<i", f.read(4))
            domain = f.read(n).decode()
            incr, start = struct.unpack("<ff", f.read(8))
            (n,) = struct.unpack("<i", f.read(4))
            comment = f.read(n).decode()
            m = nchan if nchan <= 64 else 1
            names = []
            for _ in range(m):
                (n,) = struct.unpack("<i", f.read(4))
                names.append(f.read(n).decode())
            f.read(16 * m)
            count = nrl * nchan * length
            size = (count + 7) // 8 if fmt == -1 else count * abs(fmt)
            rows.append((version, fmt, length, nchan, nrl, comment, domain, incr, start, tuple(names), size))
            f.seek(size, 1)
    return rows


def bench_catalog(folder: Path) -> None:
    import quivload

    files, cases = 1000, 1000
    # As archives are: every case its own comment ("run 17 case 3"), every
    # file its own channel names; beside it, files that repeat one another.
    workloads = {
        "distinct texts": lambda i, k: (f"run {i} case {k}", [f"p1 of {i}", f"p2 of {i}"]),
        "repeated texts": lambda i, k: (f"run {k}", ["p1", "p2"]),
    }
    for name, texts in workloads.items():
        paths = []
        for i in range(files):
            cases_bytes = []
            for k in range(cases):
                comment, names = texts(i, k)
                cases_bytes.append(archive_files.case_bytes(
                    archive_files.Case(archive_files.ramp(16, 2, seed=k), comment=comment, names=names)))
            p = folder / f"cat{i:04d}.qvr"
            p.write_bytes(b"".join(cases_bytes))
            paths.append(str(p))
        t_struct = best(lambda: [struct_walk(p) for p in paths], repeat=3)
        print(f"catalogue of {files} files of {cases} cases ({files * cases:,} rows), {name}")
        print(f"  struct walk in Python: {t_struct:8.3f} s")
        base = None
        for threads in (1, 2, 4, 8):
            t = best(lambda: quivload.catalog(paths, threads=threads))
            base = base or t
            print(f"  catalog, {threads} thread(s): {t:8.3f} s   {t_struct / t:6.1f}x the struct walk,"
                  f" {base / t:4.2f}x one thread")


def bench_window(folder: Path) -> None:
    import tracemalloc

    import xarray

    length = 100_000_000
    path = archive_files.sparse(folder / "long.qvr", length, 1, comment="long")

    def rchar():
        with open("/proc/self/io") as io:
            return next(int(line.split()[1]) for line in io if line.startswith("rchar:"))

    xarray.open_dataset(path, engine="quivload").close()  # xarray's and the reader's first-use imports
    times, reads = [], []
    for _ in range(5):
        r0, t0 = rchar(), time.perf_counter()
        ds = xarray.open_dataset(path, engine="quivload")
        w = ds.samples.isel(time=slice(50_000_000, 50_001_000), channel=0).values
        times.append(time.perf_counter() - t0)
        reads.append(rchar() - r0)
        ds.close()
    tracemalloc.start()
    with xarray.open_dataset(path, engine="quivload") as ds:
        ds.samples.isel(time=slice(50_000_000, 50_001_000)).values
    peak = tracemalloc.get_traced_memory()[1]
    tracemalloc.stop()
    print(f"open_dataset of a {length:,}-sample case, then 1,000 samples ({w.shape}):"
          f" best {min(times) * 1000:.2f} ms, median {sorted(times)[2] * 1000:.2f} ms,"
          f" {max(reads):,} bytes read, {peak / 1024:.0f} KiB peak of Python allocations")


def bench_cluster(folder: Path) -> None:
    import xarray
    from dask.distributed import Client, LocalCluster

    files, length = 32, 20_000_000
    # Sparse: holes read as zeros from the page cache, so the figures are
    # the reading and converting, not the disk, and the files cost no space.
    paths = [str(archive_files.sparse(folder / f"m{i:02d}.qvr", length // 2, 2)) for i in range(files)]
    print(f"per-channel means over {files} files of {length:,} samples, open_mfdataset(chunks={{}}, parallel=True)")
    base = None
    for workers in (1, 2, 4, 8):
        with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, host="127.0.0.1",
                          dashboard_address=None, memory_limit="2GiB") as cluster, Client(cluster) as client:
            def run():
                # The files' domains are not compared (coords="minimal"): that would compute them all.
                ds = xarray.open_mfdataset(paths, engine="quivload", case=1, combine="nested",
                                           concat_dim="file", parallel=True, chunks={}, coords="minimal",
                                           compat="override")
                return ds.samples.mean("time").compute()
            run()
            t = best(run, repeat=1)
            peak = max(client.run(lambda: __import__("resource").getrusage(0).ru_maxrss).values()) / 1024
            base = base or t
            print(f"  {workers} worker process(es): {t:7.2f} s   {base / t:4.2f}x one worker,"
                  f" worker peak RSS {peak:6.0f} MiB"
                  f" (a chunk is {8 * 2 ** 22 / 2 ** 20:.0f} MiB, a file {8 * length / 2 ** 20:.0f} MiB as float64)")


def mfdataset_child(settings: str) -> None:
    """One open_mfdataset and its means, in a process of its own under the
    descriptor limit given: the times as JSON on standard output."""
    s = json.loads(settings)
    resource.setrlimit(resource.RLIMIT_NOFILE, (s["limit"], resource.getrlimit(resource.RLIMIT_NOFILE)[1]))
    import xarray

    with open(s["list"]) as f:
        paths = f.read().split("\n")
    # The files share their domain: "minimal" takes it from the first file
    # instead of merging every file's (which xarray does by value, lazily,
    # one file at a time: a graph that grows with each file).
    same_domain = {"coords": "minimal", "compat": "override"} if s["minimal"] else {}
    with xarray.set_options(file_cache_maxsize=s["cache"]):
        t0 = time.perf_counter()
        ds = xarray.open_mfdataset(paths, engine="quivload", combine="nested", concat_dim="file",
                                   parallel=s["parallel"], **same_domain)
        t1 = time.perf_counter()
        means = ds.samples.mean("time").compute()
        t2 = time.perf_counter()
        ds.close()
    assert means.sizes["file"] == len(paths) and float(means.isel(file=-1, channel=0)) == len(paths) - 1
    print(json.dumps({"open": t1 - t0, "means": t2 - t1}))


def bench_mfdataset(folder: Path) -> None:
    files, length = 5000, 1000
    paths = []
    for k in range(files):
        values = archive_files.ramp(length, 2, seed=k) * 0 + k % 30000
        case = archive_files.Case(values, comment=f"run {k}", names=["p1", "p2"])
        paths.append(str(archive_files.write(folder / f"one{k:04d}.qvr", [case])))
    listing = folder / "paths.txt"
    listing.write_text("\n".join(paths))
    hard = resource.getrlimit(resource.RLIMIT_NOFILE)[1]
    roomy = files + 200 if hard == resource.RLIM_INFINITY else min(hard, files + 200)
    print(f"open_mfdataset of {files:,} one-case files ({length:,} samples x 2 channels, int16), then the"
          " per-channel means; ms per file, best of 2, each run a process of its own")
    for minimal in (False, True):
        for parallel in (False, True):
            rows = {}
            for limit, cache in ((256, 128), (roomy, roomy)):
                runs = []
                for _ in range(2):
                    settings = json.dumps({"limit": limit, "cache": cache, "parallel": parallel, "minimal": minimal,
                                           "list": str(listing)})
                    done = subprocess.run([sys.executable, __file__, "mfdataset-child", settings], check=True,
                                          capture_output=True, text=True)
                    runs.append(json.loads(done.stdout.splitlines()[-1]))
                rows[limit] = {key: min(r[key] for r in runs) * 1000 / files for key in ("open", "means")}
            low, high = rows[256], rows[roomy]
            print(f"  coords={'minimal' if minimal else 'different':9} parallel={parallel!s:5}"
                  f"  ulimit -n 256 (128 files open): open {low['open']:6.3f}, means {low['means']:6.3f}"
                  f"  | ulimit -n {roomy} (all open): open {high['open']:6.3f}, means {high['means']:6.3f}"
                  f"  | ratio {low['open'] / high['open']:.2f}, {low['means'] / high['means']:.2f}")


def main(parts: list[str]) -> None:
    print(f"cores: {os.cpu_count()} (this process may use {len(os.sched_getaffinity(0))}),"
          f" load average {os.getloadavg()[0]:.1f} (a shared machine: other work runs beside this)")
    with tempfile.TemporaryDirectory() as tmp:
        for part in parts or ["catalog", "window", "cluster", "mfdataset"]:
            {"catalog": bench_catalog, "window": bench_window, "cluster": bench_cluster,
             "mfdataset": bench_mfdataset}[part](Path(tmp))


if __name__ == "__main__":
    if sys.argv[1:2] == ["mfdataset-child"]:
        mfdataset_child(sys.argv[2])
    else:
        main(sys.argv[1:])
