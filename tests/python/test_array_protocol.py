"""A Case indexed as numpy indexes the module's array of it: case[key]
equals case.read()[key] for every kind of key, reading only what the key
selects; numpy.asarray(case), dtype, ndim and len; windows counted from
the end."""

from __future__ import annotations

import numpy
import pytest

import quivload
from qvr_bytes import native_case

A = numpy.array


@pytest.fixture
def cases(qvr_file):
    """A matrix of 16 samples of channels a, b, c; a version-3 case of 9
    samples, 3 channels, 4 realisations."""
    path = qvr_file(native_case(numpy.arange(48) * 3 - 50, nchan=3, length=16, fmt=2, names=["a", "b", "c"])
                    + native_case(numpy.arange(108), version=3, ndim=3, nrlzns=4, nchan=3, length=9, fmt=2,
                                  names=["a", "b", "c"]))
    with quivload.open(path) as f:
        yield f.case(1), f.case(2)


MATRIX_KEYS = [
    0, -1, 15, numpy.int64(3), slice(None), slice(2, 9), slice(None, None, 3), slice(-5, None), slice(10, 2, -2),
    slice(100, 200), slice(None, None, -1), slice(14, None, -5), Ellipsis, (), [], [3, 3, 0], A([3, -1]),
    A([[1, 2], [3, 4]]), A([True, False] * 8), (slice(2, 5), 1), (Ellipsis, 0), (3, [0, 2]), ([1, 5, 1], 2),
    (A([[1, 2], [3, 4]]), [0, 2]), (slice(None), []), (slice(None), A([True, False, True])), (-2, -1),
    (numpy.int64(3), numpy.int64(1)), (slice(None, None, 2), slice(None, None, -1)), (Ellipsis, slice(1, None)),
    (A([4, 0]), Ellipsis), ([2], [1]),
]
CUBE_KEYS = [
    1, (slice(None), 1, [0, 2]), (2, slice(None), [0, 3]), (Ellipsis, 2), (slice(None, None, 2), 1, slice(1, 3)),
    ([0, 8], [2, 0], [1, 3]), (1, A([0, 1, 2]), A([[2], [0]])), (A([5, 2, 5]), 0), (slice(3, 0, -1), Ellipsis, -1),
    (0, 0, 0), (slice(None), slice(None), A([True, False, False, True])), ([], 1, 2),
]


@pytest.mark.parametrize("key", MATRIX_KEYS)
def test_a_matrix_indexes_as_numpy_indexes_its_array(cases, key):
    case = cases[0]
    expected = case.read()[key]
    got = case[key]
    assert type(got) is type(expected) and numpy.shape(got) == numpy.shape(expected)
    assert numpy.array_equal(got, expected)


@pytest.mark.parametrize("key, numbered", [
    ("b", (slice(None), 1)), (["c", "a"], (slice(None), [2, 0])), ((slice(2, 5), "b"), (slice(2, 5), 1)),
    ((Ellipsis, ["c", "a", "c"]), (Ellipsis, [2, 0, 2])), ((4, "c"), (4, 2)), (([1, 2], ["b"]), ([1, 2], [1])),
    ((slice(None), A(["a", "b"])), (slice(None), [0, 1])), ((0, ["a", 2]), (0, [0, 2])),
])
def test_channels_are_indexed_by_name_as_by_number(cases, key, numbered):
    case = cases[0]
    expected = case.read()[numbered]
    got = case[key]
    assert type(got) is type(expected) and numpy.shape(got) == numpy.shape(expected)
    assert numpy.array_equal(got, expected)


@pytest.mark.parametrize("key", CUBE_KEYS)
def test_a_case_of_realisations_indexes_as_numpy_indexes_its_array(cases, key):
    # (2, :, [0, 3]) is numpy's rule for advanced indices apart: their axis first.
    case = cases[1]
    expected = case.read()[key]
    got = case[key]
    assert type(got) is type(expected) and numpy.shape(got) == numpy.shape(expected)
    assert numpy.array_equal(got, expected)


