"""The xarray backend of the installed package against the backend of an
earlier commit, in one process, turn about: opening a case and closing it
(files of one layout of header, and of a layout each), a window of a long
case, and open_mfdataset of many one-case files with their means.

    /usr/bin/python3 bench/python/backend_sidebyside.py REVISION [--rounds N]

REVISION's xarray_backend.py and _open_files.py are taken from git and run
over the installed package's reader (the rest of the package must be what
they expect of it). Prints the best time of each side and after / before,
with the core count and the load average (the machine may be shared).
"""

from __future__ import annotations

import argparse
import gc
import importlib
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import numpy
import xarray

HERE = Path(__file__).resolve().parent
SOURCE = HERE.parents[1]
sys.path.insert(0, str(SOURCE / "tests" / "python"))
import archive_files  # noqa: E402

BACKEND_FILES = ("xarray_backend.py", "_open_files.py")


def earlier_backend(revision: str, folder: Path) -> type:
    """REVISION's entry point, as a package whose other modules are the installed package's."""
    package = folder / "quivload_before"
    package.mkdir()
    (package / "__init__.py").write_text("")
    for name in ("_errors", "_file"):
        (package / f"{name}.py").write_text(f"from quivload.{name} import *  # noqa: F401,F403\n")
    for name in BACKEND_FILES:
        text = subprocess.run(["git", "-C", str(SOURCE), "show", f"{revision}:python/quivload/{name}"],
                              check=True, capture_output=True, text=True).stdout
        (package / name).write_text(text)
    sys.path.insert(0, str(folder))
    return importlib.import_module("quivload_before.xarray_backend").QuivloadBackendEntrypoint


def turn_about(sides: dict[str, object], work, rounds: int, collect: bool = False) -> dict[str, float]:
    """The best time of work(engine) for each side, the sides taken in turn
    each round, which side goes first changing from round to round. With
    collect, the garbage of the round before is collected first (untimed):
    a Dataset of thousands of files leaves enough to be timed in the other's
    turn otherwise."""
    best = {name: float("inf") for name in sides}
    for k in range(rounds):
        for name, engine in list(sides.items())[::1 if k % 2 == 0 else -1]:
            if collect:
                gc.collect()
            t = time.perf_counter()
            work(engine)
            best[name] = min(best[name], time.perf_counter() - t)
    return best


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("revision")
    parser.add_argument("--rounds", type=int, default=15)
    args = parser.parse_args()
    import quivload.xarray_backend

    print(f"cores: {os.cpu_count()} (this process may use {len(os.sched_getaffinity(0))}),"
          f" load average {os.getloadavg()[0]:.1f}; before: {args.revision}, after: the installed package")
    with tempfile.TemporaryDirectory() as tmp:
        folder = Path(tmp)
        after = quivload.xarray_backend.QuivloadBackendEntrypoint
        sides = {"before": earlier_backend(args.revision, folder), "after": after}
        rows = []

        def files(name: str, count: int, layouts: bool) -> list[Path]:
            (folder / name).mkdir()
            made = []
            for k in range(count):
                names = [f"p{k}", "q"] if layouts else ["p", "q"]
                case = archive_files.Case(numpy.full((10, 2), k, numpy.int16), comment=f"run {k}", names=names)
                made.append(archive_files.write(folder / name / f"f{k:04d}.qvr", [case]))
            return made

        for label, paths in (("open_dataset + close, 600 files of one layout", files("same", 600, False)),
                             ("open_dataset + close, 600 files of 600 layouts", files("own", 600, True))):
            def open_close(engine, paths=paths):
                for p in paths:
                    xarray.open_dataset(p, engine=engine).close()
            open_close(sides["before"])
            open_close(sides["after"])
            rows.append((label, turn_about(sides, open_close, args.rounds), len(paths)))

        long = archive_files.sparse(folder / "long.qvr", 100_000_000, 1, comment="long")

        def window(engine):
            with xarray.open_dataset(long, engine=engine) as ds:
                ds.samples.isel(time=slice(50_000_000, 50_001_000), channel=0).values
        rows.append(("open a 100,000,000-sample case, read 1,000 samples", turn_about(sides, window, 40), 1))

        many = files("many", 5000, False)
        opened: dict[str, xarray.Dataset] = {}

        def mf_open(engine):
            side = "before" if engine is sides["before"] else "after"
            opened[side] = xarray.open_mfdataset(many, engine=engine, combine="nested", concat_dim="file",
                                                 coords="minimal", compat="override")

        def mf_means(engine):
            side = "before" if engine is sides["before"] else "after"
            opened[side].samples.mean("time").compute()
        rounds = max(2, args.rounds // 5)
        rows.append(("open_mfdataset of 5,000 files, coords=minimal: open",
                     turn_about(sides, mf_open, rounds, collect=True), 5000))
        rows.append(("its means", turn_about(sides, mf_means, rounds, collect=True), 5000))
        for ds in opened.values():
            ds.close()

    print(f"{'':55} {'before':>12} {'after':>12}  after / before")
    for label, best, per in rows:
        unit, scale = ("us a file", 1e6 / per) if per > 1 else ("ms", 1e3)
        print(f"{label:55} {best['before'] * scale:9.3f} {unit[:2]} {best['after'] * scale:9.3f} {unit[:2]}"
              f"  {best['after'] / best['before']:.3f}" + (f"  ({unit})" if per > 1 else ""))


if __name__ == "__main__":
    main()
