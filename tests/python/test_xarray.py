"""QVR cases through xarray: labels, lazy windows, pickling and a dask cluster of processes."""

from __future__ import annotations

import faulthandler
import itertools
import multiprocessing
import os
import threading
import tracemalloc
import sys
import pickle
import warnings
from pathlib import Path

import numpy
import pytest
import xarray

import archive_files
import quivload
from conftest import FILE_SETS, RELEASES
from quivload import _open_files, xarray_backend

FIXTURES = archive_files.fixtures()


def rchar() -> int:
    with open("/proc/self/io") as io:
        return next(int(line.split()[1]) for line in io if line.startswith("rchar:"))


@pytest.fixture(scope="module")
def folder(tmp_path_factory: pytest.TempPathFactory) -> Path:
    return tmp_path_factory.mktemp("xarray")


def test_the_engine_is_registered():
    assert isinstance(xarray.backends.list_engines()["quivload"], xarray_backend.QuivloadBackendEntrypoint)


@pytest.mark.parametrize("fixture", FIXTURES, ids=[f.name for f in FIXTURES])
def test_every_case_equals_the_reader(folder: Path, fixture: archive_files.Fixture):
    path = fixture.write(folder)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", quivload.QvrWarning)
        with quivload.open(path) as f:
            for case in f:
                with xarray.open_dataset(path, engine="quivload", case=case.number) as ds:
                    numpy.testing.assert_array_equal(ds.samples.values, case.read())
                    assert ds.attrs["case"] == case.number and ds.attrs["comment"] == case.comment
                    assert ds.samples.dims[1] == "channel" and ds.sizes["channel"] == case.channels


def test_labels_of_a_case(folder: Path):
    path = FIXTURES[0].write(folder)  # 37 samples of p1..p3, from 10.0 every 0.5
    ds = xarray.open_dataset(path, engine="quivload")
    assert ds.samples.dims == ("time", "channel")
    assert ds.time.values[:3].tolist() == [10.0, 10.5, 11.0] and ds.time.values[-1] == 28.0
    assert ds.channel.values.tolist() == ["p1", "p2", "p3"]
    assert ds.attrs == {"comment": "run a", "domain_name": "time", "increment": 0.5, "domain_start": 10.0,
                        "version": 2, "format": 2, "release": "V05-05", "file": str(path), "case": 1,
                        "missing_values": 0}
    expected = FIXTURES[0].cases[0].physical()
    # The domain has no index until asked for (opening stays cheap); channels have theirs.
    assert list(ds.indexes) == ["channel"] and "set_xindex('time')" in ds.time.attrs["index"]
    assert ds.set_xindex("time").samples.sel(time=12.0, channel="p2").item() == expected[4, 1]


def test_samples_that_the_domain_does_not_tell_apart_are_numbered(folder: Path):
    path = FIXTURES[1].write(folder)  # case 4: bitmaps with an increment of 0
    ds = xarray.open_dataset(path, engine="quivload", case=4)
    assert ds.time.values.tolist() == list(range(13))
    assert "do not tell" in ds.time.attrs["note"]
    nan = FIXTURES[5].write(folder)  # an increment that is not a number, and no domain name
    ds = xarray.open_dataset(nan, engine="quivload")
    assert ds.samples.dims == ("sample", "channel") and ds.sample.values.tolist() == [0, 1, 2, 3]


@pytest.mark.parametrize("name, dim", [("time", "time"), ("", "sample"), ("TIME    ", "TIME"),
                                       ("channel", "sample"), ("a/b", "sample"), ("Frequency", "Frequency"),
                                       # netCDF's names: no ASCII but letters, digits and "_" first
                                       ("(s)", "sample"), (".t", "sample"), ("_t", "_t"), ("1/f", "sample"),
                                       ("2f", "2f"), ("Überlauf", "Überlauf"), ("t (s)", "t (s)")])
def test_domain_dimension_names(name: str, dim: str):
    assert xarray_backend.domain_dimension(name) == dim


