"""Errors and warnings: the module's texts, the file and the case named,
bad arguments refused before anything is read, no descriptor left open."""

import os
import pathlib
import shutil
import struct
import subprocess
import sys
import time
import warnings

import numpy
import pytest

import quivload
from proc_environ import environ_holding
from qvr_bytes import native_case, vms_case

ONE = native_case([1, 2], nchan=1, length=2, fmt=2, comment="one")
SOURCE = pathlib.Path(__file__).resolve().parents[2]


@pytest.mark.parametrize("data, why, text", [
    (b"", "it is empty", "quivload ERROR: Error reading qvr file."),
    (b"\x02\0", "its 2 bytes are too few for a header", "quivload ERROR: Error reading qvr file."),
    (b"\x89PNG\r\n\x1a\n" + bytes(40), "its first header is refused (Warning: Bad QVR version number)",
     "Warning: Bad QVR version number"),
    (b"\x02\0\0\0\x01\0\0\0", "its first header is refused (Warning: QVR header cut short)",
     "Warning: QVR header cut short"),
    (struct.pack("<4i", 2, -1, 0, 2) + bytes(40), "its first header is refused (Warning: Negative count in QVR header)",
     "Warning: Negative count in QVR header"),
])
def test_a_file_that_is_no_qvr_file_says_so_on_open(qvr_file, data, why, text):
    path = qvr_file(data)
    with pytest.raises(quivload.QvrHeaderError) as raised:
        quivload.open(path)
    assert str(raised.value) == f"{path}: not a QVR file: {why}"
    assert raised.value.module_text == text


@pytest.mark.parametrize("where, kind, errno_, reason", [
    ("missing", FileNotFoundError, 2, "No such file or directory"),
    ("folder", IsADirectoryError, 21, "Is a directory"),
])
def test_a_file_that_cannot_be_opened_is_the_os_error_of_its_reason(tmp_path, where, kind, errno_, reason):
    path = str(tmp_path / "x.qvr") if where == "missing" else str(tmp_path)
    with pytest.raises(kind) as raised:
        quivload.open(path)
    e = raised.value
    assert isinstance(e, quivload.QvrIOError) and (e.errno, e.strerror, e.filename) == (errno_, reason, path)
    assert str(e) == f"{path}: cannot be opened: {reason}"
    assert e.module_text == "quivload ERROR: Opening QVR file."


def test_a_file_that_may_not_be_read_is_a_permission_error(qvr_file):
    # Root reads any file: the check runs where permissions apply to it.
    path = qvr_file(ONE)
    path.chmod(0)
    setpriv = shutil.which("setpriv")
    if os.geteuid() == 0 and setpriv is None:
        pytest.skip("no setpriv to run without root's permission override")
    drop = [] if os.geteuid() != 0 else [
        "bash", str(SOURCE / "tests" / "unprivileged" / "without_permission_override.sh"), setpriv]
    probe = ("import sys, quivload\n"
             "try:\n    quivload.open(sys.argv[1])\n"
             "except PermissionError as e:\n"
             "    print(type(e).__name__, isinstance(e, quivload.QvrIOError), e.errno, e)\n")
    run = subprocess.run(drop + [sys.executable, "-c", probe, str(path)], capture_output=True, text=True, timeout=60)
    assert run.stdout == f"QvrPermissionError True 13 {path}: cannot be opened: Permission denied\n", run.stderr


def test_a_later_rejected_header_ends_the_cases_with_a_warning(qvr_file):
    path = qvr_file(ONE + ONE + b"\x09\0\0\0" + bytes(20))
    with pytest.warns(quivload.QvrWarning) as caught:
        f = quivload.open(path)
    assert [str(w.message) for w in caught] == [
        f"{path}: case 3: the headers end here (Warning: Bad QVR version number): nothing after case 2 is read"]
    assert len(f) == 2 and f.case(2).read().ravel().tolist() == [1.0, 2.0]


def test_a_vms_case_of_a_format_vms_does_not_carry_ends_the_walk(qvr_file):
    bitmap_vms = bytearray(vms_case(numpy.zeros((8, 1)), fmt=2))
    bitmap_vms[12:16] = struct.pack("<i", 1)  # the channel's format: int8
    path = qvr_file(ONE + bytes(bitmap_vms) + ONE)
    with pytest.warns(quivload.QvrWarning, match="case 2: ERROR: Format 1 not supported for VMS"):
        f = quivload.open(path)
    assert len(f) == 2 and f.case(1).read().size == 2
    with pytest.raises(quivload.QvrUnsupportedError, match="case 2: ERROR: Format 1 not supported"):
        f.case(2).read()


