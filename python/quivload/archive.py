"""The catalogue of an archive: one row per case of many QVR files, from the headers alone."""

from __future__ import annotations

import fnmatch
import glob
import os
import stat
import threading
from typing import TYPE_CHECKING, Any, Callable, Dict, Iterable, List, Optional, Sequence, Union, overload

from . import _sources
from ._file import Release, _default_text, _text_decoder

if TYPE_CHECKING:  # pandas and dask are imported where they are used: `import quivload` stays light
    import dask.dataframe.core
    import pandas

COLUMNS = (
    "file", "case", "version", "format", "length", "channels", "realisations", "comment",
    "domain_name", "increment", "domain_start", "channel_names", "offset", "bytes", "missing_values", "status",
)
_HEADER_COLUMNS = ("version", "format", "length", "channels", "realisations", "offset", "bytes", "missing_values")
# The scan's columns named as Case names its attributes.
_RENAMED = {"start": "domain_start"}


# Remote files are read with this many requests in flight unless threads= says.
_REMOTE_THREADS = 16


def _default_threads() -> int:
    try:
        return max(1, min(8, len(os.sched_getaffinity(0))))
    except AttributeError:  # not on Linux
        return max(1, min(8, os.cpu_count() or 1))


class _Undecodable(Exception):
    def __init__(self, column: str, field: str, text: Any, error: UnicodeError) -> None:
        super().__init__(column, field, text, error)
        self.column, self.field, self.text, self.error = column, field, text, error


def _recoder(decode: Callable[[bytes], str], column: str, vms: bool) -> Callable[[Any], Any]:
    """The scan's text (its bytes as UTF-8 with surrogate escapes; a tuple
    of them for the names) decoded as the File's texts are."""
    def one(text: str) -> str:
        raw = text.encode("utf-8", "surrogateescape")
        # A VMS header pads its fields with blanks; they are no part of the text.
        return decode(raw.rstrip(b" ") if vms else raw)

    def convert(text: Any) -> Any:
        if not isinstance(text, tuple):
            try:
                return one(text)
            except UnicodeError as e:
                raise _Undecodable(column, column, text, e) from e
        names = []
        for k, name in enumerate(text):
            try:
                names.append(one(name))
            except UnicodeError as e:
                raise _Undecodable(column, f"{column}[{k}]", text, e) from e
        return tuple(names)
    return convert


def _names_for_scan(paths: Sequence[Any]) -> tuple[list[Any], Optional[Dict[int, Any]]]:
    """The paths as the scan takes them: a name that is not UTF-8 (as
    os.listdir gives it, with surrogates) goes as its bytes, a source that
    is no path as the core's InputSource, and the objects so made are
    mapped back to what was given (a URL as its text, a file object or
    memory as itself)."""
    names: List[Any] = []
    given: Dict[int, Any] = {}
    for p in paths:
        if isinstance(p, _sources.Source):
            if p.kind == "path":
                p = p.name
            else:
                source, _ = p.core_source()
                given[id(source)] = p.name if p.kind == "url" else p.target
                names.append(source)
                continue
        if ("\0" if isinstance(p, str) else b"\0") in p:  # as open() refuses it: the name would be cut there
            raise ValueError(f"embedded null byte in the file name {p!r}")
        if isinstance(p, str) and not p.isascii():
            try:
                p.encode("utf-8")
            except UnicodeEncodeError:
                raw = os.fsencode(p)
                given[id(raw)] = p
                names.append(raw)
                continue
        names.append(p)
    return names, given or None