SELECTIONS = [
    {"time": slice(3, 30)},
    {"time": slice(2, 35, 4), "channel": 2},
    {"time": [30, 2, 2, 17], "channel": [2, 0]},
    {"time": 36},
    {"channel": [1]},
    {"time": numpy.array([0, 36]), "channel": slice(1, None)},
    {"time": slice(5, 5)},
]


@pytest.mark.parametrize("selection", SELECTIONS, ids=[str(s) for s in SELECTIONS])
def test_selections_equal_numpy_on_the_whole(folder: Path, selection):
    path = FIXTURES[0].write(folder)
    ds = xarray.open_dataset(path, engine="quivload")
    whole = FIXTURES[0].cases[0].physical()
    key = tuple(selection.get(d, slice(None)) for d in ("time", "channel"))
    # numpy applies index arrays together; xarray (and the file) one per axis.
    expected = whole[key[0]][:, key[1]] if not isinstance(key[0], int) else whole[key[0]][key[1]]
    numpy.testing.assert_array_equal(ds.samples.isel(selection).values, expected)


def test_realisations_select_one_per_axis(folder: Path):
    path = FIXTURES[2].write(folder)
    ds = xarray.open_dataset(path, engine="quivload")
    whole = FIXTURES[2].cases[0].physical()  # 11 samples, 2 channels, 3 realisations
    assert ds.samples.dims == ("sample", "channel", "realisation")
    got = ds.samples.isel(sample=[9, 1], channel=1, realisation=[2, 0]).values
    numpy.testing.assert_array_equal(got, whole[[9, 1]][:, 1][:, [2, 0]])


def numbered(length: int, channels: int, realisations: int) -> numpy.ndarray:
    """Each value says where it lies: 100 * realisation + 10 * channel + sample."""
    s, c, r = numpy.meshgrid(numpy.arange(length), numpy.arange(channels), numpy.arange(realisations), indexing="ij")
    return (100 * r + 10 * c + s).astype(numpy.int16)


@pytest.fixture(scope="module")
def three_sizes(folder: Path) -> Path:
    case = archive_files.Case(numbered(7, 3, 5), version=3, domain_name="frequency", comment="v3")
    return archive_files.write(folder / "three_sizes.qvr", [case])


def outer(whole: numpy.ndarray, keys: tuple) -> numpy.ndarray:
    """numpy's indexing one axis at a time, as xarray's isel means it."""
    axis = 0
    for key in keys:
        if isinstance(key, int):
            whole = numpy.take(whole, key, axis=axis)
        else:
            whole = whole[(slice(None),) * axis + (key,)]
            axis += 1
    return whole


AXIS_KEYS = {
    "frequency": [1, -1, slice(1, None, 2), slice(None, None, -3), numpy.array([6, 0, 0, 3])],
    "channel": [2, slice(None, None, -1), numpy.array([0, 2, 1])],
    "realisation": [3, slice(1, 4), numpy.array([2, 2, 4, 1, 0])],
}
COMBINATIONS = list(itertools.product(*AXIS_KEYS.values()))


@pytest.mark.parametrize("chunks", [None, {}], ids=["lazy", "dask"])
@pytest.mark.parametrize("keys", COMBINATIONS, ids=[repr(k) for k in COMBINATIONS])
def test_every_key_of_a_case_of_three_sizes_equals_numpy(three_sizes: Path, keys, chunks):
    whole = numbered(7, 3, 5).astype(numpy.float64)
    with xarray.open_dataset(three_sizes, engine="quivload", chunks=chunks) as ds:
        got = ds.samples.isel(dict(zip(AXIS_KEYS, keys)))
        numpy.testing.assert_array_equal(got.values, outer(whole, keys))


def test_a_sample_and_some_realisations_keep_their_axes(three_sizes: Path):
    with xarray.open_dataset(three_sizes, engine="quivload") as ds:
        got = ds.samples.isel(frequency=1, realisation=[0, 2])
        assert got.sizes == {"channel": 3, "realisation": 2}
        assert got.values.tolist() == [[1.0, 201.0], [11.0, 211.0], [21.0, 221.0]]
        got = ds.samples.isel(frequency=5, channel=numpy.array([0, 1, 2]), realisation=numpy.array([2, 2, 4, 1, 0]))
        assert got.values[:, 2].tolist() == [405.0, 415.0, 425.0] and got.shape == (3, 5)


