"""Every kind of source the package reads (a file object, memory, an fsspec
URL) gives what the file's path gives, or says why it cannot."""

from __future__ import annotations

import concurrent.futures
import errno
import io
import mmap
import os
import pickle
import uuid
import warnings
from pathlib import Path
from typing import Any, Callable

import numpy
import pytest

import archive_files
import quivload

FIXTURES = archive_files.fixtures()
FORWARD_ONLY = "not read: it reads forward only (a pipe?), and its cases are read at their offsets"


class ShortReads(io.RawIOBase):
    """A file object whose every readinto gives at most 7 bytes, as a
    socket's or a decompressor's may."""

    def __init__(self, data: bytes) -> None:
        self._data = data
        self._at = 0

    def readable(self) -> bool:
        return True

    def seekable(self) -> bool:
        return True

    def seek(self, offset: int, whence: int = 0) -> int:
        self._at = offset if whence == 0 else len(self._data) + offset if whence == 2 else self._at + offset
        return self._at

    def tell(self) -> int:
        return self._at

    def readinto(self, into: Any) -> int:
        chunk = self._data[self._at:self._at + min(7, len(into))]
        into[:len(chunk)] = chunk
        self._at += len(chunk)
        return len(chunk)


class ReadOnly:
    """An object with read (short counts too), seek and tell, but no readinto."""

    def __init__(self, data: bytes) -> None:
        self._file = io.BytesIO(data)

    def seekable(self) -> bool:
        return True

    def seek(self, offset: int, whence: int = 0) -> int:
        return self._file.seek(offset, whence)

    def tell(self) -> int:
        return self._file.tell()

    def read(self, n: int = -1) -> bytes:
        return self._file.read(min(n, 5) if n >= 0 else n)


def memory_url(data: bytes) -> str:
    fsspec = pytest.importorskip("fsspec")
    name = f"/quivload-tests/{uuid.uuid4().hex}.qvr"
    fsspec.filesystem("memory").pipe(name, data)
    return f"memory://{name}"


def mapped(path: Path) -> mmap.mmap:
    with open(path, "rb") as f:
        return mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)


# Each kind of source made of a file's path and bytes.
SOURCES: dict[str, Callable[[Path, bytes], Any]] = {
    "BytesIO": lambda path, data: io.BytesIO(data),
    "BufferedReader": lambda path, data: open(path, "rb"),
    "short reads": lambda path, data: ShortReads(data),
    "read only": lambda path, data: ReadOnly(data),
    "bytearray": lambda path, data: bytearray(data),
    "memoryview": lambda path, data: memoryview(data),
    "mmap": lambda path, data: mapped(path),
    "memory URL": lambda path, data: memory_url(data),
}


def outcome(read: Callable[[], Any]) -> Any:
    """What a read gives, or the error it raises without the file's name."""
    try:
        return read()
    except quivload.QvrError as e:
        return type(e).__name__, str(e).split(": ", 1)[1]


def everything(f: quivload.File) -> list[Any]:
    """What a File says of its cases: headers, values of each kind, a window."""
    got: list[Any] = [f.comments, len(f)]
    for case in f:
        got.append((case.shape, case.format, case.comment, case.channel_names, case.channel_min,
                    case.missing_values))
        got.append(outcome(case.read))
        got.append(outcome(lambda: case.read(dtype="raw")))
        start = min(1, case.length)
        got.append(outcome(lambda: case.read(start, max(start, case.length - 1), channels=[case.channels - 1],
                                             dtype="float32")))
    return got


def same(a: list[Any], b: list[Any]) -> bool:
    return len(a) == len(b) and all(
        numpy.array_equal(x, y, equal_nan=True) if isinstance(x, numpy.ndarray) else x == y for x, y in zip(a, b))


@pytest.mark.parametrize("kind", SOURCES)
@pytest.mark.parametrize("fixture", FIXTURES, ids=[f.name for f in FIXTURES])
def test_every_source_reads_as_the_path_does(tmp_path: Path, kind: str, fixture: archive_files.Fixture):
    path = fixture.write(tmp_path)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", quivload.QvrWarning)
        with quivload.open(path) as f:
            expected = everything(f)
        source = SOURCES[kind](path, path.read_bytes())
        with quivload.open(source) as f:
            assert same(everything(f), expected)
            assert f.source_kind == ("url" if kind == "memory URL" else "memory" if kind in (
                "bytearray", "memoryview", "mmap") else "file object")


@pytest.mark.parametrize("kind", ["BytesIO", "bytearray", "memory URL"])
def test_load_and_the_catalogue_take_every_source(tmp_path: Path, kind: str):
    path = FIXTURES[0].write(tmp_path)
    data = path.read_bytes()
    values, meta = quivload.load(SOURCES[kind](path, data))
    assert numpy.array_equal(values, quivload.load(path)[0]) and meta["comment"] == "run a"
    frame = quivload.catalog(SOURCES[kind](path, data))
    assert frame.comment.tolist() == ["run a"] and frame.status.tolist() == [""]


