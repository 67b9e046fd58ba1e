"""What a read costs and who may share it: only the bytes asked for are
read, many threads read one File alike, and pickled Files and Cases reopen
the same file or refuse."""

import multiprocessing
import os
import pathlib
import pickle
import re
import signal
import sys
import threading
import time

import numpy
import pytest

import quivload
from qvr_bytes import native_case


def bytes_read():
    with open("/proc/self/io") as f:
        return int(next(line for line in f if line.startswith("rchar:")).split()[1])


@pytest.fixture
def large(tmp_path):
    """A case of 8 int16 channels by 12.5 million samples (100 million
    samples), mostly a hole in a sparse file; a known pattern at the read's
    place."""
    path = tmp_path / "large.qvr"
    length, nchan = 12_500_000, 8
    header = native_case(b"", nchan=nchan, length=length, fmt=2)
    with open(path, "wb") as f:
        f.write(header)
        f.truncate(len(header) + 2 * length * nchan)
        f.seek(len(header) + 2 * (5 * length + 6_000_000))
        f.write(numpy.arange(1000, dtype="<i2").tobytes())
    return path


def test_a_window_of_one_channel_reads_only_its_bytes(large):
    with quivload.open(large) as f:
        case = f.case(1)
        before = bytes_read()
        x = case.read(6_000_000, 6_001_000, channels=5)
        assert bytes_read() - before < 1 << 20
    assert x.ravel().tolist() == list(range(1000))


@pytest.mark.parametrize("dtype", ["float64", "raw"])
def test_another_thread_runs_while_a_read_is_in_progress(large, dtype):
    # With no forced switch, the counting thread can run between the two
    # looks at its count only if the read lets go of the GIL.
    counted = [0]
    done = threading.Event()

    def count():
        while not done.is_set():
            counted[0] += 1
            time.sleep(0)  # lets the reader have the GIL back as soon as it asks
    interval = sys.getswitchinterval()
    sys.setswitchinterval(100)
    try:
        with quivload.open(large) as f:
            case = f.case(1)
            counter = threading.Thread(target=count)
            counter.start()
            while counted[0] == 0:
                time.sleep(0.001)
            before = counted[0]
            x = case.read(0, 4_000_000, channels=[0, 1, 2], dtype=dtype)
            during = counted[0] - before
            done.set()
            counter.join()
    finally:
        sys.setswitchinterval(interval)
    assert x.shape == (4_000_000, 3) and not x.any()
    assert during > 0