CHAINS = [  # two selections one after the other: the second is composed with the first, lazily
    ({"frequency": slice(1, None, 2)}, {"frequency": [2, 0]}),
    ({"frequency": slice(None, None, -1)}, {"frequency": 1, "realisation": -2}),
    ({"channel": [2, 0, 1]}, {"channel": slice(1, None)}),
    ({"realisation": slice(4, 0, -2)}, {"realisation": [-1], "frequency": slice(5, 1, -2)}),
    ({"frequency": slice(2, 6), "channel": 1}, {"frequency": slice(None, None, -3)}),
]


def select(whole: numpy.ndarray, dims: list[str], selection: dict) -> tuple[numpy.ndarray, list[str]]:
    keys = tuple(selection.get(d, slice(None)) for d in dims)
    return outer(whole, keys), [d for d, k in zip(dims, keys) if not isinstance(k, int)]


@pytest.mark.parametrize("first, then", CHAINS, ids=[repr(c) for c in CHAINS])
def test_selections_one_after_another_equal_numpy(three_sizes: Path, first: dict, then: dict):
    whole, dims = numbered(7, 3, 5).astype(numpy.float64), ["frequency", "channel", "realisation"]
    expected, dims = select(*select(whole, dims, first), then)
    with xarray.open_dataset(three_sizes, engine="quivload") as ds:
        got = ds.samples.isel(first).isel(then)
        assert list(got.dims) == dims
        numpy.testing.assert_array_equal(got.values, expected)


def test_one_realisation_reads_only_its_own_bytes(tmp_path: Path):
    values = archive_files.ramp(2_000, 2, 100, seed=4)  # 800 KB of int16
    path = archive_files.write(tmp_path / "many.qvr", [archive_files.Case(values, version=3)])
    with xarray.open_dataset(path, engine="quivload") as ds:
        window = ds.samples.isel(realisation=37, channel=1)
        before = rchar()
        got = window.values
        read = rchar() - before
    numpy.testing.assert_array_equal(got, values[:, 1, 37])
    assert read < 64 << 10  # 4,000 bytes wanted; the whole block is 800,000


RAW_CASES = [  # fixture, case, stored dtype, channel minima, channel maxima
    (0, 1, "int16", [-1.0, -1.0, -1.0], [1.0, 1.0, 1.0]),
    (1, 1, "int8", [-1.0, -1.0], [1.0, 1.0]),
    (1, 2, "float32", [-1.0, -1.0], [1.0, 1.0]),
    (1, 3, "uint16", [0.0, -5.0], [10.0, 5.0]),
    (1, 4, "bool", [-1.0, -1.0, -1.0], [1.0, 1.0, 1.0]),
    (2, 1, "int16", [-1.0, -1.0], [1.0, 1.0]),
    (4, 1, "int16", [-1.0] * 66, [1.0] * 66),  # one range for the ensemble, channel by channel
]


@pytest.mark.parametrize("fixture, number, stored, minima, maxima", RAW_CASES,
                         ids=[f"{FIXTURES[f].name}-{n}" for f, n, *_ in RAW_CASES])
def test_raw_gives_the_stored_values_and_what_decodes_them(folder: Path, fixture: int, number: int,
                                                           stored: str, minima: list, maxima: list):
    path = FIXTURES[fixture].write(folder)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", quivload.QvrWarning)
        raw = xarray.open_dataset(path, engine="quivload", case=number, dtype="raw")
        decoded = xarray.open_dataset(path, engine="quivload", case=number)
    assert raw.samples.dtype == numpy.dtype(stored)
    numpy.testing.assert_array_equal(raw.samples.values, FIXTURES[fixture].cases[number - 1].values)
    assert raw.channel_min.dims == ("channel",) and raw.channel_min.values.tolist() == minima
    assert raw.channel_max.values.tolist() == maxima
    # The attributes say how the stored values become the module's.
    scaled = raw.samples.attrs["decoding"].startswith("channel_min + (channel_max - channel_min)")
    assert scaled == (stored == "uint16")
    if scaled:
        back = raw.channel_min + (raw.channel_max - raw.channel_min) * raw.samples / 65535
        numpy.testing.assert_allclose(back.transpose(*raw.samples.dims).values, decoded.samples.values, rtol=1e-12)
    else:
        numpy.testing.assert_array_equal(raw.samples.values.astype(numpy.float64), decoded.samples.values)