def test_a_pipe_is_refused_in_the_cores_words(tmp_path: Path):
    # A pipe reads forward only: its cases cannot be read at their offsets.
    # The choice is to refuse it at once rather than hold it all in memory;
    # a caller who wants it read gives io.BytesIO(pipe.read()).
    data = archive_files.case_bytes(FIXTURES[0].cases[0])
    read_end, write_end = os.pipe()
    os.write(write_end, data)
    os.close(write_end)
    with os.fdopen(read_end, "rb") as pipe:
        with pytest.raises(quivload.QvrIOError) as raised:
            quivload.open(pipe)
        assert str(raised.value) == f"<BufferedReader>: {FORWARD_ONLY}"
        assert raised.value.errno == errno.ESPIPE
        assert quivload.catalog(pipe).status.tolist() == [FORWARD_ONLY]


@pytest.mark.parametrize("given, error, text", [
    (io.StringIO("text"), TypeError, "<StringIO>: a text file object; open the file in binary mode ('rb')"),
    (memoryview(bytearray(8))[::2], TypeError, "quivload reads memory that is contiguous: copy the data "
                                               "(bytes(view)) first"),
    (12, TypeError, "quivload reads a path (str, bytes, os.PathLike), an open binary file object, a bytearray, "
                    "memoryview or mmap, or a URL where fsspec is installed; not int"),
    (b"/no/such/file.qvr", FileNotFoundError,
     "/no/such/file.qvr: cannot be opened: No such file or directory"),
    (bytearray(b"QV\0"), quivload.QvrHeaderError, "<bytearray>: not a QVR file: its 3 bytes are too few for a header"),
])
def test_what_cannot_be_read_says_why(given: Any, error: type, text: str):
    with pytest.raises(error) as raised:
        quivload.open(given)
    assert str(raised.value) == text


def test_a_missing_url_is_a_file_not_found_error():
    pytest.importorskip("fsspec")
    with pytest.raises(FileNotFoundError) as raised:
        quivload.open("memory://quivload-tests/none.qvr")
    assert str(raised.value) == "memory://quivload-tests/none.qvr: cannot be opened: No such file or directory"


@pytest.mark.parametrize("kind", ["BytesIO", "BufferedReader", "bytearray", "mmap"])
def test_a_file_object_or_memory_refuses_to_be_pickled(tmp_path: Path, kind: str):
    path = FIXTURES[0].write(tmp_path)
    with quivload.open(SOURCES[kind](path, path.read_bytes())) as f:
        what = "memory" if kind in ("bytearray", "mmap") else "a file object"
        for thing in (f, f.case(1)):
            with pytest.raises(TypeError) as raised:
                pickle.dumps(thing)
            assert str(raised.value) == (
                f"{f.path}: a File read from {what} cannot be pickled: it could not be opened again where it is "
                "unpickled (open it by path or URL to pickle it)")


def test_a_url_pickles_with_its_identity_and_reopens_where_unpickled():
    fsspec = pytest.importorskip("fsspec")
    case = FIXTURES[0].cases[0]
    url = memory_url(archive_files.case_bytes(case))
    with quivload.open(url) as f:
        blob = pickle.dumps(f)
        case_blob = pickle.dumps(f.case(1))
        etag, size, mtime_ns = f.identity
    assert etag == "" and size == len(archive_files.case_bytes(case)) and mtime_ns > 0
    g = pickle.loads(blob)
    assert numpy.array_equal(g.case(1).read(), case.physical()) and g.identity == (etag, size, mtime_ns)
    g.close()
    # Rewritten: unpickling still succeeds, the first use says the file changed.
    fs = fsspec.filesystem("memory")
    fs.pipe(url[len("memory://"):], archive_files.case_bytes(case) + b"\0")
    again = pickle.loads(case_blob)
    with pytest.raises(quivload.QvrFileChangedError) as raised:
        again.read()
    assert str(raised.value) == f"{url}: the file changed since it was opened"
    fs.rm(url[len("memory://"):])
    with pytest.raises(FileNotFoundError):
        len(pickle.loads(blob))


@pytest.mark.parametrize("kind", ["BytesIO", "short reads", "read only", "bytearray", "memory URL",
                                  "BufferedReader"])
def test_one_file_read_from_many_threads(tmp_path: Path, kind: str):
    cases = [archive_files.Case(archive_files.ramp(5000, 4, seed=k), comment=f"run {k}") for k in range(6)]
    path = archive_files.write(tmp_path / "many.qvr", cases)
    with quivload.open(SOURCES[kind](path, path.read_bytes())) as f:
        def read(k: int) -> bool:
            case = f.case(k % 6 + 1)
            window = case.read(k * 7 % 4000, k * 7 % 4000 + 900, channels=[k % 4, (k + 2) % 4])
            whole = cases[k % 6].physical()[k * 7 % 4000:k * 7 % 4000 + 900][:, [k % 4, (k + 2) % 4]]
            return numpy.array_equal(window, whole)
        with concurrent.futures.ThreadPoolExecutor(8) as pool:
            assert all(pool.map(read, range(96)))