@pytest.mark.parametrize("key, error, message", [
    (16, IndexError, "index 16 is out of bounds for axis 0 with size 16"),
    (-17, IndexError, "index -17 is out of bounds for axis 0 with size 16"),
    ((0, 3), IndexError, "index 3 is out of bounds for axis 1 with size 3"),
    ([0, 16], IndexError, "index 16 is out of bounds"),
    ((0, 0, 0), IndexError, "too many indices"),
    ((Ellipsis, Ellipsis), IndexError, "single ellipsis"),
    (1.5, IndexError, "only integers, slices"),
    (A([True, False]), IndexError, "boolean index did not match"),
    ("nope", ValueError, "no channel named 'nope'"),
    ((0, "a", 0), IndexError, "too many indices"),
])
def test_a_key_numpy_refuses_is_refused(cases, key, error, message):
    with pytest.raises(error, match=message):
        cases[0][key]


def test_the_array_protocol(cases):
    matrix, cube = cases
    assert (matrix.dtype, matrix.ndim, len(matrix), cube.ndim, len(cube)) == (numpy.dtype("float64"), 2, 16, 3, 9)
    for case in cases:
        assert numpy.array_equal(numpy.asarray(case), case.read()) and numpy.asarray(case).shape == case.shape
        assert numpy.asarray(case, dtype=numpy.float32).tobytes() == case.read(dtype="float32").tobytes()
        assert numpy.array_equal(numpy.asarray(case, dtype=numpy.int64), case.read().astype(numpy.int64))
        assert numpy.array_equal(numpy.add(case, 1), case.read() + 1)


@pytest.mark.parametrize("start, stop", [(-5, None), (-5, -1), (0, -15), (-16, 3), (3, -13), (-1, None)])
def test_a_window_counts_from_the_end_where_negative(cases, start, stop):
    case = cases[0]
    assert numpy.array_equal(case.read(start, stop), case.read()[start:stop])


@pytest.mark.parametrize("mask, picked", [
    ([True, False, True], [0, 2]), (A([False, True, False]), [1]), ([False] * 3, []), (A([True] * 3), [0, 1, 2]),
])
def test_a_mask_of_channels_selects_as_in_numpy(cases, mask, picked):
    case = cases[0]
    assert case.read(channels=mask).shape == (16, len(picked))
    assert numpy.array_equal(case.read(channels=mask), case.read()[:, picked])


def bytes_read():
    with open("/proc/self/io") as f:
        return int(next(line for line in f if line.startswith("rchar:")).split()[1])


@pytest.mark.parametrize("key, shape", [
    ((slice(6_000_000, 6_001_000), 5), (1000,)),
    ((slice(None, None, 3_000_000), [5, 0]), (5, 2)),
    (([12_499_999, 6_000_000, 10], slice(4, 6)), (3, 2)),
    ((-1, "c5"), ()),
])
def test_an_index_reads_only_what_it_selects(tmp_path, key, shape):
    # 8 channels of 12.5 million int16 samples, a hole of a sparse file.
    path = tmp_path / "large.qvr"
    length, nchan = 12_500_000, 8
    header = native_case(b"", nchan=nchan, length=length, fmt=2, names=[f"c{k}" for k in range(nchan)])
    with open(path, "wb") as f:
        f.write(header)
        f.truncate(len(header) + 2 * length * nchan)
        f.seek(len(header) + 2 * (5 * length + 6_000_000))
        f.write(numpy.arange(1000, dtype="<i2").tobytes())
    with quivload.open(path) as f:
        case = f.case(1)
        before = bytes_read()
        got = case[key]
        assert bytes_read() - before < 1 << 20
    assert numpy.shape(got) == shape
    if shape == (1000,):
        assert got.tolist() == list(range(1000))