@pytest.mark.parametrize("dtype, expected", [("float32", "float32"), ("float64", "float64"),
                                             (numpy.float32, "float32")])
def test_float_dtypes(folder: Path, dtype, expected: str):
    path = FIXTURES[1].write(folder)
    with xarray.open_dataset(path, engine="quivload", case=2, dtype=dtype) as ds:
        assert ds.samples.dtype == numpy.dtype(expected)
        numpy.testing.assert_array_equal(ds.samples.values, FIXTURES[1].cases[1].values.astype(expected))
        assert "channel_min" not in ds.coords


def test_whole_arrays_come_in_the_dtype_asked(folder: Path):
    path = FIXTURES[1].write(folder)
    expected = FIXTURES[1].cases[1].values
    handle = _open_files.FileHandle.of_open_file(_open_files.open_file(str(path), "V05-05"))
    try:
        samples = xarray_backend.QvrBackendArray(handle, 2, expected.shape, "float64", numpy.dtype("float64"))
        domain = xarray_backend.ArithmeticArray(4, 0.5, 0.25, numpy.float64)
        for dtype in (None, numpy.float32, "int64"):
            got = samples.get_duck_array(dtype)
            assert got.dtype == numpy.dtype(dtype or "float64")
            numpy.testing.assert_array_equal(got, expected.astype(dtype or "float64"))
        assert domain.get_duck_array().tolist() == [0.5, 0.75, 1.0, 1.25]
        got = domain.get_duck_array(numpy.float32)
        assert got.dtype == numpy.float32 and got.tolist() == [0.5, 0.75, 1.0, 1.25]
    finally:
        handle.close()


@pytest.mark.parametrize("dtype", ["int16", "float16", "stored"])
def test_other_dtypes_are_refused(folder: Path, dtype: str):
    with pytest.raises(ValueError, match="dtype must be 'float64', 'float32' or 'raw'"):
        xarray.open_dataset(FIXTURES[0].write(folder), engine="quivload", dtype=dtype)


@pytest.mark.parametrize("engine", ["netcdf4", "h5netcdf", "scipy"])
@pytest.mark.parametrize("fixture, number, stored, minima, maxima", RAW_CASES[:5],
                         ids=[f"{FIXTURES[f].name}-{n}" for f, n, *_ in RAW_CASES[:5]])
def test_a_raw_dataset_is_written_in_its_stored_type(tmp_path: Path, engine: str, fixture: int, number: int,
                                                     stored: str, minima: list, maxima: list):
    pytest.importorskip({"netcdf4": "netCDF4", "h5netcdf": "h5netcdf", "scipy": "scipy"}[engine])
    path = FIXTURES[fixture].write(tmp_path)
    with xarray.open_dataset(path, engine="quivload", case=number, dtype="raw") as ds:
        ds.to_netcdf(tmp_path / "raw.nc", engine=engine)
        with xarray.open_dataset(tmp_path / "raw.nc", engine=engine) as back:
            xarray.testing.assert_identical(back.load(), ds.load())
            assert back.samples.dtype == numpy.dtype(stored)
        # Undecoded, netCDF-3's names are arrays of characters that xarray takes for no coordinate.
        with xarray.open_dataset(tmp_path / "raw.nc", engine=engine, decode_cf=False,
                                 drop_variables=["channel"]) as kept:
            # The bytes a sample takes in the file: netCDF-3 has no unsigned or boolean types.
            assert kept.samples.dtype.itemsize == numpy.dtype(stored).itemsize


