"""Values past the end of the file through xarray: known at open as the
Dataset's missing_values, on a dask client too, refused at open with
strict=True, said by a read in the package's words; and cases of no values
as empty arrays of their shape."""

from __future__ import annotations

import faulthandler
import re
import sys
import warnings

import numpy
import pytest
import xarray

import quivload
from qvr_bytes import native_case, vms_case

ONE = native_case([1, 2], nchan=2, length=1)
# 4 samples of 2 channels in 3 realisations, valued by their place in the block.
THREE_SIZES = native_case(numpy.arange(24), version=3, ndim=3, nrlzns=3, nchan=2, length=4, fmt=2)


# THREE_SIZES cut by 6 bytes: the block holds 21 of its 24 values.
CUT_SHORT = "the data block is cut short: the file holds 21 of its 24 stored values"


def short_read(path, zeros: int, values: int) -> str:
    return f"{path}: case 1: {CUT_SHORT}: {zeros} of the {values} values read are zeros"


@pytest.mark.parametrize("case, cut, missing, held", [
    (native_case(numpy.arange(12), nchan=3, length=4, fmt=2), 0, 0, None),
    (native_case(numpy.arange(12), nchan=3, length=4, fmt=2), 3, 2, "10 of its 12"),  # 1.5 values cut: 2 lost
    (native_case(bytes(4), nchan=3, length=10, fmt=-1), 1, 6, "24 of its 30"),        # bits: 8 a byte
    (THREE_SIZES, 6, 3, "21 of its 24"),
    (vms_case(numpy.ones((300, 3)), fmt=2), 624, 100, "800 of its 900"),  # runs of 600 bytes padded to 1024
], ids=["whole", "int16", "bits", "realisations", "vms"])
def test_missing_values_are_an_attribute_from_the_opening_on(qvr_file, case, cut, missing, held):
    path = qvr_file(case[:len(case) - cut])
    with xarray.open_dataset(path, engine="quivload", chunks={}) as ds:
        assert ds.attrs["missing_values"] == missing
    if missing:
        with pytest.raises(quivload.QvrDataError, match=re.escape(
                f"{path}: case 1: the data block is cut short: the file holds {held} stored values: {missing} of "
                "the case's ")):
            xarray.open_dataset(path, engine="quivload", strict=True)
    else:
        with xarray.open_dataset(path, engine="quivload", strict=True) as ds:
            assert ds.samples.values.size == ds.samples.size


def test_strict_refusal_on_opening_says_what_is_missing(qvr_file):
    path = qvr_file(THREE_SIZES[:-6])
    with pytest.raises(quivload.QvrDataError) as raised:
        xarray.open_dataset(path, engine="quivload", strict=True)
    assert str(raised.value) == (f"{path}: case 1: {CUT_SHORT}: 3 of the case's 24 values are not in it "
                                 "(strict=True)")
    assert raised.value.module_text == "quivload ERROR: Reading input file."


@pytest.mark.parametrize("chunks", [None, {}], ids=["lazy", "dask"])
@pytest.mark.parametrize("selection, zeros, values, expected", [
    ({}, 3, 24, None),
    ({"realisation": [2]}, 3, 8, [[[16.0], [20.0]], [[17.0], [0.0]], [[18.0], [0.0]], [[19.0], [0.0]]]),
    ({"realisation": 2, "channel": 1}, 3, 4, [20.0, 0.0, 0.0, 0.0]),
    ({"realisation": 1}, 0, 0, [[8.0, 12.0], [9.0, 13.0], [10.0, 14.0], [11.0, 15.0]]),
])
def test_a_read_past_the_end_says_so_in_the_packages_words(qvr_file, selection, zeros, values, expected, chunks):
    path = qvr_file(THREE_SIZES[:-6])
    with xarray.open_dataset(path, engine="quivload", chunks=chunks) as ds, \
            warnings.catch_warnings(record=True) as said:
        warnings.simplefilter("always")
        got = ds.samples.isel(selection).values
    notes = [w.message for w in said if issubclass(w.category, quivload.QvrWarning)]
    if expected is not None:
        assert got.tolist() == expected
    words = re.escape(f"{path}: case 1: {CUT_SHORT}: ") + r"\d+ of the \d+ values read"
    assert all(re.fullmatch(words + " are zeros", str(n)) for n in notes)
    assert all(n.module_text == "quivload ERROR: Reading input file." for n in notes)
    if chunks is None:
        # Read as asked; dask reads its chunks, whose counts are the chunks'.
        assert [str(n) for n in notes] == ([short_read(path, zeros, values)] if zeros else [])
    elif zeros:
        assert notes