def _frame(paths: Sequence[Any], release: str, threads: int, encoding: Optional[str] = None,
           walk: Optional[tuple[Optional[str], bool]] = None) -> "pandas.DataFrame":
    """The catalogue of paths; with `walk` (pattern, ignore_case), a path
    that is a folder stands for the files below it."""
    import numpy
    import pandas

    from . import _core
    from ._errors import QvrError

    decode = _text_decoder(encoding)
    names, given = _names_for_scan(paths)
    columns: dict[str, Any] = _core.catalogue_scan(names, release, threads)
    folders = columns.pop("folders").tolist()
    if folders and walk is not None:
        # Found by the scan's own opening, so that a list of thousands of
        # files costs no look at each beforehand: each folder's files take
        # its place, and the list is scanned again.
        walked = list(paths)
        for k in reversed(folders):
            walked[k:k + 1] = _walk(walked[k], *walk)
        return _frame(walked, release, threads, encoding, None)
    # Columns straight from the scan's arrays: each distinct text made once
    # and each row a reference to it (the scan fills those columns), numbers
    # with a mask where a row has no header. Nothing is made per row: an
    # archive's million rows would cost more in row objects than in reading
    # the files. (Not pandas' Categorical: its hashing costs more than the
    # scan.) A text column is made again only where its texts change: the
    # scan's are UTF-8 with surrogate escapes, the same as the default
    # decoding but where a text is no UTF-8, or comes padded from VMS.
    files = columns.pop("path")
    if given is not None:
        names_given = given
        files = _core.map_distinct(files, lambda name: names_given.get(id(name), name))
    for old, new in _RENAMED.items():
        columns[new] = columns.pop(old)
    texts = ("comment", "domain_name", "channel_names")
    scanned = {name: columns[name] for name in texts}
    # Which rows are VMS cases' (a row without a header has version 0),
    # which have a status, whether a text is no UTF-8: a pass over the
    # columns on the core's threads, while this one builds the frame.
    looked: list[Any] = []
    # The columns as the scan made them: this thread replaces some meanwhile.
    looked_at = (columns["version"], columns["status"], list(scanned.values()))

    def look_at_rows() -> None:
        try:
            looked.append(_core.catalogue_rows(*looked_at))
        except BaseException as e:  # raised where the frame is built
            looked.append(e)
    look = threading.Thread(target=look_at_rows, name="quivload catalogue rows")
    look.start()

    headerless = ~columns.pop("has_header")
    out: dict[str, Any] = {"file": files}
    out["case"] = pandas.arrays.IntegerArray(columns["case"], columns["case"] == 0)
    for name in _HEADER_COLUMNS:
        columns[name] = pandas.arrays.IntegerArray(columns[name], headerless.copy())
    for name in ("increment", "domain_start"):
        columns[name][headerless] = numpy.nan
    look.join()
    if isinstance(looked[0], BaseException):
        raise looked[0]
    vms, with_status, plain = looked[0]

    try:
        if encoding is not None or not plain:
            for name in texts:
                columns[name] = _core.map_distinct(scanned[name], _recoder(decode, name, False))
        for name in texts if vms.size else ():
            columns[name][vms] = _core.map_distinct(scanned[name][vms], _recoder(decode, name, True))
    except _Undecodable as e:
        row = next(i for i, x in enumerate(scanned[e.column]) if x is e.text)
        raise QvrError(f"{files[row]}: case {columns['case'][row]}: the {e.field} is not {encoding} text "
                       f"({e.error})") from e.error

    # The statuses as the default decoding gives them (a rejection may quote
    # a header's text).
    status = columns["status"]
    for row in with_status.tolist():
        status[row] = _default_text(status[row].encode("utf-8", "surrogateescape"))

    for name in COLUMNS[2:]:
        out[name] = columns[name]
    # Built in the columns' order: naming them to pandas as well makes it
    # reindex the dict through a Series, which costs more than all the rest.
    return pandas.DataFrame(out, copy=False)


def _indexed_from(frame: "pandas.DataFrame", start: int) -> "pandas.DataFrame":
    import pandas

    frame.index = pandas.RangeIndex(start, start + len(frame))
    return frame


Sources = Union[str, bytes, "os.PathLike[str]", Any, Iterable[Any]]