def test_opening_reads_no_samples_and_a_window_reads_its_own_bytes(tmp_path: Path):
    values = archive_files.ramp(2_000_000, 4, seed=3)  # 16 MB of int16
    path = archive_files.write(tmp_path / "big.qvr", [archive_files.Case(values, comment="big")])
    xarray.open_dataset(FIXTURES[0].write(tmp_path), engine="quivload").close()  # xarray's own first-use reads
    before = rchar()
    quivload.open(path).close()
    headers = rchar() - before  # what the reader's open reads: the headers' buffer
    before = rchar()
    ds = xarray.open_dataset(path, engine="quivload")
    opened = rchar()
    window = ds.samples.isel(time=slice(1_000_000, 1_001_000), channel=2)
    assert ds.time.isel(time=[0, 1_999_999]).values.tolist() == [10.0, 1_000_009.5]
    before_values = rchar()
    values_read = window.values
    read = rchar()
    assert opened - before <= headers + 4096
    assert read - before_values < 64 << 10  # 2,000 bytes wanted; anything near the block's 16 MB is a fault
    numpy.testing.assert_array_equal(values_read, values[1_000_000:1_001_000, 2])
    # The domain coordinate is computed for the positions asked, never for the whole case.
    assert window.time.values.tolist()[:2] == [500_010.0, 500_010.5]


def test_no_array_of_the_case_length_is_made_on_open_and_selection(tmp_path: Path):
    # 100 million samples of one channel, sparse: the file costs no disk.
    path = archive_files.sparse(tmp_path / "huge.qvr", 100_000_000, 1, comment="huge")
    tracemalloc.start()
    try:
        ds = xarray.open_dataset(path, engine="quivload")
        window = ds.samples.isel(time=slice(50_000_000, 50_001_000)).values
        # A position, or a list of them, taken from the case's whole length.
        picked = ds.samples.isel(time=[0, 50_000_000, 99_999_999], channel=0)
        one = ds.samples.isel(time=70_000_000)
        values = picked.values, picked.time.values, one.values, one.time.values
        _, peak = tracemalloc.get_traced_memory()
    finally:
        tracemalloc.stop()
    assert ds.sizes["time"] == 100_000_000 and window.shape == (1000, 1)
    assert values[0].tolist() == [0.0, 0.0, 0.0] and values[1].tolist() == [10.0, 25_000_010.0, 50_000_009.5]
    assert values[2].tolist() == [0.0] and values[3] == 35_000_010.0
    assert peak < 8 << 20  # the case's domain alone would be 800 MB


LAYOUT_PAIRS = [  # two cases alike but for one thing of their header, each opened after the other
    ({"start": 0.0}, {"start": -0.0}),
    ({"increment": 0.5}, {"increment": 0.25}),
    ({"names": ["p1", "p2"]}, {"names": ["p1", "q2"]}),
    ({"ranges": [(-1.0, 1.0)] * 2}, {"ranges": [(-1.0, 1.0), (-1.0, 2.0)]}),
    ({"domain_name": "time"}, {"domain_name": "Time"}),
    ({"format": 2}, {"format": -2}),
]


@pytest.mark.parametrize("dtype", ["float64", "raw"])
@pytest.mark.parametrize("first, then", LAYOUT_PAIRS, ids=[repr(p) for p in LAYOUT_PAIRS])
def test_a_case_opened_after_a_like_one_has_its_own_labels(tmp_path: Path, first: dict, then: dict, dtype: str):
    def written(name: str, fields: dict) -> Path:
        fmt = fields.get("format", 2)
        case = archive_files.Case(archive_files.ramp(6, 2, seed=1, fmt=fmt), **{"names": ["p1", "p2"], **fields})
        return archive_files.write(tmp_path / name, [case])

    a, b = written("a.qvr", first), written("b.qvr", then)
    xarray.open_dataset(a, engine="quivload", dtype=dtype).close()
    after = xarray.open_dataset(b, engine="quivload", dtype=dtype).load()
    xarray_backend._template.cache_clear()  # as if no case had been opened before
    fresh = xarray.open_dataset(b, engine="quivload", dtype=dtype).load()
    xarray.testing.assert_identical(after, fresh)
    for name, variable in fresh.variables.items():
        # Bit for bit and by repr: -0 equals 0 to the comparisons above.
        assert after[name].values.tobytes() == variable.values.tobytes()
        assert repr(after[name].attrs) == repr(variable.attrs)
    assert repr(after.attrs) == repr(fresh.attrs)


