"""The xarray backend within a process's limits: headers whose numbers claim
far more than the file holds, and more files than descriptors. Each check
runs in a process of its own, its limit set before anything is imported."""

from __future__ import annotations

import os
import struct
import subprocess
import sys
import textwrap
from pathlib import Path

import pytest

import archive_files
from qvr_bytes import native_case

HERE = Path(__file__).resolve().parent
LARGEST = 2**31 - 1


def run_limited(code: str, *, address_space: int | None = None, descriptors: int | None = None,
                timeout: float = 240) -> list[str]:
    """Runs code in a fresh interpreter under the limits given; its printed lines."""
    prelude = ["import resource, sys", f"sys.path.insert(0, {str(HERE)!r})"]
    if address_space is not None:
        prelude.append(f"resource.setrlimit(resource.RLIMIT_AS, ({address_space}, {address_space}))")
    if descriptors is not None:
        prelude.append(f"resource.setrlimit(resource.RLIMIT_NOFILE, ({descriptors}, {descriptors}))")
    # numpy's OpenBLAS starts a thread per core, each with a stack to map.
    env = dict(os.environ, OPENBLAS_NUM_THREADS="1", OMP_NUM_THREADS="1")
    done = subprocess.run([sys.executable, "-c", "\n".join(prelude) + "\n" + textwrap.dedent(code)],
                          capture_output=True, text=True, timeout=timeout, env=env)
    assert done.returncode == 0, done.stdout + done.stderr
    return done.stdout.splitlines()


def v3_header(*, nrlzns: int, nchan: int, length: int, data: bytes = b"") -> bytes:
    return native_case(data, version=3, ndim=3, nrlzns=nrlzns, nchan=nchan, length=length, fmt=2,
                       domain="time", names=["a"] if nchan <= 64 else ["bus"])


GIB2 = 2 << 30


@pytest.mark.parametrize("nrlzns, nchan, length", [(LARGEST, 1, LARGEST), (1, LARGEST, LARGEST),
                                                   (LARGEST, LARGEST, 3)])
def test_a_header_claiming_more_chunks_than_dask_can_hold_is_refused_clearly(tmp_path: Path, nrlzns: int,
                                                                             nchan: int, length: int):
    path = tmp_path / "claims.qvr"
    path.write_bytes(v3_header(nrlzns=nrlzns, nchan=nchan, length=length, data=b"\1\0\2\0"))
    assert path.stat().st_size < 140
    lines = run_limited(f"""
        import warnings
        import quivload, xarray
        warnings.simplefilter("ignore", quivload.QvrWarning)
        try:
            xarray.open_dataset({str(path)!r}, engine="quivload", chunks={{}})
        except quivload.QvrCaseTooLargeError as e:
            print(str(e).startswith({str(path)!r} + ": case 1: "), "chunks" in str(e))
        """, address_space=GIB2)
    assert lines == ["True True"]


def test_an_ensemble_of_the_most_channels_opens_with_lazy_coordinates(tmp_path: Path):
    path = tmp_path / "ensemble.qvr"
    path.write_bytes(v3_header(nrlzns=1, nchan=LARGEST, length=1, data=b"\7\0\5\0"))
    lines = run_limited(f"""
        import warnings
        import quivload, xarray
        warnings.simplefilter("ignore", quivload.QvrWarning)
        for dtype in ("float64", "raw"):
            with xarray.open_dataset({str(path)!r}, engine="quivload", chunks={{}}, dtype=dtype) as ds:
                print(dict(ds.sizes), ds.samples.data.npartitions, int(ds.channel.isel(channel=-1)))
            # Lists of positions: xarray itself spells a dask array's axis out for them, so lazily.
            with xarray.open_dataset({str(path)!r}, engine="quivload", dtype=dtype) as ds:
                print(ds.channel.isel(channel=[0, 1, -1]).values.tolist())
                print(ds.samples.isel(time=0, channel=[0, 1], realisation=0).values.tolist())
        print(ds.channel_min.isel(channel=[0, -1]).values.tolist(), ds.channel_max.isel(channel=-1).item())
        """, address_space=GIB2)
    assert lines == [
        "{'time': 1, 'channel': 2147483647, 'realisation': 1} 512 2147483647",
        "[1, 2, 2147483647]",
        "[7.0, 5.0]",
        "{'time': 1, 'channel': 2147483647, 'realisation': 1} 512 2147483647",
        "[1, 2, 2147483647]",
        "[7, 5]",
        "[0.0, 0.0] 0.0",
    ]


def test_a_read_of_a_few_realisations_costs_what_it_returns(tmp_path: Path):
    # 81 bytes claiming 2**27 realisations of four samples: two are there.
    path = tmp_path / "realisations.qvr"
    path.write_bytes(v3_header(nrlzns=2**27, nchan=1, length=4, data=struct.pack("<8h", 1, 2, 3, 4, 5, 6, 7, 8)))
    assert path.stat().st_size == 81
    lines = run_limited(f"""
        import warnings
        import quivload, xarray
        warnings.simplefilter("ignore", quivload.QvrWarning)
        with quivload.open({str(path)!r}) as f:
            print(f.case(1).read(0, 0).shape, f.case(1).read(0, 0, dtype="raw").shape)
        with xarray.open_dataset({str(path)!r}, engine="quivload") as ds:
            print(ds.samples.isel(realisation=1, channel=0).values.tolist())
            print(ds.samples.isel(time=slice(1, 3), realisation=[0, 1, 5]).values.tolist())
            print(ds.samples.isel(time=slice(2, 2)).values.shape)
        """, address_space=GIB2)
    assert lines == [
        "(0, 1, 134217728) (0, 1, 134217728)",
        "[5.0, 6.0, 7.0, 8.0]",
        "[[[2.0, 6.0, 0.0]], [[3.0, 7.0, 0.0]]]",
        "(0, 1, 134217728)",
    ]


def test_open_mfdataset_of_more_files_than_descriptors(tmp_path: Path):
    files = 1_200
    for k in range(files):
        case = archive_files.Case(archive_files.ramp(4, 1, seed=k) * 0 + k, names=["v"])
        archive_files.write(tmp_path / f"run{k:04d}.qvr", [case])
    lines = run_limited(f"""
        import glob
        import xarray
        paths = sorted(glob.glob({str(tmp_path / "*.qvr")!r}))
        for parallel in (False, True):
            with xarray.open_mfdataset(paths, engine="quivload", combine="nested", concat_dim="file",
                                       parallel=parallel) as ds:
                means = ds.samples.mean(("time", "channel")).values
                print(len(paths), means[:3].tolist(), means[-1], bool((means == range({files})).all()))
        """, descriptors=256, timeout=600)
    assert lines == ["1200 [0.0, 1.0, 2.0] 1199.0 True"] * 2
