"""Windows, channel subsets, the three kinds of values and out=: each
against the whole case or the stored bytes."""

import math
import struct

import numpy
import pytest

import quivload
from qvr_bytes import native_case, vms_case


# The mixed file holds an ensemble, warned of as its case is listed.
pytestmark = pytest.mark.filterwarnings("ignore:.*many channels:quivload.QvrWarning")


@pytest.fixture
def mixed(qvr_file):
    """One case of each layout the reader tells apart."""
    rng = numpy.random.default_rng(7)
    cases = [
        native_case(rng.integers(-128, 127, 3 * 50), nchan=3, length=50, fmt=1, names=["a", "b", "c"]),
        native_case(rng.integers(0, 65535, 2 * 41), nchan=2, length=41, fmt=-2, mins=[-5, 10], maxs=[5, 12],
                    names=["p", "q"]),
        native_case(bytes(rng.integers(0, 256, (3 * 4 * 37 + 7) // 8).astype(numpy.uint8)), version=3, ndim=3,
                    nrlzns=4, nchan=3, length=37, fmt=-1),
        native_case(rng.normal(size=70 * 9).astype("<f4"), nchan=70, length=9, fmt=4, names=["ens"]),
        vms_case(rng.integers(-3000, 3000, (300, 3)), fmt=2, names=["x", "y", "z"]),
    ]
    return qvr_file(b"".join(cases))


@pytest.mark.parametrize("start, stop, channels", [
    (0, None, None), (5, 9, [1, 0]), (3, 3, None), (1, 2, [-1]), (7, 9, [1, 1]), (0, 9, 0),
])
@pytest.mark.parametrize("dtype", ["float64", "float32", "raw"])
def test_a_window_of_some_channels_is_that_slice_of_the_whole(mixed, start, stop, channels, dtype):
    with quivload.open(mixed) as f:
        for case in f:
            whole = case.read(dtype=dtype)
            picked = list(range(case.channels)) if channels is None else (
                [channels] if isinstance(channels, int) else channels)
            got = case.read(start, stop, channels=channels, dtype=dtype)
            assert got.dtype == whole.dtype and got.flags.f_contiguous
            assert numpy.array_equal(got, whole[start:stop, picked], equal_nan=dtype != "raw")


def test_channels_by_name_and_by_index_agree(mixed):
    with quivload.open(mixed) as f:
        case = f.case(1)
        assert numpy.array_equal(case.read(channels=["c", "a"]), case.read(channels=[2, 0]))
        assert numpy.array_equal(case.read(channels="b"), case.read(channels=[1]))


def test_raw_values_are_the_stored_bytes(qvr_file):
    int8 = bytes([255, 127, 0, 128, 1, 2])
    codes = struct.pack("<4H", 0, 1, 65535, 32768)
    bits = bytes([0b10110001, 0b1])
    floats = struct.pack("<3f", 1.5, float("nan"), -0.0)
    path = qvr_file(native_case(int8, nchan=2, length=3, fmt=1) +
                    native_case(codes, nchan=2, length=2, fmt=-2, mins=[-1, 2], maxs=[1, 4]) +
                    native_case(bits, nchan=1, length=9, fmt=-1) +
                    native_case(floats, nchan=1, length=3, fmt=4))
    with quivload.open(path) as f:
        i8, u16, b, f32 = (c.read(dtype="raw") for c in f)
    assert i8.dtype == numpy.int8 and i8.T.tolist() == [[-1, 127, 0], [-128, 1, 2]]
    assert u16.dtype == numpy.uint16 and u16.T.tolist() == [[0, 1], [65535, 32768]]
    assert b.dtype == numpy.bool_ and b.ravel().tolist() == [1, 0, 0, 0, 1, 1, 0, 1, 1]
    assert f32.dtype == numpy.float32 and f32.tobytes(order="F") == floats


def test_scaled_codes_become_the_channel_range(qvr_file):
    path = qvr_file(native_case(struct.pack("<4H", 0, 65535, 0, 65535), nchan=2, length=2, fmt=-2,
                                mins=[-1, 2], maxs=[1, 4]))
    with quivload.open(path) as f:
        assert f.case(1).read().T.tolist() == [[-1.0, 1.0], [2.0, 4.0]]


def test_out_is_filled_and_returned(mixed):
    with quivload.open(mixed) as f:
        case = f.case(5)
        out = numpy.full((10, 2), 99.0, order="F")
        got = case.read(20, 30, channels=[2, 0], out=out)
        assert got is out
        assert numpy.array_equal(out, case.read()[20:30, [2, 0]])


@pytest.mark.parametrize("out, message", [
    (numpy.empty((10, 3), order="F"), "shape"),
    (numpy.empty((10, 2), numpy.float32, order="F"), "dtype"),
    (numpy.empty((10, 2), order="C"), "Fortran"),
    ([[0.0, 0.0]] * 10, "numpy array"),
])
def test_a_wrong_out_is_refused(mixed, out, message):
    with quivload.open(mixed) as f:
        with pytest.raises(ValueError, match=message):
            f.case(5).read(20, 30, channels=[2, 0], out=out)


def test_a_version_3_matrix_is_two_dimensional_and_others_three(qvr_file):
    path = qvr_file(native_case(numpy.arange(4), version=3, ndim=2, nrlzns=1, nchan=2, length=2, fmt=2) +
                    native_case(numpy.arange(4), version=3, ndim=3, nrlzns=1, nchan=2, length=2, fmt=2) +
                    native_case(numpy.arange(8), version=3, ndim=2, nrlzns=2, nchan=2, length=2, fmt=2))
    with quivload.open(path) as f:
        assert [c.shape for c in f] == [(2, 2), (2, 2, 1), (2, 2, 2)]
        assert f.case(3).read(1, 2, channels=[1]).ravel().tolist() == [3.0, 7.0]


def test_load_gives_the_array_and_the_other_outputs(qvr_file):
    path = qvr_file(native_case([1, 2, 3], nchan=1, length=3, fmt=2, comment="c", domain="time", incr=0.5,
                                start=-1.0, names=["left"]))
    x, meta = quivload.load(path, 1, stop=2)
    assert x.ravel().tolist() == [1.0, 2.0]
    assert (meta["comment"], meta["increment"], meta["domain_name"], meta["channel_names"],
            meta["domain_start"]) == ("c", 0.5, "time", ["left"], -1.0)


@pytest.mark.parametrize("last_comment, last_entry", [
    ("end", "1001: end"),
    (b"caf\xe9", "1001: caf\xe9"),  # bytes that are no UTF-8 are Latin-1
])
def test_the_comment_list_across_the_widths_of_its_numbers(qvr_file, last_comment, last_entry):
    cases = [native_case(comment=f"c{k}" if k % 2 else "") for k in range(1, 1001)]
    path = qvr_file(b"".join(cases) + native_case(comment=last_comment))
    entries = quivload.open(path).comments.split("|")
    assert len(entries) == 1001
    assert entries[:2] == ["  1: c1", "  2: "]
    assert entries[8:11] == ["  9: c9", " 10: ", " 11: c11"]
    assert entries[98:101] == [" 99: c99", "100: ", "101: c101"]
    assert entries[998:] == ["999: c999", "1000: ", last_entry]


def test_cases_alike_and_unlike_the_one_before_keep_their_own_header(qvr_file):
    # Neighbours that share some of a header and not the rest: the index
    # keeps what repeats once, and each case must still give its own.
    cases = [
        dict(nchan=2, mins=[0.0, 1.0], maxs=[2.0, 3.0]),
        dict(nchan=2, mins=[0.0, 1.0], maxs=[2.0, 4.0]),   # the same numbers, another range
        dict(nchan=1, mins=[0.0], maxs=[2.0]),             # the first range alone, fewer channels
        dict(nchan=1, mins=[0.0], maxs=[2.0], start=-0.0),  # only the start's sign differs
        dict(nchan=1, mins=[0.0], maxs=[2.0], start=-0.0),
        dict(nchan=1, mins=[-0.0], maxs=[2.0], start=-0.0),
    ]
    path = qvr_file(b"".join(native_case([1, 2] * c["nchan"], length=2, fmt=-2, **c) for c in cases))
    with quivload.open(path) as f:
        got = [(c.channels, c.channel_min, c.channel_max, math.copysign(1.0, c.domain_start)) for c in f]
        firsts = [c.read()[0].tolist() for c in f]
    assert got == [(2, [0.0, 1.0], [2.0, 3.0], 1.0), (2, [0.0, 1.0], [2.0, 4.0], 1.0), (1, [0.0], [2.0], 1.0),
                   (1, [0.0], [2.0], -1.0), (1, [0.0], [2.0], -1.0), (1, [-0.0], [2.0], -1.0)]
    assert math.copysign(1.0, f.case(6).channel_min[0]) == -1.0 and math.copysign(1.0, f.case(5).channel_min[0]) == 1.0
    assert firsts[:3] == [[2 / 65535, 1 + 2 / 65535], [2 / 65535, 1 + 3 / 65535], [2 / 65535]]