def test_case_is_needed_where_the_file_holds_several(folder: Path):
    path = FIXTURES[1].write(folder)
    with pytest.raises(ValueError, match=r"holds 4 cases: say which with case=1 \.\.\. case=4"):
        xarray.open_dataset(path, engine="quivload")


@pytest.mark.parametrize("name, content, expected", [
    ("never-written.QVR", None, True),  # a name is enough
    ("plain.qvr", b"", True),
    ("run7.nc", None, False),
    ("run7.dat", FIXTURES[0].cases, True),
    ("bits.bin", FIXTURES[1].cases, True),
    ("three", FIXTURES[2].cases, True),
    ("vms.raw", FIXTURES[3].cases, True),
    ("notes.txt", b"field notes, not a QVR file\n", False),
    ("netcdf.dat", b"CDF\x01" + bytes(60), False),
    ("empty.dat", b"", False),
    ("version.dat", b"\x02\0\0\0\x01\0\0\0\x05\0\0\0\x07\0\0\0\x04\0\0\0time", False),  # format 7
    ("domain.dat", b"\x02\0\0\0\x01\0\0\0\x05\0\0\0\x02\0\0\0\x40\0\0\0", False),  # 64 letters
])
def test_guess_can_open_judges_the_name_or_the_first_bytes(tmp_path: Path, name: str, content, expected: bool):
    path = tmp_path / name
    if isinstance(content, bytes):
        path.write_bytes(content)
    elif content is not None:
        archive_files.write(path, content)
    entry = xarray_backend.QuivloadBackendEntrypoint()
    assert entry.guess_can_open(path) is expected and entry.guess_can_open(str(path)) is expected


def test_guess_can_open_never_opens_a_fifo(tmp_path: Path):
    fifo = tmp_path / "pipe.dat"
    os.mkfifo(fifo)
    # Opened for reading, a FIFO with no writer would wait for one for good.
    faulthandler.dump_traceback_later(20, exit=True, file=sys.__stderr__)
    try:
        assert xarray_backend.QuivloadBackendEntrypoint().guess_can_open(fifo) is False
    finally:
        faulthandler.cancel_dump_traceback_later()


def test_a_file_is_found_by_its_content_without_an_engine(tmp_path: Path):
    path = archive_files.write(tmp_path / "run.dat", FIXTURES[0].cases)
    with xarray.open_dataset(path) as ds:
        assert ds.channel.values.tolist() == ["p1", "p2", "p3"]


def test_preferred_chunks_follow_the_block(folder: Path, monkeypatch: pytest.MonkeyPatch):
    monkeypatch.setattr(xarray_backend, "PREFERRED_CHUNK_SAMPLES", 16)
    path = FIXTURES[0].write(folder)
    ds = xarray.open_dataset(path, engine="quivload", chunks={})
    assert ds.samples.encoding["preferred_chunks"] == {"time": 16, "channel": 1}
    assert ds.samples.chunks == ((16, 16, 5), (1, 1, 1))
    numpy.testing.assert_array_equal(ds.samples.values, FIXTURES[0].cases[0].physical())
    monkeypatch.setattr(xarray_backend, "PREFERRED_CHUNK_SAMPLES", 24)
    ds = xarray.open_dataset(FIXTURES[2].write(folder), engine="quivload", chunks={})
    assert ds.samples.chunks == ((11,), (2,), (1, 1, 1))  # two channels of 11 fit; a realisation each