@pytest.mark.parametrize("selection, asked", [({}, 24), ({"realisation": [2]}, 8), ({"realisation": 2}, 8)])
def test_a_strict_dataset_refuses_a_file_cut_after_it_was_opened(qvr_file, selection, asked):
    path = qvr_file(THREE_SIZES)
    with xarray.open_dataset(path, engine="quivload", strict=True) as ds:
        assert ds.attrs["missing_values"] == 0
        with open(path, "r+b") as w:
            w.truncate(len(THREE_SIZES) - 6)
        with pytest.raises(quivload.QvrDataError) as raised:
            ds.samples.isel(selection).values
        assert str(raised.value) == (f"{path}: case 1: {CUT_SHORT}: 3 of the {asked} values asked for are not in it "
                                     "(strict=True)")
        assert ds.samples.isel(realisation=0).values[:, 1].tolist() == [4.0, 5.0, 6.0, 7.0]


@pytest.mark.parametrize("chunks", [None, {}], ids=["lazy", "dask"])
@pytest.mark.parametrize("case, shape", [
    (native_case(nchan=0, length=4, fmt=2), (4, 0)),
    (native_case(nchan=3, length=0, fmt=-1), (0, 3)),
    (native_case(version=3, ndim=3, nrlzns=0, nchan=2, length=3, fmt=4), (3, 2, 0)),
    (native_case(version=3, ndim=3, nrlzns=2, nchan=2, length=0, fmt=1), (0, 2, 2)),
    (vms_case(numpy.zeros((0, 2)), fmt=4), (0, 2)),
], ids=["no channel", "no sample", "no realisation", "realisations of no sample", "vms"])
def test_an_empty_case_is_an_empty_array_of_its_shape(qvr_file, case, shape, chunks):
    # Cut where the block would begin: an empty case needs no byte of it.
    path = qvr_file(case + ONE)
    for dtype in ("float64", "raw"):
        with xarray.open_dataset(path, engine="quivload", case=1, chunks=chunks, dtype=dtype) as ds, \
                quivload.open(path) as f:
            assert ds.samples.shape == shape and ds.attrs["missing_values"] == 0
            whole = ds.samples.values
            assert whole.shape == shape and whole.dtype == f.case(1).read(dtype=dtype).dtype
            assert ds.samples.isel({ds.samples.dims[0]: slice(1, None)}).values.shape == (max(shape[0] - 1, 0),) + \
                shape[1:]
    with xarray.open_dataset(path, engine="quivload", case=2) as ds:
        assert ds.samples.values.tolist() == [[1.0, 2.0]]


def test_a_case_of_no_element_is_no_data_as_read_says(qvr_file):
    path = qvr_file(native_case(version=3, ndim=2, nrlzns=0, nchan=2, length=3, fmt=2))
    with xarray.open_dataset(path, engine="quivload") as ds:
        assert ds.samples.shape == (3, 2)
        with pytest.raises(quivload.QvrDataError, match="case 1: the case has no samples") as raised:
            ds.samples.values
        assert raised.value.module_text == "quivload ERROR: Reading data."


def test_a_cluster_client_sees_the_loss_at_open_and_strict_refuses_there(qvr_file):
    distributed = pytest.importorskip("distributed")
    case = native_case(numpy.arange(12), nchan=3, length=4, fmt=2, domain="time", names=["a", "b", "c"])
    whole, cut = qvr_file(case), qvr_file(case[:-10])
    options = {"engine": "quivload", "combine": "nested", "concat_dim": "file", "parallel": True, "chunks": {}}
    faulthandler.dump_traceback_later(120, exit=True, file=sys.__stderr__)
    try:
        with distributed.LocalCluster(n_workers=1, threads_per_worker=1, processes=True, host="127.0.0.1",
                                      dashboard_address=None, worker_dashboard_address=None) as cluster, \
                distributed.Client(cluster, timeout=30) as client:
            # Opened on the worker (parallel=True); each file's loss labels it, before anything is computed.
            ds = xarray.open_mfdataset([whole, cut], **options,
                                       preprocess=lambda d: d.assign_coords(missing_values=d.attrs["missing_values"]))
            assert ds.missing_values.values.tolist() == [0, 5] and ds.attrs["missing_values"] == 0
            assert xarray.open_mfdataset([cut], **options).attrs["missing_values"] == 5
            sums = client.compute(ds.samples.sum(["time", "channel"])).result(timeout=30)
            assert sums.values.tolist() == [66.0, 21.0]  # 0 + 1 + ... + 6; 7 to 11 read as zeros
            with pytest.raises(quivload.QvrDataError) as raised:
                xarray.open_mfdataset([whole, cut], **options, strict=True)
    finally:
        faulthandler.cancel_dump_traceback_later()
    assert str(raised.value) == (f"{cut}: case 1: the data block is cut short: the file holds 7 of its 12 stored "
                                 "values: 5 of the case's 12 values are not in it (strict=True)")