@pytest.mark.parametrize("cut, zeros, values", [(2, 1, [1.0, 2.0, 3.0, 0.0]), (3, 2, [1.0, 2.0, 0.0, 0.0])])
def test_a_short_block_reads_zeros_after_its_last_good_byte_and_says_how_many(qvr_file, cut, zeros, values):
    path = qvr_file(native_case([1, 2, 3, 4], nchan=1, length=4, fmt=2)[:-cut])
    with quivload.open(path) as f:
        with pytest.warns(quivload.QvrWarning) as caught:
            got = f.case(1).read()
        assert got.ravel().tolist() == values
        assert str(caught[0].message) == (f"{path}: case 1: the data block is cut short: the file holds {4 - zeros} "
                                          f"of its 4 stored values: {zeros} of the 4 values read are zeros")
        assert caught[0].message.module_text == "quivload ERROR: Reading input file."
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            assert f.case(1).read(0, 1).ravel().tolist() == [1.0]  # none of the zeros: no warning


def test_scaled_codes_cut_short_read_as_the_channel_minimum(qvr_file):
    path = qvr_file(native_case(struct.pack("<4H", 65535, 65535, 65535, 65535), nchan=2, length=2, fmt=-2,
                                mins=[3, -1], maxs=[4, 1])[:-5])
    with quivload.open(path) as f, pytest.warns(quivload.QvrWarning, match="3 of the 4"):
        assert f.case(1).read().T.tolist() == [[4.0, 3.0], [-1.0, -1.0]]


@pytest.mark.parametrize("data, why", [
    # The file ends where the block begins.
    (ONE[:-4], "the data block is missing: the file holds none of its 2 stored values"),
    # A matrix of no realisation.
    (native_case(version=3, ndim=2, nrlzns=0, nchan=2, length=3, fmt=2),
     "the case has no samples"),
])
def test_a_case_without_one_element_is_no_data(qvr_file, data, why):
    path = qvr_file(data)
    with quivload.open(path) as f:
        for window in ((), (0, 1), (0, 0)):
            with pytest.raises(quivload.QvrDataError) as raised:
                f.case(1).read(*window)
            assert str(raised.value) == f"{path}: case 1: {why}"
            assert raised.value.module_text == "quivload ERROR: Reading data."


@pytest.mark.parametrize("case, shape", [
    (native_case(nchan=0, length=4, fmt=2), (4, 0)),
    (native_case(nchan=3, length=0, fmt=-1), (0, 3)),
    (native_case(version=3, ndim=3, nrlzns=0, nchan=2, length=3, fmt=4), (3, 2, 0)),
    (native_case(version=3, ndim=3, nrlzns=2, nchan=2, length=0, fmt=1), (0, 2, 2)),
    (vms_case(numpy.zeros((0, 2)), fmt=4), (0, 2)),
])
def test_an_empty_case_reads_as_an_empty_array_of_its_shape(qvr_file, case, shape):
    # Cut where the block would begin, so that no byte of it is in the file:
    # an empty case needs none.
    path = qvr_file(case + ONE)
    with quivload.open(path) as f:
        x, meta = quivload.load(path, 1)
        assert x.shape == f.case(1).shape == shape and x.dtype == numpy.float64 and meta["length"] == shape[0]
        assert f.case(1).read(dtype="raw").shape == shape and f.case(1).missing_values == 0
        assert f.case(2).read().ravel().tolist() == [1.0, 2.0]


