"""The files the xarray backend's Datasets read, held open in one bounded
cache per process rather than one descriptor per Dataset.

A Dataset, and every pickled copy of it, holds a :class:`FileHandle`: the
file's path (or its source: a URL, a file object, memory), release and
identity (device, inode, size, modification time; a URL's ETag, size and
modification time), and nothing open. A read takes the open file from the cache, opening
it when it is not there; at most ``xarray.get_options()["file_cache_maxsize"]``
files stay open when no read is using them, the least recently used closed
first. So a Dataset of each of 5,000 files needs no more descriptors than
the cache holds, and a handle unpickled on a dask worker opens its file
only when a task reads it: a file that changed or went away is that task's
error, with the file's name, not a failure to unpickle the task.
"""

from __future__ import annotations

import collections
import contextlib
import os
import threading
import warnings
from typing import Any, Callable, Dict, Iterator, List, Optional, Tuple

import xarray

from . import _sources
from ._errors import QvrWarning
from ._file import Case, File

Identity = Any
# The path for a file opened by path, else its source.
Key = Tuple[Any, str, Identity]


def _cache_size() -> int:
    # xarray's own setting for its files, read each time: set_options may change it.
    return int(xarray.get_options()["file_cache_maxsize"])


def _identity_now(place: Any) -> Optional[Identity]:
    if not isinstance(place, str):
        if place.kind != "url":
            return None  # a file object or memory: what it holds now is what it is
        try:
            size, etag, mtime_ns = _sources.RemoteReader(place.fs, place.fs_path).info()
        except OSError:
            return None
        return (etag, size, mtime_ns)
    try:
        st = os.stat(place)
    except OSError:
        return None
    return (st.st_dev, st.st_ino, st.st_size, st.st_mtime_ns)


class _Entry:
    __slots__ = ("file", "cases", "pins", "detached")

    def __init__(self, file: File) -> None:
        self.file = file
        self.cases: Dict[int, Case] = {}  # taken once per open file, not on every read
        self.pins = 0  # reads using it now: it is not closed under them
        self.detached = False  # out of the cache; closed when the last read ends


class OpenFiles:
    """Open Files by key, least recently used first, and how many live
    handles name each key. Thread-safe; files are opened and closed outside
    the lock, so one slow open holds up no other file's reads."""

    def __init__(self) -> None:
        self._lock = threading.Lock()
        self._open: "collections.OrderedDict[Key, _Entry]" = collections.OrderedDict()
        self._handles: Dict[Key, int] = {}
        # Files a forked child inherited: never used or closed there (their
        # reader's lock may have been held by a thread of the parent).
        self._inherited: List[File] = []

    def add_handle(self, key: Key) -> None:
        with self._lock:
            self._handles[key] = self._handles.get(key, 0) + 1

    def drop_handle(self, key: Key, close: bool) -> None:
        """One handle fewer; with close, the file is closed once no handle
        names it (otherwise it stays until the cache needs its place)."""
        with self._lock:
            left = self._handles.get(key, 0) - 1
            if left > 0:
                self._handles[key] = left
                return
            self._handles.pop(key, None)
            entry = self._open.pop(key, None) if close else None
            doomed = self._detach(entry)
        _close_all(doomed)

    def put(self, key: Key, file: File) -> None:
        """A file just opened by its key, for later reads to find."""
        with self._lock:
            if key in self._open:
                doomed = [file]  # the same file, already open
            else:
                self._open[key] = _Entry(file)
                doomed = self._evict()
        _close_all(doomed)

    def acquire(self, key: Key, reopen: Callable[[], File], checked: bool) -> _Entry:
        """The open file of key, held for a read until release(). reopen()
        opens it afresh, checking its identity; where the handle has not
        been checked yet in this process, a file found open is checked by
        its path's identity too, so that every process tells a changed file
        alike."""
        with self._lock:
            entry = self._open.get(key)
            if entry is not None:
                self._open.move_to_end(key)
                entry.pins += 1
        if entry is not None and not checked and _identity_now(key[0]) != key[2]:
            self.release(entry)
            entry = None  # reopened below, to fail as any process would
        if entry is None:
            file = reopen()
            with self._lock:
                entry = self._open.get(key)
                doomed = []
                if entry is None:
                    entry = self._open[key] = _Entry(file)
                else:
                    doomed.append(file)  # another thread opened it meanwhile
                entry.pins += 1
                doomed += self._evict()
            _close_all(doomed)
        return entry

    def release(self, entry: _Entry) -> None:
        with self._lock:
            entry.pins -= 1
            doomed = self._evict()
            if entry.detached and entry.pins == 0:
                doomed.append(entry.file)
        _close_all(doomed)

    def _detach(self, entry: Optional[_Entry]) -> List[File]:
        # Under the lock: an entry taken out of the cache closes now, or as
        # its last read ends.
        if entry is None:
            return []
        entry.detached = True
        return [entry.file] if entry.pins == 0 else []

    def _evict(self) -> List[File]:
        # Under the lock: the least recently used files no read is using,
        # beyond the cache's size.
        excess = len(self._open) - _cache_size()
        if excess <= 0:
            return []
        victims = []
        for key, entry in self._open.items():
            if entry.pins == 0:
                victims.append(key)
                if len(victims) == excess:
                    break
        doomed = []
        for key in victims:
            doomed += self._detach(self._open.pop(key))
        return doomed

    def after_fork_in_child(self) -> None:
        self._lock = threading.Lock()
        self._inherited += [entry.file for entry in self._open.values()]
        self._open.clear()