def test_two_files_of_one_file_object_take_turns_at_it(tmp_path: Path):
    cases = [archive_files.Case(archive_files.ramp(3000, 2, seed=k)) for k in range(2)]
    path = archive_files.write(tmp_path / "two.qvr", cases)
    shared = io.BytesIO(path.read_bytes())
    first, second = quivload.open(shared), quivload.open(shared)

    def read(k: int) -> bool:
        f = (first, second)[k % 2]
        return numpy.array_equal(f.case(k % 2 + 1).read(), cases[k % 2].physical())
    with concurrent.futures.ThreadPoolExecutor(8) as pool:
        assert all(pool.map(read, range(64)))


def test_a_buffer_is_held_while_a_file_reads_it(tmp_path: Path):
    path = FIXTURES[0].write(tmp_path)
    data = bytearray(path.read_bytes())
    f = quivload.open(data)
    with pytest.raises(BufferError):
        data.extend(b"more")
    f.close()
    data.extend(b"more")  # let go at close


def folder_of_archives(top: Path) -> None:
    (top / "2019" / "june").mkdir(parents=True)
    archive_files.write(top / "a.qvr", [archive_files.Case(archive_files.ramp(3, 1), comment="a")])
    archive_files.write(top / "2019" / "B.QVR", [archive_files.Case(archive_files.ramp(3, 1), comment="b")])
    archive_files.write(top / "2019" / "june" / "c.qvr", [archive_files.Case(archive_files.ramp(3, 1), comment="c")])
    (top / "2019" / "notes.txt").write_text("not an archive")


@pytest.mark.parametrize("given, options, comments", [
    ("{top}/a.qvr", {}, ["a"]),
    (Path("{top}/a.qvr"), {}, ["a"]),
    ("{top}", {}, ["a", "b", "c"]),
    (Path("{top}"), {"ignore_case": False}, ["a", "c"]),
    ("{top}/2019", {"pattern": "*"}, ["b", "", "c"]),
    ("{top}/**/*.qvr", {}, ["c", "a"]),  # a glob's matches in order of path; B.QVR is not *.qvr to it
    (["{top}/2019/june", "{top}/a.qvr", "{top}/2019/B.QVR"], {}, ["c", "a", "b"]),
])
def test_the_catalogue_takes_what_people_hand_it(tmp_path: Path, given: Any, options: dict, comments: list):
    folder_of_archives(tmp_path)

    def placed(g: Any) -> Any:
        if isinstance(g, list):
            return [placed(x) for x in g]
        return type(g)(str(g).replace("{top}", str(tmp_path)))
    frame = quivload.catalog(placed(given), **options)
    assert frame.comment.tolist() == comments


def test_a_glob_that_matches_nothing_is_a_row_that_says_so(tmp_path: Path):
    frame = quivload.catalog(str(tmp_path / "*.qvr"))
    assert frame.file.tolist() == [str(tmp_path / "*.qvr")]
    assert frame.status.tolist() == ["cannot be opened: No such file or directory"]


def test_the_catalogue_walks_a_url_prefix():
    fsspec = pytest.importorskip("fsspec")
    fs = fsspec.filesystem("memory")
    top = f"/quivload-tests/{uuid.uuid4().hex}"
    for name, comment in (("runs/1/a.qvr", "a"), ("runs/2/b.QVR", "b"), ("runs/notes.txt", "")):
        fs.pipe(f"{top}/{name}", archive_files.case_bytes(archive_files.Case(archive_files.ramp(3, 1),
                                                                             comment=comment)))
    frame = quivload.catalog(f"memory://{top}/runs/")  # a prefix ends in "/"
    assert frame.comment.tolist() == ["a", "b"]
    assert frame.file.tolist() == [f"memory://{top}/runs/1/a.qvr", f"memory://{top}/runs/2/b.QVR"]


@pytest.mark.parametrize("kind", ["BytesIO", "bytearray", "memory URL"])
def test_the_xarray_engine_opens_every_source(tmp_path: Path, kind: str):
    xarray = pytest.importorskip("xarray")
    path = FIXTURES[1].write(tmp_path)  # four cases of every format
    for number in (1, 3):
        with xarray.open_dataset(path, engine="quivload", case=number) as local:
            source = SOURCES[kind](path, path.read_bytes())
            # Found by its first bytes; netCDF's engine claims every URL first.
            engine = "quivload" if kind == "memory URL" else None
            with xarray.open_dataset(source, engine=engine, case=number) as ds:
                assert ds.samples.equals(local.samples) and ds.attrs["comment"] == local.attrs["comment"]
                if kind == "memory URL":
                    assert pickle.loads(pickle.dumps(ds)).samples.equals(local.samples)
                else:
                    with pytest.raises(TypeError):
                        pickle.dumps(ds)