@pytest.mark.parametrize("call, error, message", [
    (lambda f: f.case(0), ValueError, "case 0: ERROR: Case numbers start at 1."),
    (lambda f: f.case(3), IndexError, "case 3"),
    (lambda f: f.case(1).read(2, 1), ValueError, "stops"),
    (lambda f: f.case(1).read(-3), IndexError, "window -3:None starts before"),
    (lambda f: f.case(1).read(0, -3), IndexError, "window 0:-3 starts before"),
    (lambda f: f.case(1).read(0, 3), IndexError, "past"),
    (lambda f: f.case(1).read(3), IndexError, "past"),
    (lambda f: f.case(1).read(1.0), ValueError, "start is a whole number, not 1.0"),
    (lambda f: f.case(1).read(0, "2"), ValueError, "stop is a whole number, not '2'"),
    (lambda f: f.case(1).read(True), ValueError, "start is a whole number, not True"),
    (lambda f: f.case(1).read(channels="nope"), ValueError, "no channel named 'nope'"),
    (lambda f: f.case(1).read(channels=[1]), IndexError, "channel 1"),
    (lambda f: f.case(1).read(channels=[0.5]), ValueError, "index or a name"),
    (lambda f: f.case(1).read(channels=True), ValueError, "not True"),
    (lambda f: f.case(1).read(channels=[0, True]), ValueError, "not True"),
    (lambda f: f.case(1).read(channels=[True, False]), IndexError, "a mask of 2 truth values for 1 channels"),
    (lambda f: f.case(1).read(dtype="int32"), ValueError, "dtype"),
    (lambda f: quivload.open(f.path, release="V06"), ValueError, "release"),
    (lambda f: quivload.open(f.path + "\0.old"), ValueError, "embedded null byte"),
    (lambda f: quivload.catalog([f.path, f.path + "\0.old"]), ValueError, "embedded null byte"),
    (lambda f: quivload.open(f.path, encoding="no-such-codec"), LookupError, "no-such-codec"),
    (lambda f: quivload.open(f.path, encoding="base64"), LookupError, "not a text encoding"),
])
def test_bad_arguments_are_refused_before_anything_is_read(qvr_file, call, error, message):
    path = qvr_file(ONE + ONE)
    with quivload.open(path) as f:
        os.truncate(path, 0)  # a read would now fail, not raise the argument's error
        with pytest.raises(error, match=message):
            call(f)


def test_reading_a_closed_file_is_refused_and_its_index_stays(qvr_file):
    f = quivload.open(qvr_file(ONE))
    case = f.case(1)
    f.close()
    with pytest.raises(ValueError, match="closed"):
        case.read()
    assert (len(f), f.case(1).comment, f.comments, f.closed) == (1, "one", "  1: one", True)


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
        f"{path}: case 2: WARNING: QVR file has many channels. Treating as an enesemble."]
    assert caught[0].filename == __file__


NOT_REGULAR = "not read: it is not a regular file (a FIFO, a device or a socket)"


def test_a_fifo_or_device_is_refused_at_once(tmp_path):
    fifo = tmp_path / "live.qvr"
    os.mkfifo(fifo)
    for path in (str(fifo), "/dev/zero"):
        started = time.monotonic()
        for call in (quivload.open, lambda p: quivload.load(p, 1)):
            with pytest.raises(quivload.QvrIOError) as raised:
                call(path)
            assert str(raised.value) == f"{path}: {NOT_REGULAR}"
        assert time.monotonic() - started < 1


def test_a_pipe_is_refused_clearly_not_read_as_zeros(qvr_file):
    # As `cat sample.qvr | python -c "quivload.open('/dev/stdin')..."`.
    path = qvr_file(ONE)
    probe = ("import quivload\n"
             "try:\n    print(quivload.open('/dev/stdin').case(1).read().ravel().tolist())\n"
             "except quivload.QvrIOError as e:\n    print(e)\n")
    with open(path, "rb") as data:
        run = subprocess.run(f"cat {path} | {sys.executable} -c \"{probe}\"", shell=True, capture_output=True,
                             text=True, timeout=60, stdin=data)
    assert run.stdout == f"/dev/stdin: {NOT_REGULAR}\n", run.stderr


def test_a_file_of_no_system_size_that_holds_bytes_is_read(tmp_path):
    data = native_case(struct.pack("<6h", 5, -6, 7, 8, -9, 10), nchan=2, length=3, fmt=2, comment="from /proc")
    with environ_holding(data) as environ:
        assert os.stat(environ).st_size == 0
        with quivload.open(environ) as f:
            assert f.case(1).read().T.tolist() == [[5.0, -6.0, 7.0], [8.0, -9.0, 10.0]]
            assert f.case(1).missing_values == 0
        row = quivload.catalog([environ]).iloc[0]
        assert (row.case, row.comment, row.status) == (1, "from /proc", "")