def _close_all(files: List[File]) -> None:
    for file in files:
        file.close()


OPEN_FILES = OpenFiles()
if hasattr(os, "register_at_fork"):
    os.register_at_fork(after_in_child=OPEN_FILES.after_fork_in_child)


def open_file(path: Any, release: str, identity: Optional[Identity] = None, *,
              encoding: Optional[str] = None) -> File:
    """A File of path (or of a source), checked against identity where one
    is given; the file's warnings are said where it was first opened, not on
    each reopen. Its texts are decoded by encoding (a reopened File reads
    samples only)."""
    if identity is None:
        return File(path, release, encoding=encoding)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", QvrWarning)
        file = File._unpickled(os.fsencode(path) if isinstance(path, str) else path, release, identity, None, False)
        file._index()  # opened and checked now, where the read that wants it can say so
        return file


def open_source(source: Any, release: str, *, encoding: Optional[str] = None) -> Tuple[str, File]:
    """What a Dataset is opened from, opened: a path by its absolute path
    (a worker, or this process after a chdir, opens the same file again),
    anything else as its source; and the name it is shown by."""
    resolved = _sources.resolve(source)
    if resolved.kind == "path":
        return resolved.name, open_file(os.path.abspath(resolved.name), release, encoding=encoding)
    return resolved.name, open_file(resolved, release, encoding=encoding)


class FileHandle:
    """A Dataset's way to its file: opened through the cache for each read.

    Pickles as the path, release and identity; unpickled, it opens nothing
    until it is read. ``close()`` lets go of the file (closed once no other
    handle names it); reading after that opens it again, as xarray's own
    files do.
    """

    def __init__(self, path: Any, release: str, identity: Identity, *, checked: bool = False) -> None:
        self.key: Key = (path, release, tuple(identity) if identity is not None else None)
        self._checked = checked
        self._closed = False
        OPEN_FILES.add_handle(self.key)

    @classmethod
    def of_open_file(cls, file: File) -> "FileHandle":
        """The handle of a file just opened, which the cache keeps."""
        place = file.path if file._source.kind == "path" else file._source
        handle = cls(place, file.release, file.identity, checked=True)
        OPEN_FILES.put(handle.key, file)
        return handle

    @property
    def path(self) -> str:
        place = self.key[0]
        return place if isinstance(place, str) else str(place.name)

    @contextlib.contextmanager
    def case(self, number: int) -> Iterator[Case]:
        """The Case numbered `number` of the open file, for the time of a read."""
        path, release, identity = self.key
        entry = OPEN_FILES.acquire(self.key, lambda: open_file(path, release, identity), self._checked)
        try:
            self._checked = True
            case = entry.cases.get(number)
            if case is None:
                with warnings.catch_warnings():
                    warnings.simplefilter("ignore", QvrWarning)  # an ensemble's note: said at open
                    case = entry.cases[number] = entry.file.case(number)
            yield case
        finally:
            OPEN_FILES.release(entry)

    def close(self) -> None:
        if not self._closed:
            self._closed = True
            OPEN_FILES.drop_handle(self.key, close=True)

    def __del__(self) -> None:
        if not getattr(self, "_closed", True):
            self._closed = True
            OPEN_FILES.drop_handle(self.key, close=False)

    def __reduce__(self) -> Tuple[Any, ...]:
        return (FileHandle, self.key)

    def __repr__(self) -> str:
        return f"<quivload.FileHandle {self.path!r}>"