def _is_one(sources: Any) -> bool:
    """Whether what the catalogue was handed is one thing to read rather
    than a collection of them: a path's text is never its letters."""
    if isinstance(sources, (str, bytes, os.PathLike, _sources.Source) + _sources._MEMORY):
        return True
    open_file = _sources._open_file_class()
    if open_file is not None and isinstance(sources, open_file):
        return True
    return hasattr(sources, "read") or hasattr(sources, "readinto")


def _matches(name: str, pattern: Optional[str], ignore_case: bool) -> bool:
    if pattern is None:
        return True
    return fnmatch.fnmatchcase(name.lower(), pattern.lower()) if ignore_case else fnmatch.fnmatchcase(name, pattern)


def _walk(folder: Any, pattern: Optional[str], ignore_case: bool) -> List[Any]:
    """Every file below a folder whose name matches, in order of path."""
    found = []
    for top, dirs, files in os.walk(folder):
        dirs.sort()
        found += [os.path.join(top, name) for name in sorted(files)
                  if _matches(os.fsdecode(name), pattern, ignore_case)]
    return found


def _expanded(item: Any, pattern: Optional[str], ignore_case: bool, storage_options: Optional[Dict[str, Any]],
              folders: bool) -> List[Any]:
    """The files one item of the catalogue's stands for: a path or a
    source as it is; a glob's matches (the glob itself where nothing
    matches, a row saying so); a URL's files; with `folders`, a folder
    walked (otherwise the scan finds it)."""
    if type(item) is str:
        path: Any = item
    elif isinstance(item, (str, bytes, os.PathLike)):
        path = os.fspath(item)
    elif isinstance(item, _sources.Source):
        return [item]
    else:
        return [_sources.resolve(item)]
    # Cheap tests first: an archive's list of thousands of files pays them for each.
    text = path if isinstance(path, str) else None
    if text is not None and "://" in text and _sources.is_url(text):
        return list(_sources.expand_url(text, pattern, not ignore_case, storage_options))
    if glob.has_magic(path) and not os.path.lexists(path):
        return sorted(glob.glob(path, recursive=True)) or [path]
    if not folders:
        return [path]
    try:
        folder = stat.S_ISDIR(os.stat(path).st_mode)
    except (OSError, ValueError):
        folder = False  # the scan says why, in its row
    return _walk(path, pattern, ignore_case) if folder else [path]


@overload
def catalog(paths: Sources, release: Release = ..., *, threads: int | None = ..., client: None = ...,
            files_per_partition: int = ..., encoding: str | None = ..., pattern: str | None = ...,
            ignore_case: bool = ..., storage_options: Dict[str, Any] | None = ...) -> "pandas.DataFrame":
    ...


@overload
def catalog(paths: Sources, release: Release = ..., *, threads: int | None = ..., client: Any,
            files_per_partition: int = ..., encoding: str | None = ..., pattern: str | None = ...,
            ignore_case: bool = ..., storage_options: Dict[str, Any] | None = ...
            ) -> "dask.dataframe.core.DataFrame":
    ...


