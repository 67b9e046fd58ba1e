"""What the package reads: a path, an open binary file object, data in
memory, or a URL (or an ``fsspec.core.OpenFile``) where fsspec is
installed. Each is resolved once into a :class:`Source`, which makes the
core's source of bytes as often as the file is opened.

A path and a URL name something that can be opened again, so a File of
either pickles with the identity its source offers and reopens where it is
unpickled; a file object or memory cannot be, and a File of one refuses to
be pickled rather than pickle into something that reads other bytes.
"""

from __future__ import annotations

import datetime
import email.utils
import errno
import io
import mmap
import os
import re
import sys
from typing import Any, Dict, List, Optional, Tuple

from . import _core

# A URL: a scheme of two letters or more and "://" (one letter is a
# Windows drive).
_URL = re.compile(r"^[A-Za-z][A-Za-z0-9+.\-]+://")
_FS_ENCODING, _FS_ERRORS = sys.getfilesystemencoding(), sys.getfilesystemencodeerrors()
_MEMORY = (bytearray, memoryview, mmap.mmap)


def is_url(text: Any) -> bool:
    return isinstance(text, str) and _URL.match(text) is not None


def _fsspec() -> Any:
    try:
        import fsspec  # type: ignore[import]
    except ImportError:
        return None
    return fsspec


def _open_file_class() -> Any:
    fsspec = sys.modules.get("fsspec")
    return getattr(getattr(fsspec, "core", None), "OpenFile", None) if fsspec is not None else None


def _mtime_ns(info: Dict[str, Any]) -> int:
    """The modification time a file system's info() gives, in nanoseconds
    (0 where it gives none): seconds, a datetime or a date's text, under the
    names object stores and file systems use."""
    for key in ("mtime", "LastModified", "last_modified", "updated", "modified", "created"):
        value = info.get(key)
        if value is None:
            continue
        if isinstance(value, (int, float)):
            return int(value * 1_000_000_000) if isinstance(value, float) else int(value) * 1_000_000_000
        if isinstance(value, str):
            try:
                value = datetime.datetime.fromisoformat(value.replace("Z", "+00:00"))
            except ValueError:
                try:
                    value = email.utils.parsedate_to_datetime(value)
                except (TypeError, ValueError):
                    continue
        if isinstance(value, datetime.datetime):
            if value.tzinfo is None:
                value = value.replace(tzinfo=datetime.timezone.utc)
            delta = value - datetime.datetime(1970, 1, 1, tzinfo=datetime.timezone.utc)
            return (delta.days * 86_400 + delta.seconds) * 1_000_000_000 + delta.microseconds * 1000
    return 0


def _etag(info: Dict[str, Any]) -> str:
    for key in ("ETag", "etag", "e_tag"):
        value = info.get(key)
        if value:
            return str(value)
    return ""


class RemoteReader:
    """A remote object as the core reads it: by ranges, through its fsspec
    file system. ``identity`` is (etag, size, mtime_ns) as info() told it
    when the core last opened it ("" where there is no ETag)."""

    def __init__(self, fs: Any, path: str) -> None:
        self.fs = fs
        self.path = path
        self.identity: Optional[Tuple[str, int, int]] = None

    def info(self) -> Tuple[int, str, int]:
        info = self.fs.info(self.path)
        if info.get("type") == "directory":
            raise IsADirectoryError(errno.EISDIR, os.strerror(errno.EISDIR), self.path)
        size = info.get("size")
        if size is None:  # a server that gives no length cannot be read by ranges
            raise OSError(errno.ESPIPE, os.strerror(errno.ESPIPE), self.path)
        self.identity = (_etag(info), int(size), _mtime_ns(info))
        return int(size), self.identity[0], self.identity[2]

    def read(self, start: int, end: int) -> bytes:
        data = self.fs.cat_file(self.path, start=start, end=end)
        if len(data) > end - start and self.identity is not None and len(data) == self.identity[1]:
            data = data[start:end]  # a server that ignores ranges sends it whole
        return bytes(data)

    def read_ranges(self, starts: List[int], ends: List[int]) -> List[bytes]:
        if len(starts) == 1:
            return [self.read(starts[0], ends[0])]
        got = self.fs.cat_ranges([self.path] * len(starts), starts, ends)
        for part in got:
            if isinstance(part, BaseException):
                raise part
        return [bytes(part) for part in got]


