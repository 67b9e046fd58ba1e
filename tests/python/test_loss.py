"""Values past the end of the file travel with the data: each case knows
how many it has from the headers and the file's size, a read says how
many it gives as zeros, and strict=True refuses them, on this process or
on a cluster's workers."""

from __future__ import annotations

import faulthandler
import pickle
import sys
import warnings

import numpy
import pytest

import quivload
from qvr_bytes import native_case, vms_case

WHOLE = native_case([9, 9], length=2, comment="whole")


@pytest.mark.parametrize("case, cut, missing", [
    (native_case(numpy.arange(12), nchan=3, length=4, fmt=2), 0, 0),
    (native_case(numpy.arange(12), nchan=3, length=4, fmt=2), 3, 2),           # 1.5 values cut: 2 lost
    (native_case(numpy.arange(12), nchan=3, length=4, fmt=2), 24, 12),         # the whole block
    (native_case(bytes(4), nchan=3, length=10, fmt=-1), 1, 6),                 # bits: 8 a byte, 30 in all
    (native_case(numpy.arange(12), version=3, ndim=3, nrlzns=3, nchan=2, length=2, fmt=1), 5, 5),
    (native_case(numpy.arange(6), nchan=2, length=3, fmt=4), 5, 2),
    (vms_case(numpy.ones((300, 3)), fmt=2), 1024 + 524, 350),                  # runs of 600 bytes padded to 1024
    (vms_case(numpy.ones((300, 3)), fmt=2), 624, 100),
    (vms_case(numpy.ones((300, 3)), fmt=2), 424, 0),                           # the last run's padding alone
    (native_case(nchan=0, length=5, fmt=2), 0, 0),
])
def test_each_case_knows_its_values_past_the_end_at_open(qvr_file, case, cut, missing):
    path = qvr_file(WHOLE + (case[:len(case) - cut] if cut else case))
    with quivload.open(path) as f:
        assert [c.missing_values for c in f] == [0, missing]
    row = quivload.catalog([str(path)]).iloc[1]
    assert row.missing_values == missing
    if 0 < missing < f.case(2).nbytes // 8:
        with pytest.warns(quivload.QvrWarning, match=f": {missing} of the {f.case(2).nbytes // 8} values read"):
            quivload.open(path).case(2).read()


@pytest.fixture
def cut(qvr_file):
    """A file whose second case, 3 channels of 4 int16 samples, lacks its
    last 5 values."""
    return qvr_file(WHOLE + native_case(numpy.arange(12), nchan=3, length=4, fmt=2)[:-10])


@pytest.mark.parametrize("read, zeros", [
    (lambda c, **k: c.read(**k), 5),
    (lambda c, **k: c.read(0, 2, **k), 2),
    (lambda c, **k: c.read(channels=[2, 1], **k), 5),
    (lambda c, **k: c.read(3, channels=1, **k), 1),
])
def test_strict_refuses_what_a_read_would_give_as_zeros(cut, read, zeros):
    with quivload.open(cut) as f:
        case = f.case(2)
        with pytest.warns(quivload.QvrWarning, match=f": {zeros} of the"):
            read(case)
        with pytest.raises(quivload.QvrDataError) as raised:
            read(case, strict=True)
        assert str(raised.value) == (f"{cut}: case 2: the data block is cut short: the file holds 7 of its 12 stored "
                                     "values: 5 of the case's 12 values are not in it, and the read asks for some "
                                     "of them (strict=True)")
        assert raised.value.module_text == "quivload ERROR: Reading input file."
    with quivload.open(cut, strict=True) as f, pytest.raises(quivload.QvrDataError):
        read(f.case(2))
    with quivload.open(cut, strict=True) as f, pytest.warns(quivload.QvrWarning):
        read(f.case(2), strict=False)


@pytest.mark.parametrize("window", [(0, 2, 0), (0, 4, 0), (0, 1, 1)])
def test_strict_reads_what_the_file_holds(cut, window):
    start, stop, channel = window
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with quivload.open(cut, strict=True) as f:
            got = f.case(2).read(start, stop, channels=channel)
            assert got.ravel().tolist() == list(range(4 * channel + start, 4 * channel + stop))
            assert f.case(1).read().ravel().tolist() == [9.0, 9.0]
        x, meta = quivload.load(cut, 1, strict=True)
        assert meta["missing_values"] == 0


def test_load_says_what_is_missing_and_refuses_it_when_strict(cut):
    with pytest.warns(quivload.QvrWarning):
        x, meta = quivload.load(cut, 2)
    assert meta["missing_values"] == 5 and x.ravel(order="F")[7:].tolist() == [0.0] * 5
    with pytest.raises(quivload.QvrDataError, match="5 of the case's 12 values"):
        quivload.load(cut, 2, strict=True)


def test_strict_sees_a_file_cut_after_it_was_opened(qvr_file):
    path = qvr_file(native_case(numpy.arange(6), nchan=2, length=3, fmt=2))
    with quivload.open(path, strict=True) as f:
        case = f.case(1)
        assert case.missing_values == 0
        with open(path, "r+b") as w:
            w.truncate(w.seek(0, 2) - 4)
        with pytest.raises(quivload.QvrDataError, match="2 of the 6 values asked for are not in it"):
            case.read()


def test_a_cluster_client_sees_the_loss_and_gets_strict_errors(cut, tmp_path):
    distributed = pytest.importorskip("distributed")
    with quivload.open(cut) as f:
        case = f.case(2)
    gone = tmp_path / "gone.qvr"
    gone.write_bytes(WHOLE)
    with quivload.open(gone) as f:
        shipped = pickle.dumps(f.case(1))
    gone.unlink()
    faulthandler.dump_traceback_later(120, exit=True, file=sys.__stderr__)
    try:
        with distributed.LocalCluster(n_workers=1, threads_per_worker=1, processes=True, host="127.0.0.1",
                                      dashboard_address=None, worker_dashboard_address=None) as cluster, \
                distributed.Client(cluster, timeout=30) as client:
            # Known on the client before anything is computed.
            assert case.missing_values == 5
            with pytest.raises(quivload.QvrDataError, match="5 of the case's 12 values"):
                client.submit(lambda c: c.read(strict=True), case).result(timeout=30)
            # A file removed since the task was made: the task's error, not a
            # worker that cannot deserialise it.
            with pytest.raises(FileNotFoundError, match="gone.qvr"):
                client.submit(lambda c: c.read(), pickle.loads(shipped)).result(timeout=30)
            assert client.submit(lambda c: c.missing_values, case).result(timeout=30) == 5
    finally:
        faulthandler.cancel_dump_traceback_later()