def test_dataset_pickles_and_refuses_a_changed_file(tmp_path: Path):
    path = FIXTURES[0].write(tmp_path)
    ds = xarray.open_dataset(path, engine="quivload")
    again = pickle.loads(pickle.dumps(ds))
    xarray.testing.assert_identical(again.load(), ds.load())
    # This process keeps the file open meanwhile: unpickled, a Dataset still checks the file on its first read.
    lazy = pickle.dumps(xarray.open_dataset(path, engine="quivload"))
    changed = archive_files.Case(archive_files.ramp(37, 3, seed=99), comment="run a", names=["p1", "p2", "p3"])
    path.unlink()
    archive_files.write(path, [changed])
    # Rewritten within one tick of the file clock it could keep its time; a later one is what a change shows.
    later = os.stat(path).st_mtime_ns + 1_000_000_000
    os.utime(path, ns=(later, later))
    with pytest.raises(quivload.QvrError):
        pickle.loads(lazy).load()


def test_datasets_unpickled_from_one_pickle_close_apart(tmp_path: Path):
    path = FIXTURES[0].write(tmp_path)
    shipped = pickle.dumps(xarray.open_dataset(path, engine="quivload"))
    x, y = pickle.loads(shipped), pickle.loads(shipped)
    x.close()
    numpy.testing.assert_array_equal(y.samples.values, FIXTURES[0].cases[0].physical())
    y.close()
    # What a closed Dataset holds is let go, and it reads again on demand, as xarray's own files do.
    assert x.samples.isel(time=3, channel=1).values == FIXTURES[0].cases[0].physical()[3, 1]


def open_in(folder: Path) -> int:
    """How many of this process's descriptors are open on files in folder."""
    targets = []
    for fd in os.listdir("/proc/self/fd"):
        try:
            targets.append(os.readlink(f"/proc/self/fd/{fd}"))
        except OSError:
            pass  # the listing's own descriptor, closed since
    return sum(t.startswith(str(folder) + os.sep) for t in targets)


def test_files_held_open_are_bounded_by_the_cache(tmp_path: Path):
    cases = [archive_files.Case(numpy.full((3, 1), k, numpy.int16), names=["v"]) for k in range(60)]
    paths = [archive_files.write(tmp_path / f"f{k:02d}.qvr", [c]) for k, c in enumerate(cases)]
    with xarray.set_options(file_cache_maxsize=8):
        datasets = [xarray.open_dataset(p, engine="quivload") for p in paths]
        assert open_in(tmp_path) == 8
        assert [float(ds.samples[1, 0]) for ds in datasets] == [float(k) for k in range(60)]
        assert open_in(tmp_path) == 8
        for ds in datasets:
            ds.close()
        assert open_in(tmp_path) == 0


def read_and_close(ds: xarray.Dataset) -> None:
    if float(ds.samples.isel(time=slice(0, 1000)).sum()) != 0.0:
        os._exit(3)
    ds.close()


def test_a_forked_child_reads_and_closes_while_a_parent_thread_reads(tmp_path: Path):
    path = archive_files.sparse(tmp_path / "long.qvr", 4_000_000, 2)
    ds = xarray.open_dataset(path, engine="quivload")
    stop, holding = threading.Event(), threading.Event()

    def keep_reading() -> None:
        while not stop.is_set():
            ds.samples.isel(time=slice(0, 4_000_000)).values

    def hold_the_cache() -> None:
        with _open_files.OPEN_FILES._lock:  # as a read on another thread does, for a moment
            holding.set()
            stop.wait()

    threads = [threading.Thread(target=keep_reading), threading.Thread(target=hold_the_cache)]
    for thread in threads:
        thread.start()
    holding.wait()
    try:
        # What the parent's threads hold at the fork (the cache's lock, the
        # open file's) would be held for good in the child.
        child = multiprocessing.get_context("fork").Process(target=read_and_close, args=(ds,))
        child.start()
        child.join(10)
        if child.is_alive():
            child.kill()
            child.join()
        assert child.exitcode == 0
    finally:
        stop.set()
        for thread in threads:
            thread.join()
    ds.close()