class Source:
    """One thing to read, resolved: its kind, the name messages show, and
    how the core opens it."""

    __slots__ = ("kind", "name", "path_bytes", "target", "fs", "fs_path")

    def __init__(self, kind: str, name: str, *, path_bytes: bytes = b"", target: Any = None, fs: Any = None,
                 fs_path: str = "") -> None:
        self.kind = kind
        self.name = name
        self.path_bytes = path_bytes
        self.target = target
        self.fs = fs
        self.fs_path = fs_path

    @property
    def reopenable(self) -> bool:
        return self.kind in ("path", "url")

    def key(self) -> Any:
        """What names the same bytes in this process: a Files' shared handle
        and the xarray backend's cache are keyed by it."""
        if self.kind == "path":
            return self.path_bytes
        if self.kind == "url":
            return ("url", self.fs, self.fs_path)
        return ("object", id(self.target))

    def core_source(self) -> Tuple[Any, Optional[RemoteReader]]:
        """The core's InputSource for a source that is no path, and the
        reader behind it for a URL."""
        if self.kind == "url":
            reader = RemoteReader(self.fs, self.fs_path)
            return _core.InputSource.remote(reader, self.name), reader
        if self.kind == "memory":
            return _core.InputSource.buffer(self.target, self.name), None
        return _core.InputSource.file_object(self.target, self.name), None

    def open_core(self, release: str, identity: Any = None) -> Tuple[_core.CoreFile, Any]:
        """The core's file, checked against identity where one is given, and
        the identity it was opened with."""
        if self.kind == "path":
            core = _core.CoreFile(self.path_bytes, release, identity)
            return core, core.identity
        source, reader = self.core_source()
        core = _core.CoreFile(source, release, identity)
        return core, reader.identity if reader is not None else None

    def __eq__(self, other: object) -> bool:
        return isinstance(other, Source) and self.kind == other.kind and self.key() == other.key()

    def __hash__(self) -> int:
        return hash((self.kind, self.key()))

    def __reduce__(self) -> Tuple[Any, ...]:
        if not self.reopenable:
            raise TypeError(not_pickled(self))
        return (_unpickle_source, (self.kind, self.name, self.path_bytes, self.fs, self.fs_path))


def _unpickle_source(kind: str, name: str, path_bytes: bytes, fs: Any, fs_path: str) -> Source:
    return Source(kind, name, path_bytes=path_bytes, fs=fs, fs_path=fs_path)


def not_pickled(source: Source) -> str:
    what = "memory" if source.kind == "memory" else f"a {source.kind}"
    return (f"{source.name}: a File read from {what} cannot be pickled: it could not be opened again where it "
            "is unpickled (open it by path or URL to pickle it)")


def _file_object_name(obj: Any) -> str:
    name = getattr(obj, "name", None)
    if isinstance(name, str):
        return name
    if isinstance(name, bytes):
        return os.fsdecode(name)
    return f"<{type(obj).__name__}>"


def _url_source(fs: Any, fs_path: str, name: str) -> Source:
    return Source("url", name, fs=fs, fs_path=fs_path)


