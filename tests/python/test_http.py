"""Files read over HTTP from a real server on 127.0.0.1 (the tests' own,
serving Range requests): what a read costs in bytes and requests, the same
values as from the path, a cluster's reads, the catalogue's requests in
flight, and the rule for a changed object."""

from __future__ import annotations

import faulthandler
import pickle
import sys
import warnings
from pathlib import Path

import numpy
import pytest

import archive_files
import quivload
from conftest import RANDOM_SEEDS, random_file
from range_server import RangeServer
from test_sources import everything, same

pytest.importorskip("fsspec")
pytest.importorskip("aiohttp")


def test_a_window_of_a_huge_case_costs_what_it_returns(tmp_path: Path):
    path = archive_files.sparse(tmp_path / "huge.qvr", 100_000_000, 1, comment="huge")
    with RangeServer({"huge.qvr": path}) as server:
        with quivload.open(server.url("huge.qvr")) as f:
            window = f.case(1).read(50_000_000, 50_001_000)
        assert server.bytes_sent < 256 * 1024 and server.requests < 10
        assert window.shape == (1000, 1) and not window.any()


def test_every_fixture_reads_over_http_as_from_its_path(tmp_path: Path):
    files = {f"{f.name}.qvr": f.write(tmp_path) for f in archive_files.fixtures()}
    for seed in RANDOM_SEEDS:
        (tmp_path / f"random{seed}.qvr").write_bytes(random_file(seed))
        files[f"random{seed}.qvr"] = tmp_path / f"random{seed}.qvr"
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", quivload.QvrWarning)
        with RangeServer(files) as server:
            for name, path in files.items():
                with quivload.open(path) as local, quivload.open(server.url(name)) as remote:
                    assert same(everything(remote), everything(local)), name


def test_the_channels_of_a_window_are_fetched_together(tmp_path: Path):
    case = archive_files.Case(archive_files.ramp(20_000, 5, seed=3))
    path = archive_files.write(tmp_path / "five.qvr", [case])
    with RangeServer({"five.qvr": path}, delay=0.05) as server:
        with quivload.open(server.url("five.qvr")) as f:
            server.reset_counts()
            window = f.case(1).read(100, 1100, channels=[0, 2, 4])
        assert numpy.array_equal(window, case.physical()[100:1100, [0, 2, 4]])
        assert server.requests == 3 and server.most_in_flight == 3


def test_a_changed_object_is_told_by_its_etag_or_else_its_size(tmp_path: Path):
    path = archive_files.write(tmp_path / "run.qvr", [archive_files.Case(archive_files.ramp(40, 2, seed=1))])
    same_size = archive_files.case_bytes(archive_files.Case(archive_files.ramp(40, 2, seed=2)))
    longer = path.read_bytes() + b"\0"
    for etags, rewritten in ((True, same_size), (False, longer)):
        with RangeServer({"run.qvr": path}, etags=etags) as server:
            with quivload.open(server.url("run.qvr")) as f:
                blob = pickle.dumps(f.case(1))
                assert bool(f.identity[0]) == etags
            assert numpy.array_equal(pickle.loads(blob).read(), quivload.load(path)[0])
            original = path.read_bytes()
            path.write_bytes(rewritten)
            with pytest.raises(quivload.QvrFileChangedError):
                pickle.loads(blob).read()
            path.write_bytes(original)


def test_open_mfdataset_over_http_on_a_cluster_gives_the_local_means(tmp_path: Path):
    distributed = pytest.importorskip("distributed")
    xarray = pytest.importorskip("xarray")
    files = {}
    for k in range(6):
        case = archive_files.Case(archive_files.ramp(300, 2, seed=k), names=["a", "b"])
        files[f"run{k}.qvr"] = archive_files.write(tmp_path / f"run{k}.qvr", [case])
    with xarray.open_mfdataset([str(p) for p in files.values()], engine="quivload", combine="nested",
                               concat_dim="file") as ds:
        local = ds.samples.mean(("time", "channel")).values
    faulthandler.dump_traceback_later(120, exit=True, file=sys.__stderr__)
    try:
        with RangeServer(files) as server, \
                distributed.LocalCluster(n_workers=2, threads_per_worker=2, processes=True, host="127.0.0.1",
                                         dashboard_address=None, worker_dashboard_address=None) as cluster, \
                distributed.Client(cluster, timeout=30):
            with xarray.open_mfdataset([server.url(name) for name in files], engine="quivload", combine="nested",
                                       concat_dim="file", parallel=True) as ds:
                remote = ds.samples.mean(("time", "channel")).compute().values
    finally:
        faulthandler.cancel_dump_traceback_later()
    assert numpy.array_equal(remote, local) and len(local) == 6


def test_the_catalogue_keeps_many_requests_in_flight(tmp_path: Path):
    # What the catalogue gains by it over one request at a time is a figure
    # of bench/python/http_bench.py, not timed here: the server's own count
    # of requests in flight at once is what a test can hold.
    files = {}
    for k in range(1000):
        case = archive_files.Case(archive_files.ramp(8, 1, seed=k), comment=f"run {k}")
        files[f"r{k:04d}.qvr"] = archive_files.write(tmp_path / f"r{k:04d}.qvr", [case])
    local = quivload.catalog([str(p) for p in files.values()])
    with RangeServer(files, delay=0.002) as server:
        urls = [server.url(name) for name in files]
        one_at_a_time = quivload.catalog(urls, threads=1)
        assert server.most_in_flight == 1
        server.reset_counts()
        frame = quivload.catalog(urls)
        assert server.most_in_flight >= 8
    assert frame.file.tolist() == urls and one_at_a_time.file.tolist() == urls
    for got in (frame, one_at_a_time):
        assert got.drop(columns="file").equals(local.drop(columns="file"))
