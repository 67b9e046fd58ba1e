"""The catalogue of an archive: one row per case of many QVR files, from the headers alone."""

from __future__ import annotations

import os
from typing import TYPE_CHECKING, Any, Iterable, Sequence

if TYPE_CHECKING:  # pandas and dask are imported where they are used: `import quivload` stays light
    import pandas

COLUMNS = (
    "file", "case", "version", "format", "length", "channels", "realisations", "comment",
    "domain_name", "increment", "start", "channel_names", "offset", "bytes", "missing_values", "status",
)
_HEADER_COLUMNS = ("version", "format", "length", "channels", "realisations", "offset", "bytes", "missing_values")


def _default_threads() -> int:
    try:
        return max(1, min(8, len(os.sched_getaffinity(0))))
    except AttributeError:  # not on Linux
        return max(1, min(8, os.cpu_count() or 1))


def _frame(paths: Sequence[str], release: str, threads: int) -> "pandas.DataFrame":
    import numpy
    import pandas

    from . import _catalog

    columns: dict[str, Any] = _catalog.scan(list(paths), release, threads)
    # Columns straight from the scan's arrays: each distinct text made once
    # and each row a reference to it (the scan fills those columns), numbers
    # with a mask where a row has no header. Nothing is made per row: an
    # archive's million rows would cost more in row objects than in reading
    # the files. (Not pandas'
    # Categorical: a text that is not UTF-8 keeps its bytes as surrogates,
    # which its hashing refuses.)
    headerless = ~columns.pop("has_header")
    out: dict[str, Any] = {"file": columns.pop("path")}
    out["case"] = pandas.arrays.IntegerArray(columns["case"], columns["case"] == 0)
    for name in _HEADER_COLUMNS:
        columns[name] = pandas.arrays.IntegerArray(columns[name], headerless.copy())
    for name in ("increment", "start"):
        columns[name][headerless] = numpy.nan
    for name in COLUMNS[2:]:
        out[name] = columns[name]
    # Built in the columns' order: naming them to pandas as well makes it
    # reindex the dict through a Series, which costs more than all the rest.
    return pandas.DataFrame(out, copy=False)


def catalog(
    paths: Iterable[str | os.PathLike[str]],
    release: str = "V05-05",
    *,
    threads: int | None = None,
    client: Any = None,
    files_per_partition: int = 64,
) -> Any:
    """One row per case of every file in `paths`, read from the headers alone.

    Columns: ``file`` (the path as given), ``case`` (1-based, as the module's
    index numbers it), ``version``, ``format``, ``length``, ``channels``,
    ``realisations``, ``comment``, ``domain_name``, ``increment``, ``start``,
    ``channel_names`` (a tuple: the names the header stores, which is one for
    the whole ensemble beyond 64 channels), ``offset`` and ``bytes`` (where
    the case's data block starts in the file, and its length there), and
    ``status``: empty for a sound case, otherwise the module's text. A case
    whose block the file does not hold whole says so with how many stored
    values it does hold; a header the reader rejects is a row of its own,
    with its number and the rejection's text, and ends that file's cases; a
    file that cannot be opened or read, or holds no case, is one row whose
    ``case`` is missing. No file stops the others from being catalogued.

    Files are scanned on `threads` threads (up to 8 by default) without the
    GIL. With `client` (a ``dask.distributed.Client``) the files are scanned
    on the cluster's workers, `files_per_partition` to a task, and the result
    is a dask DataFrame held there (``.compute()`` brings it back).
    """
    names = [os.fspath(p) for p in paths]
    if threads is None:
        threads = _default_threads()
    if client is None:
        return _frame(names, release, threads)

    import dask
    import dask.dataframe

    if files_per_partition < 1:
        raise ValueError("files_per_partition must be at least 1")
    meta = _frame([], release, 1)
    parts = [
        dask.delayed(_frame, pure=True)(names[i : i + files_per_partition], release, threads)
        for i in range(0, len(names), files_per_partition)
    ]
    if not parts:
        return dask.dataframe.from_pandas(meta, npartitions=1)
    frame = dask.dataframe.from_delayed(parts, meta=meta, verify_meta=False)
    return client.persist(frame)
