"""Errors and warnings: the module's texts, the file and the case named,
bad arguments refused before anything is read, no descriptor left open."""

import os
import struct
import warnings

import numpy
import pytest

import quivload
from qvr_bytes import native_case, vms_case

ONE = native_case([1, 2], nchan=1, length=2, fmt=2, comment="one")


@pytest.mark.parametrize("data, text", [
    (b"", "quivload ERROR: Error reading qvr file."),
    (b"\x07\0\0\0" + bytes(40), "Warning: Bad QVR version number"),
    (b"\x02\0\0\0\x01\0\0\0", "Warning: QVR header cut short"),
    (struct.pack("<4i", 2, -1, 0, 2) + bytes(40), "Warning: Negative count in QVR header"),
])
def test_a_file_whose_first_header_is_rejected_raises_on_open(qvr_file, data, text):
    path = qvr_file(data)
    with pytest.raises(quivload.QvrHeaderError) as raised:
        quivload.open(path)
    assert str(raised.value) == f"{path}: case 1: {text}"


@pytest.mark.parametrize("where, errno_", [("missing", 2), ("folder", 21)])
def test_a_file_that_cannot_be_opened_is_an_os_error(tmp_path, where, errno_):
    path = str(tmp_path / "x.qvr") if where == "missing" else str(tmp_path)
    with pytest.raises(quivload.QvrIOError) as raised:
        quivload.open(path)
    assert isinstance(raised.value, OSError) and raised.value.errno == errno_
    assert raised.value.filename == path and "Opening QVR file" in str(raised.value)


def test_a_later_rejected_header_ends_the_cases_with_a_warning(qvr_file):
    path = qvr_file(ONE + ONE + b"\x09\0\0\0" + bytes(20))
    with pytest.warns(quivload.QvrWarning) as caught:
        f = quivload.open(path)
    assert [str(w.message) for w in caught] == [f"{path}: case 3: Warning: Bad QVR version number"]
    assert len(f) == 2 and f.case(2).read().ravel().tolist() == [1.0, 2.0]


def test_a_vms_case_of_a_format_vms_does_not_carry_ends_the_walk(qvr_file):
    bitmap_vms = bytearray(vms_case(numpy.zeros((8, 1)), fmt=2))
    bitmap_vms[12:16] = struct.pack("<i", 1)  # the channel's format: int8
    path = qvr_file(ONE + bytes(bitmap_vms) + ONE)
    with pytest.warns(quivload.QvrWarning, match="case 2: quivload ERROR: Format 1 not supported for VMS"):
        f = quivload.open(path)
    assert len(f) == 2 and f.case(1).read().size == 2
    with pytest.raises(quivload.QvrUnsupportedError, match="case 2: quivload ERROR: Format 1 not supported"):
        f.case(2).read()


@pytest.mark.parametrize("cut, zeros, values", [(2, 1, [1.0, 2.0, 3.0, 0.0]), (3, 2, [1.0, 2.0, 0.0, 0.0])])
def test_a_short_block_reads_zeros_after_its_last_good_byte_and_says_how_many(qvr_file, cut, zeros, values):
    path = qvr_file(native_case([1, 2, 3, 4], nchan=1, length=4, fmt=2)[:-cut])
    with quivload.open(path) as f:
        with pytest.warns(quivload.QvrWarning) as caught:
            got = f.case(1).read()
        assert got.ravel().tolist() == values
        assert f"{zeros} of the 4 values read are zeros" in str(caught[0].message)
        assert str(caught[0].message).startswith(f"{path}: case 1: quivload ERROR: Reading input file.")
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            assert f.case(1).read(0, 1).ravel().tolist() == [1.0]  # none of the zeros: no warning


def test_scaled_codes_cut_short_read_as_the_channel_minimum(qvr_file):
    path = qvr_file(native_case(struct.pack("<4H", 65535, 65535, 65535, 65535), nchan=2, length=2, fmt=-2,
                                mins=[3, -1], maxs=[4, 1])[:-5])
    with quivload.open(path) as f, pytest.warns(quivload.QvrWarning, match="3 of the 4"):
        assert f.case(1).read().T.tolist() == [[4.0, 3.0], [-1.0, -1.0]]


@pytest.mark.parametrize("data", [ONE[:-4], native_case(nchan=0, length=4, fmt=2)])
def test_a_case_without_one_element_is_no_data(qvr_file, data):
    path = qvr_file(data)
    with quivload.open(path) as f, pytest.raises(quivload.QvrDataError) as raised:
        f.case(1).read()
    assert str(raised.value) == f"{path}: case 1: quivload ERROR: Reading data."


@pytest.mark.parametrize("call, error, message", [
    (lambda f: f.case(0), ValueError, "case 0: quivload ERROR: Case numbers start at 1."),
    (lambda f: f.case(3), IndexError, "case 3"),
    (lambda f: f.case(1).read(2, 1), ValueError, "stops"),
    (lambda f: f.case(1).read(-1), IndexError, "window"),
    (lambda f: f.case(1).read(0, 3), IndexError, "past"),
    (lambda f: f.case(1).read(channels="nope"), ValueError, "no channel named 'nope'"),
    (lambda f: f.case(1).read(channels=[1]), IndexError, "channel 1"),
    (lambda f: f.case(1).read(channels=[0.5]), ValueError, "index or a name"),
    (lambda f: f.case(1).read(dtype="int32"), ValueError, "dtype"),
    (lambda f: quivload.open(f.path, release="V06"), ValueError, "release"),
])
def test_bad_arguments_are_refused_before_anything_is_read(qvr_file, call, error, message):
    path = qvr_file(ONE + ONE)
    with quivload.open(path) as f:
        os.truncate(path, 0)  # a read would now fail, not raise the argument's error
        with pytest.raises(error, match=message):
            call(f)


def test_reading_a_closed_file_is_refused(qvr_file):
    f = quivload.open(qvr_file(ONE))
    case = f.case(1)
    f.close()
    with pytest.raises(ValueError, match="closed"):
        case.read()


def open_descriptors():
    return len(os.listdir("/proc/self/fd"))


def test_no_descriptor_stays_open_after_many_opens_and_failures(qvr_file):
    good, bad, short = qvr_file(ONE), qvr_file(b"\x07" + bytes(30)), qvr_file(ONE[:-4])
    before = open_descriptors()
    for _ in range(300):
        with quivload.open(good) as f:
            f.case(1).read()
        quivload.open(good)  # dropped without close
        for path, error in ((bad, quivload.QvrHeaderError), ("/nonexistent", quivload.QvrIOError),
                            (good.parent, quivload.QvrIOError)):
            with pytest.raises(error):
                quivload.open(path)
        with pytest.raises(quivload.QvrDataError):
            quivload.open(short).case(1).read()
    assert open_descriptors() == before


def test_an_ensemble_is_warned_of_once_when_first_listed(qvr_file):
    path = qvr_file(ONE + native_case(bytes(2 * 65 * 2), nchan=65, length=2, fmt=2, names=["all"]))
    with quivload.open(path) as f, warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        assert [c.channels for c in f] == [1, 65]
        f.case(2).read()
        list(f)
    assert [str(w.message) for w in caught] == [
        f"{path}: case 2: quivload WARNING: QVR file has many channels. Treating as an enesemble."]
    assert caught[0].filename == __file__