@pytest.mark.parametrize("change", ["touched", "removed"])
def test_a_changed_or_removed_file_fails_its_task_on_a_cluster(tmp_path: Path, change: str):
    distributed = pytest.importorskip("distributed")
    cases = [archive_files.Case(archive_files.ramp(500, 2, seed=s), names=["p1", "p2"]) for s in range(4)]
    paths = [archive_files.write(tmp_path / f"run{s}.qvr", [c]) for s, c in enumerate(cases)]
    faulthandler.dump_traceback_later(120, exit=True, file=sys.__stderr__)
    try:
        with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                                      dashboard_address=None, worker_dashboard_address=None) as cluster, \
                distributed.Client(cluster, timeout=30) as client:
            ds = xarray.open_mfdataset(paths, engine="quivload", case=1, combine="nested", concat_dim="file",
                                       parallel=True, chunks={})
            if change == "touched":
                later = os.stat(paths[2]).st_mtime_ns + 1_000_000_000
                os.utime(paths[2], ns=(later, later))
            else:
                paths[2].unlink()
            future = client.compute(ds.samples.isel(file=2).sum())
            with pytest.raises(quivload.QvrError) as raised:
                future.result(timeout=30)  # the task's error, not a wait for good
            # The other files still read.
            assert client.compute(ds.samples.isel(file=1).sum()).result(timeout=30) == cases[1].physical().sum()
    finally:
        faulthandler.cancel_dump_traceback_later()
    assert str(paths[2]) in str(raised.value)
    assert isinstance(raised.value, quivload.QvrFileChangedError if change == "touched" else quivload.QvrIOError)


def test_open_mfdataset_on_a_cluster_of_processes(tmp_path: Path):
    distributed = pytest.importorskip("distributed")
    cases = [archive_files.Case(archive_files.ramp(5_000, 2, seed=s), names=["p1", "p2"]) for s in range(4)]
    paths = [archive_files.write(tmp_path / f"run{s}.qvr", [c]) for s, c in enumerate(cases)]
    # Whatever happens, the run is over in two minutes.
    faulthandler.dump_traceback_later(120, exit=True, file=sys.__stderr__)
    try:
        with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                                      dashboard_address=None, worker_dashboard_address=None) as cluster, \
                distributed.Client(cluster, timeout=30) as client:
            ds = xarray.open_mfdataset(paths, engine="quivload", case=1, combine="nested", concat_dim="file",
                                       parallel=True, chunks={})
            with distributed.get_task_stream(client) as stream:
                means = ds.samples.mean("time").compute()
                whole = ds.samples.compute()
            # The reads ran in the cluster's worker processes, on the loopback address.
            workers = {task["worker"] for task in stream.data}
            assert workers and all(w.startswith("tcp://127.0.0.1:") for w in workers)
    finally:
        faulthandler.cancel_dump_traceback_later()
    for k, case in enumerate(cases):
        numpy.testing.assert_array_equal(whole.isel(file=k).values, case.physical())
        numpy.testing.assert_allclose(means.isel(file=k).values, case.physical().mean(axis=0), rtol=1e-12)


@pytest.mark.parametrize("release", RELEASES)
@pytest.mark.parametrize("name", FILE_SETS)
def test_every_case_of_the_project_fixtures_equals_the_module(module_results, release: str, name: str):
    path, m = module_results[release][name]
    k = 1
    while f"x_{k}" in m:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", quivload.QvrWarning)
            with xarray.open_dataset(path, engine="quivload", case=k, release=release) as ds:
                got = ds.samples.values
        expected = m[f"x_{k}"]
        assert got.size == expected.size
        # Bit for bit, NaNs included; Octave drops trailing sizes of 1 the module made.
        numpy.testing.assert_array_equal(got.ravel(order="F").view(numpy.uint64),
                                         numpy.ascontiguousarray(expected.ravel(order="F"), numpy.float64)
                                         .view(numpy.uint64))
        assert ds.attrs["increment"] == float(m[f"i_{k}"][0, 0]) and ds.attrs["release"] == release
        k += 1