def catalog(
    paths: Sources,
    release: Release = "V05-05",
    *,
    threads: int | None = None,
    client: Any = None,
    files_per_partition: int = 64,
    encoding: str | None = None,
    pattern: str | None = "*.qvr",
    ignore_case: bool = True,
    storage_options: Dict[str, Any] | None = None,
) -> "pandas.DataFrame | dask.dataframe.core.DataFrame":
    """One row per case of every file in `paths`, read from the headers alone.

    `paths` is one thing or a list of them, mixed as they come: a path or
    URL (a ``str`` or ``os.PathLike`` is one file, never its letters); a
    folder, walked recursively for the files whose names match `pattern`
    ("*.qvr", ignoring case unless ``ignore_case=False``; None: every file);
    a glob ("archive/**/*.qvr"); a URL prefix or folder where fsspec is
    installed ("s3://bucket/runs/", walked the same way, with
    `storage_options` for its file system); an open binary file object, a
    bytearray, memoryview or mmap, or an ``fsspec.core.OpenFile``.

    Columns, named as :class:`Case` names its attributes: ``file`` (the path
    as given), ``case`` (1-based, as the module's index numbers it; a Case's
    ``number``), ``version``, ``format``, ``length``, ``channels``,
    ``realisations``, ``comment``, ``domain_name``, ``increment``,
    ``domain_start``, ``channel_names`` (a tuple: the names the header
    stores, which is one for the whole ensemble beyond 64 channels),
    ``offset`` and ``bytes`` (where the case's data block starts in the
    file, and its length there), ``missing_values`` (how many of the case's
    values lie past the end of the file: a read gives them as zeros), and
    ``status``: empty for a sound case, otherwise the module's text. A case
    whose block the file does not hold whole says so with how many stored
    values it does hold; a header the reader rejects is a row of its own,
    with its number and the rejection's text, and ends that file's cases; a
    file that cannot be opened or read, or holds no case, is one row whose
    ``case`` is missing. No file stops the others from being catalogued.

    Texts are decoded as :func:`open` decodes them (`encoding`; a VMS
    header's padding is no part of them): a text the codec refuses raises
    QvrError naming the file, the case and the field.

    Files are scanned on `threads` threads without the GIL: by default up
    to 8 for local files, and 16 where any file is remote, so that at
    least 8 requests are in flight (``threads=1`` reads one file at a
    time). A FIFO or a device is a row with its status at once. With
    `client` (a ``dask.distributed.Client``) the files are scanned on the
    cluster's workers, `files_per_partition` to a task, and the result is a
    dask DataFrame held there, indexed 0 to N-1 across its partitions with
    known divisions (``.compute()`` brings it back); a file object or
    memory cannot go to a worker and raises TypeError.
    """
    items: List[Any] = [paths] if _is_one(paths) else list(paths)  # type: ignore[arg-type]
    names: List[Any] = []
    for item in items:
        names += _expanded(item, pattern, ignore_case, storage_options, client is not None)
    _text_decoder(encoding)  # an encoding Python does not know is refused here, not on a worker
    if threads is None:
        remote = any(isinstance(n, _sources.Source) and n.kind == "url" for n in names)
        threads = max(_default_threads(), _REMOTE_THREADS) if remote else _default_threads()
    if client is None:
        return _frame(names, release, threads, encoding, (pattern, ignore_case))

    import dask
    import dask.dataframe

    if files_per_partition < 1:
        raise ValueError("files_per_partition must be at least 1")
    for n in names:
        if isinstance(n, _sources.Source) and not n.reopenable:
            raise TypeError(_sources.not_pickled(n).replace("a File read", "a catalogue's file read", 1))
    meta = _frame([], release, 1, encoding)
    parts = [
        dask.delayed(_frame, pure=True)(names[i : i + files_per_partition], release, threads, encoding)
        for i in range(0, len(names), files_per_partition)
    ]
    if not parts:
        return dask.dataframe.from_pandas(meta, npartitions=1)
    # Each file is at least one row, so no partition is empty: the
    # partitions' lengths give the index and divisions of the whole.
    scanned = client.persist(dask.dataframe.from_delayed(parts, meta=meta, verify_meta=False))
    pieces = scanned.to_delayed()
    lengths = client.compute([dask.delayed(len)(p) for p in pieces], sync=True)
    starts = [0]
    for length in lengths[:-1]:
        starts.append(starts[-1] + int(length))
    indexed = [dask.delayed(_indexed_from, pure=True)(p, s) for p, s in zip(pieces, starts)]
    divisions = starts + [starts[-1] + int(lengths[-1]) - 1]
    return client.persist(dask.dataframe.from_delayed(indexed, meta=meta, divisions=divisions, verify_meta=False))
