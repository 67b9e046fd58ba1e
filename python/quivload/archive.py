"""The catalogue of an archive: one row per case of many QVR files, from the headers alone."""

from __future__ import annotations

import os
import threading
from typing import TYPE_CHECKING, Any, Callable, Dict, Iterable, List, Optional, Sequence, overload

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
    os.listdir gives it, with surrogates) goes as its bytes, and the
    objects so made are mapped back to the names given."""
    names: List[Any] = []
    given: Dict[int, Any] = {}
    for p in paths:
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


def _frame(paths: Sequence[Any], release: str, threads: int, encoding: Optional[str] = None) -> "pandas.DataFrame":
    import numpy
    import pandas

    from . import _core
    from ._errors import QvrError

    decode = _text_decoder(encoding)
    names, given = _names_for_scan(paths)
    columns: dict[str, Any] = _core.catalogue_scan(names, release, threads)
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


@overload
def catalog(paths: Iterable[str | bytes | os.PathLike[str]], release: Release = ..., *, threads: int | None = ...,
            client: None = ..., files_per_partition: int = ..., encoding: str | None = ...) -> "pandas.DataFrame":
    ...


@overload
def catalog(paths: Iterable[str | bytes | os.PathLike[str]], release: Release = ..., *, threads: int | None = ...,
            client: Any, files_per_partition: int = ..., encoding: str | None = ...) -> "dask.dataframe.core.DataFrame":
    ...


def catalog(
    paths: Iterable[str | bytes | os.PathLike[str]],
    release: Release = "V05-05",
    *,
    threads: int | None = None,
    client: Any = None,
    files_per_partition: int = 64,
    encoding: str | None = None,
) -> "pandas.DataFrame | dask.dataframe.core.DataFrame":
    """One row per case of every file in `paths`, read from the headers alone.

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

    Files are scanned on `threads` threads (up to 8 by default) without the
    GIL. With `client` (a ``dask.distributed.Client``) the files are scanned
    on the cluster's workers, `files_per_partition` to a task, and the result
    is a dask DataFrame held there (``.compute()`` brings it back).
    """
    names = [os.fspath(p) for p in paths]
    _text_decoder(encoding)  # an encoding Python does not know is refused here, not on a worker
    if threads is None:
        threads = _default_threads()
    if client is None:
        return _frame(names, release, threads, encoding)

    import dask
    import dask.dataframe

    if files_per_partition < 1:
        raise ValueError("files_per_partition must be at least 1")
    meta = _frame([], release, 1, encoding)
    parts = [
        dask.delayed(_frame, pure=True)(names[i : i + files_per_partition], release, threads, encoding)
        for i in range(0, len(names), files_per_partition)
    ]
    if not parts:
        return dask.dataframe.from_pandas(meta, npartitions=1)
    frame = dask.dataframe.from_delayed(parts, meta=meta, verify_meta=False)
    return client.persist(frame)