def test_many_threads_reading_one_file_get_what_one_thread_gets(tmp_path):
    rng = numpy.random.default_rng(3)
    path = tmp_path / "many.qvr"
    path.write_bytes(b"".join(native_case(rng.integers(0, 65535, 4 * 400_000), nchan=4, length=400_000,
                                          fmt=-2, mins=[k, -k, 0, 1], maxs=[k + 1, k, 9, 2]) for k in range(8)))
    with quivload.open(path) as f:
        alone = [c.read() for c in f]
        results = {}

        def work(t):
            results[t] = [f.case(1 + (t + k) % 8).read(t, 400_000 - t, channels=[t % 4]) for k in range(8)]
        threads = [threading.Thread(target=work, args=(t,)) for t in range(8)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
    for t, got in results.items():
        for k, x in enumerate(got):
            assert numpy.array_equal(x, alone[(t + k) % 8][t:400_000 - t, [t % 4]])


def first_column(case):
    return case.read(channels=0).ravel().tolist()


def read_file(f):
    return [first_column(c) for c in f]


def test_files_and_cases_pickle_and_reopen(tmp_path):
    path = tmp_path / "p.qvr"
    path.write_bytes(native_case([1, 2], length=2) + native_case([3, 4, 5], length=3))
    with quivload.open(path) as f:
        again = pickle.loads(pickle.dumps(f))
        case = pickle.loads(pickle.dumps(f.case(2)))
        assert (again.path, again.release, len(again)) == (f.path, f.release, 2)
        assert case.number == 2 and first_column(case) == [3.0, 4.0, 5.0]
        # Fresh processes, as a dask or multiprocessing user ships them.
        with multiprocessing.get_context("spawn").Pool(2) as pool:
            assert pool.map(first_column, [f.case(1), f.case(2)]) == [[1.0, 2.0], [3.0, 4.0, 5.0]]
            assert pool.map(read_file, [f]) == [[[1.0, 2.0], [3.0, 4.0, 5.0]]]


# Shortened, rewritten at its length, or another file under the name.
@pytest.mark.parametrize("change", [
    lambda p: os.truncate(p, p.stat().st_size - 1),
    lambda p: os.utime(p, ns=(0, 0)),
    lambda p: (p.rename(p.with_suffix(".old")), p.write_bytes(p.with_suffix(".old").read_bytes())),
    lambda p: p.unlink(),
])
def test_an_unpickled_file_that_changed_raises_where_it_is_first_used(tmp_path, change):
    # Unpickling itself never raises: a dask worker's deserialisation would
    # lose the error, where the task's first read hands it to the client.
    path = tmp_path / "c.qvr"
    path.write_bytes(native_case([1, 2], length=2))
    with quivload.open(path) as f:
        shipped = [pickle.dumps(f.case(1)), pickle.dumps(f)]
    change(path)
    case, again = (pickle.loads(s) for s in shipped)
    expected = (FileNotFoundError, re.escape(f"{path}: cannot be opened: No such file or directory")) \
        if not path.exists() else (quivload.QvrFileChangedError, f"^{re.escape(str(path))}: the file changed since it "
                                   "was opened")
    for use in (lambda: case.read(), lambda: len(again), lambda: again.case(1)):
        with pytest.raises(expected[0], match=expected[1]):
            use()


def test_an_unpickled_file_only_appended_to_reads_on(tmp_path):
    # As an acquisition's file grows: what was read stands where it stood.
    path = tmp_path / "growing.qvr"
    path.write_bytes(native_case([1, 2], length=2))
    with quivload.open(path) as f:
        shipped = pickle.dumps(f.case(1))
    with open(path, "ab") as grown:
        grown.write(native_case([7, 8, 9], length=3))
    case = pickle.loads(shipped)
    assert first_column(case) == [1.0, 2.0]
    assert len(case.file) == 2


def vm_size_kib():
    with open("/proc/self/status") as f:
        return int(next(line for line in f if line.startswith("VmSize:")).split()[1])


@pytest.mark.parametrize("block_gib, nchan", [(5, 2), (200, 64)])
def test_small_cases_before_a_huge_one_keep_the_index_small(tmp_path, block_gib, nchan):
    # The index is sized from the first cases and the file's size: here that
    # guess is far too large (once more than the machine holds), and it must
    # neither fail the open nor stay reserved.
    path = tmp_path / "tail.qvr"
    length = block_gib * 2**30 // (2 * nchan)
    with open(path, "wb") as f:
        for k in range(40):
            f.write(native_case(numpy.arange(2), nchan=1, length=2, fmt=2, comment=f"c{k}"))
        f.write(native_case(b"", nchan=nchan, length=length, fmt=2))
        f.truncate(f.tell() + 2 * nchan * length)
    before = vm_size_kib()
    with quivload.open(path) as f:
        assert len(f) == 41 and f.case(41).length == length
        assert vm_size_kib() - before < 256 * 1024


def test_unpickled_files_share_a_descriptor_and_close_only_themselves(tmp_path):
    path = tmp_path / "s.qvr"
    path.write_bytes(native_case([1, 2], length=2) + native_case([3, 4, 5], length=3))
    with quivload.open(path) as f:
        shipped = pickle.dumps(f.case(2))
    before = open_descriptors()
    x, y = pickle.loads(shipped), pickle.loads(shipped)
    assert open_descriptors() == before  # nothing opened by unpickling
    assert first_column(x) == first_column(y) == [3.0, 4.0, 5.0]
    assert open_descriptors() == before + 1
    x.file.close()
    with pytest.raises(ValueError, match="closed"):
        x.read()
    assert first_column(y) == [3.0, 4.0, 5.0] and open_descriptors() == before + 1
    z = pickle.loads(shipped)
    assert first_column(z) == [3.0, 4.0, 5.0]
    y.file.close()
    del z
    assert open_descriptors() == before  # the last File gone, its descriptor with it


def open_descriptors():
    return len(os.listdir("/proc/self/fd"))


def test_a_file_name_that_is_no_utf8_is_a_name_like_any_other(tmp_path):
    raw = os.fsencode(tmp_path) + b"/caf\xe9.qvr"
    with open(raw, "wb") as w:
        w.write(native_case([1, 2], length=2))
    name = os.fsdecode(raw)  # as os.listdir and glob give it
    for given in (name, raw, pathlib.Path(name)):
        with quivload.open(given) as f:
            assert f.path == name and repr(f) == f"<quivload.File {name!r} V05-05, 1 cases>"
            again = pickle.loads(pickle.dumps(f.case(1)))
            assert again.file.path == name and first_column(again) == [1.0, 2.0]
    assert quivload.catalog([name, raw]).file.tolist() == [name, raw]
    missing = raw + b"\xff"
    with pytest.raises(FileNotFoundError) as raised:
        quivload.open(missing)
    assert raised.value.filename == os.fsdecode(missing) and "No such file or directory" in str(raised.value)
    shipped = pickle.dumps(again)
    del again  # the last File using the descriptor it reopened
    os.remove(raw)
    with pytest.raises(FileNotFoundError, match=re.escape(repr(name))):
        pickle.loads(shipped).read()


@pytest.mark.filterwarnings("ignore:.*many channels:quivload.QvrWarning")
def test_a_whole_read_of_a_case_beyond_any_address_is_too_large(qvr_file):
    # 2**61 samples: 2**64 bytes of doubles, claimed by a header of 58 bytes.
    path = qvr_file(native_case(version=3, ndim=3, nrlzns=2**30, nchan=2**30, length=2, fmt=1))
    with quivload.open(path) as f:
        case = f.case(1)
        assert case.nbytes == 2**64 and case.shape == (2, 2**30, 2**30)
        for read in (case.read, lambda: numpy.asarray(case), lambda: quivload.load(path)):
            with pytest.raises(quivload.QvrCaseTooLargeError, match="case 1: ERROR: Case too large to load"):
                read()


def test_a_child_forked_during_a_read_reads_and_closes(large):
    # The parent's reading thread holds the file's lock when the child is
    # forked: the child has no such thread to give it back.
    with quivload.open(large) as f:
        case = f.case(1)
        stop = threading.Event()

        def keep_reading():
            while not stop.is_set():
                case.read(0, 4_000_000, channels=[0, 1, 2])
        reader = threading.Thread(target=keep_reading)
        reader.start()
        children = []
        try:
            time.sleep(0.2)
            for _ in range(3):
                pid = os.fork()
                if pid == 0:  # the child: read, close, and say how it went
                    code = 3
                    try:
                        x = case.read(6_000_000, 6_001_000, channels=5)
                        f.close()
                        code = 0 if x.ravel().tolist() == list(range(1000)) and f.closed else 2
                    finally:
                        os._exit(code)
                children.append(pid)
                time.sleep(0.05)
            ended = {}
            deadline = time.monotonic() + 10
            while len(ended) < len(children) and time.monotonic() < deadline:
                for pid in children:
                    done, status = os.waitpid(pid, os.WNOHANG) if pid not in ended else (0, 0)
                    if done == pid:
                        ended[pid] = os.waitstatus_to_exitcode(status)
                time.sleep(0.01)
        finally:
            stop.set()
            reader.join()
            for pid in children:
                if pid not in ended:
                    os.kill(pid, signal.SIGKILL)
                    os.waitpid(pid, 0)
    assert [ended.get(pid, "hung") for pid in children] == [0, 0, 0]