def resolve(source: Any, storage_options: Optional[Dict[str, Any]] = None) -> Source:
    """The Source of what open() was handed. A ``bytes`` object is a path,
    as for the built-in open(): data in memory comes as a bytearray,
    memoryview or mmap (or wrapped in io.BytesIO)."""
    if isinstance(source, Source):
        return source
    if type(source) is str or isinstance(source, (str, bytes, os.PathLike)):
        if is_url(source):
            return _resolve_url(str(source), storage_options)
        if type(source) is str:  # os.fsencode's work without its calls: a File is opened for each small read
            raw = source.encode(_FS_ENCODING, _FS_ERRORS)
            text = source
        else:
            raw = os.fsencode(source)
            text = os.fsdecode(raw)
        if b"\0" in raw:  # as open() refuses it: the system would read the name only so far
            raise ValueError(f"embedded null byte in the file name {text!r}")
        if storage_options:
            raise ValueError(f"{text}: storage_options are for a URL, not a path")
        return Source("path", text, path_bytes=raw)
    open_file = _open_file_class()
    if open_file is not None and isinstance(source, open_file):
        return _url_source(source.fs, source.path, source.fs.unstrip_protocol(source.path))
    if isinstance(source, _MEMORY):
        view = memoryview(source)
        if not view.c_contiguous:
            raise TypeError("quivload reads memory that is contiguous: copy the data (bytes(view)) first")
        return Source("memory", f"<{type(source).__name__}>", target=source)
    if hasattr(source, "readinto") or hasattr(source, "read"):
        if isinstance(source, io.TextIOBase):
            raise TypeError(f"{_file_object_name(source)}: a text file object; open the file in binary mode ('rb')")
        return Source("file object", _file_object_name(source), target=source)
    raise TypeError("quivload reads a path (str, bytes, os.PathLike), an open binary file object, a bytearray, "
                    f"memoryview or mmap, or a URL where fsspec is installed; not {type(source).__name__}")


def _resolve_url(url: str, storage_options: Optional[Dict[str, Any]]) -> Source:
    if url.lower().startswith("file://") and not storage_options:
        # A local file's URL is read as the path it names, with a path's identity.
        return resolve(url[len("file://"):])
    fsspec = _fsspec()
    if fsspec is None:
        raise ImportError(f"{url}: reading a URL needs fsspec (Debian: python3-fsspec)")
    fs, fs_path = fsspec.core.url_to_fs(url, **(storage_options or {}))
    return _url_source(fs, fs_path, url)


def expand_url(url: str, pattern: Optional[str], case_sensitive: bool,
               storage_options: Optional[Dict[str, Any]]) -> List[Source]:
    """The files a URL names: every file below it whose name matches
    pattern where it ends in "/" (a folder or prefix), the matches of a
    glob, itself otherwise. Nothing is asked of the store for a file's URL:
    a catalogue of thousands of them is read on its threads."""
    import fnmatch

    fsspec = _fsspec()
    if fsspec is None:
        raise ImportError(f"{url}: reading a URL needs fsspec (Debian: python3-fsspec)")
    fs, fs_path = fsspec.core.url_to_fs(url, **(storage_options or {}))
    if any(c in fs_path for c in "*?["):
        found = sorted(fs.glob(fs_path))
        return [_url_source(fs, p, fs.unstrip_protocol(p)) for p in found]
    if url.endswith("/"):
        names = sorted(fs.find(fs_path))
        if pattern is not None:
            wanted: str = pattern

            def matches(p: str) -> bool:
                base = p.rsplit("/", 1)[-1]
                return fnmatch.fnmatchcase(base, wanted) if case_sensitive else fnmatch.fnmatchcase(
                    base.lower(), wanted.lower())
            names = [p for p in names if matches(p)]
        return [_url_source(fs, p, fs.unstrip_protocol(p)) for p in names]
    return [_url_source(fs, fs_path, url)]


def peek(source: Source, count: int) -> Optional[bytes]:
    """The first bytes of a file object or memory, the object left where it
    stood; None where they cannot be had without waiting or harm."""
    if source.kind == "memory":
        return bytes(memoryview(source.target)[:count])
    if source.kind != "file object":
        return None
    obj = source.target
    try:
        if not obj.seekable():
            return None
        at = obj.tell()
        try:
            obj.seek(0)
            return bytes(obj.read(count))
        finally:
            obj.seek(at)
    except (OSError, ValueError, AttributeError):
        return None
