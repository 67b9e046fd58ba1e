"""Files and cases: the Python face of the core's reader."""

from __future__ import annotations

import math
import operator
import os
import sys
import threading
import warnings
import weakref
from typing import Any, Callable, Dict, Iterator, List, Literal, NamedTuple, Optional, Sequence, Tuple, Type, Union

import numpy
import numpy.typing

from . import _core, _sources
from ._errors import QvrCaseTooLargeError, QvrDataError, QvrError, QvrWarning

Identity = Tuple[int, int, int, int]
Release = Literal["V05-05", "V05-04"]
Kind = Literal["float64", "float32", "raw"]
DType = Union[Kind, Type[numpy.float64], Type[numpy.float32], "numpy.dtype[numpy.float64]",
              "numpy.dtype[numpy.float32]"]
ChannelKey = Union[int, str]
Channels = Union[None, ChannelKey, Sequence[ChannelKey], "numpy.ndarray[Any, Any]"]
Path = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
# What open() reads: a path or URL, an open binary file object, or memory.
Source = Any

# The stored type of each sample format, for dtype="raw".
_RAW_DTYPES: Dict[int, "numpy.dtype[Any]"] = {
    1: numpy.dtype(numpy.int8),
    2: numpy.dtype("<i2"),
    4: numpy.dtype("<f4"),
    -2: numpy.dtype("<u2"),
    -1: numpy.dtype(numpy.bool_),
}
_CONVERTED: Dict[str, "numpy.dtype[Any]"] = {"float64": numpy.dtype(numpy.float64),
                                             "float32": numpy.dtype(numpy.float32)}

# Where a header's texts are kept once decoded.
_TEXT_KEYS = {name: name + " decoded" for name in ("comment", "domain_name", "channel_names")}

# Wanted samples closer than this are read in one piece by case[key]: a
# read costs mostly its call below a few pages of data.
_MERGE_GAP = 4096


class TextBytes(NamedTuple):
    """A case's texts as the file holds them (a VMS header's padding included)."""

    comment: bytes
    domain_name: bytes
    channel_names: Tuple[bytes, ...]


def _default_text(raw: bytes) -> str:
    """UTF-8 where the bytes are UTF-8, otherwise each byte one character
    (Latin-1, as the module's character codes are): never a surrogate."""
    try:
        return raw.decode("utf-8")
    except UnicodeDecodeError:
        return raw.decode("latin-1")


def _text_decoder(encoding: Optional[str]) -> Callable[[bytes], str]:
    if encoding is None:
        return _default_text
    # LookupError for a name that is no text encoding, before the file is
    # opened. (Not of no bytes: those decode as "" under any name.)
    try:
        b"\0".decode(encoding)
    except UnicodeError:
        pass

    codec: str = encoding

    def decode(raw: bytes) -> str:
        return raw.decode(codec)
    return decode


def _ascii_compatible(decode: Callable[[bytes], str]) -> bool:
    every = bytes(range(128))
    try:
        return decode(every) == every.decode("ascii")
    except UnicodeError:
        return False


class File:
    """An open QVR file: its cases as the module's index finds them.

    Made by :func:`open`, which reads the headers only. A context manager;
    ``len(f)`` is the number of cases, iterating gives each :class:`Case`
    in order, ``f.case(n)`` the case numbered ``n`` (from 1, as in
    ``quivload(file, n)``). A File may be read from many threads at once,
    whatever it reads, and in a child process forked meanwhile. A File of a
    path pickles as its path, its settings and the file's identity (device,
    inode, size, modification time), a File of a URL as its URL (its file
    system, with its storage options) and the object's identity (ETag,
    size, modification time); unpickling never fails: the file is reopened
    where the unpickled File is first used, and one that changed meanwhile
    raises :class:`QvrFileChangedError` there. A File of a file object or
    of memory raises TypeError when pickled: nothing could open it again.
    """

    # What a File is until told otherwise, kept here rather than set on each:
    # a File is opened for every small read of some programs.
    _identity: Any = None  # the source's at opening, but for an unpickled File
    _encoding: Optional[str] = None
    _list_ascii: Optional[bool] = None
    _strict = False
    _closed = False
    _shared: Optional[weakref.finalize] = None  # a handle shared with Files unpickled alike
    _decode = staticmethod(_default_text)

    def __init__(self, path: Source, release: Release = "V05-05", *, encoding: Optional[str] = None,
                 strict: bool = False, storage_options: Optional[Dict[str, Any]] = None) -> None:
        self._setup(_sources.resolve(path, storage_options), release, encoding, strict)
        core, self._identity = self._source.open_core(release)
        self._core: Optional[_core.CoreFile] = core
        end_text = core.end_text
        if end_text:
            warnings.warn(QvrWarning(f"{self._shown}: case {self._core.end_case}: {_default_text(end_text)}"),
                          stacklevel=3)

    def _setup(self, source: _sources.Source, release: str, encoding: Optional[str], strict: bool) -> None:
        self._source = source
        self._path = source.name
        self._release = release
        if encoding is not None:
            self._encoding = encoding
            self._decode = _text_decoder(encoding)
        if strict:
            self._strict = True
        self._headers: Dict[int, Dict[str, Any]] = {}

    @classmethod
    def _unpickled(cls, source: Any, release: str, identity: Any, encoding: Optional[str],
                   strict: bool) -> "File":
        # Nothing is opened here: an unpickling that raised would be lost
        # where the unpickling happens (a dask worker's deserialisation).
        f = cls.__new__(cls)
        f._setup(source if isinstance(source, _sources.Source) else _sources.resolve(source), release, encoding,
                 strict)
        f._core = None
        if f._source.kind == "path":
            device, inode, size, mtime_ns = identity
            f._identity = (int(device), int(inode), int(size), int(mtime_ns))
        else:
            etag, size, mtime_ns = identity
            f._identity = (str(etag), int(size), int(mtime_ns))
        return f

    def _index(self) -> _core.CoreFile:
        """The core, for its index; reopened by an unpickled File on its
        first use. The index outlives close()."""
        core = self._core
        if core is not None:
            return core
        if self._closed:
            raise ValueError(f"{self._shown}: I/O operation on a closed QVR file")
        handle = _shared_handle(self._source, self._release, self.identity)
        with _shared_lock:
            taken = self._core is None and not self._closed
            if taken:
                self._shared = weakref.finalize(self, handle.release)
                self._core = handle.core
        if not taken:
            handle.release()  # another thread was first, or closed the File meanwhile
            return self._index()
        return handle.core

    def _use(self) -> _core.CoreFile:
        """The core, for a read."""
        core = self._index()
        if self._closed:
            raise ValueError(f"{self._shown}: I/O operation on a closed QVR file")
        return core

    @property
    def path(self) -> str:
        """The path or URL the file was opened by (a name that is not UTF-8
        has surrogates, as os.fsdecode gives it); for a file object its
        ``name``, or ``<BytesIO>`` and the like; for memory ``<bytearray>``,
        ``<memoryview>`` or ``<mmap>``."""
        return self._path

    @property
    def source_kind(self) -> str:
        """What the File reads: "path", "url", "file object" or "memory"."""
        return str(self._source.kind)

    @property
    def _shown(self) -> str:
        """The path as messages show it: as it is, or as its repr where it
        holds bytes that are no text, which no log or terminal could take."""
        try:
            self._path.encode("utf-8")
        except UnicodeEncodeError:
            return repr(self._path)
        return self._path

    @property
    def release(self) -> str:
        """The release whose reading is followed: "V05-05" or "V05-04"."""
        return self._release

    @property
    def encoding(self) -> Optional[str]:
        """The texts' encoding; None: UTF-8 where a text is UTF-8, Latin-1 otherwise."""
        return self._encoding

    @property
    def strict(self) -> bool:
        """Whether reads refuse values past the end of the file rather than give zeros."""
        return self._strict

    @property
    def identity(self) -> Any:
        """What tells the file it was opened from another: (device, inode,
        size, mtime_ns) for a path, (etag, size, mtime_ns) for a URL ("" for
        no ETag, 0 for no modification time), None for a file object or
        memory."""
        if self._identity is None and self._source.kind == "path":
            self._identity = self._index().identity
        return self._identity

    @property
    def comments(self) -> str:
        """The index's comment list, as the module gives it: ``'  1: a|  2: b'``
        (a VMS comment with its padding), each comment decoded as the texts are."""
        core = self._index()
        listed = core.comments
        if isinstance(listed, str):
            if self._encoding is None:
                return listed
            if self._list_ascii is None:
                self._list_ascii = _ascii_compatible(self._decode)
            if self._list_ascii:
                return listed
            listed = listed.encode("ascii")
        if self._encoding is None:
            try:
                return listed.decode("utf-8")
            except UnicodeDecodeError:
                pass
        # Comment by comment: "|" and each case's "%3i: " between them.
        parts = []
        at = 0
        for number, size in enumerate(core.comment_sizes().tolist(), 1):
            head = len(f"{number:3d}: ") + (number > 1)
            parts.append(listed[at:at + head].decode("ascii"))
            at += head
            parts.append(self._text(listed[at:at + size], number, "comment"))
            at += size
        return "".join(parts)

    def _text(self, raw: bytes, number: int, field: str) -> str:
        try:
            return self._decode(raw)
        except UnicodeError as e:
            raise QvrError(f"{self._shown}: case {number}: the {field} is not {self._encoding} text ({e})") from e

    @property
    def closed(self) -> bool:
        """Whether :meth:`close` was called."""
        return self._closed or (self._core is not None and self._core.closed)

    def __len__(self) -> int:
        return len(self._index())

    def __iter__(self) -> Iterator["Case"]:
        for n in range(1, len(self) + 1):
            yield Case(self, n)

    def case(self, number: int) -> "Case":
        """The case numbered ``number``, counted from 1.

        Raises ValueError for 0 or less and IndexError past the last case.
        """
        number = operator.index(number)
        if number < 1:
            raise ValueError(f"{self._shown}: case {number}: {self._index().release_text('case_zero')}")
        if number > len(self):
            raise IndexError(f"{self._shown}: case {number}: the file holds {len(self)} cases")
        return Case(self, number)

    def _header(self, number: int) -> Dict[str, Any]:
        header = self._headers.get(number)
        if header is not None:
            return header
        core = self._index()
        made = core.header(number - 1, self._encoding is None)
        made["empty"] = made["length"] * made["channels"] * (made["realisations"] if made["three_sizes"] else 1) == 0
        # Another thread may make it too: the first kept is every thread's.
        header = self._headers.setdefault(number, made)
        # The module warns of an ensemble as its walk meets the case; here
        # the case is met when it is first listed or taken, once per File.
        if header is made and header["channels"] > 64:
            warnings.warn(QvrWarning(f"{self._shown}: case {number}: {core.release_text('many_channels')}"),
                          stacklevel=4)
        return header

    def close(self) -> None:
        """Closes the file; reads on other threads finish first."""
        with _shared_lock:
            if self._closed:
                return
            self._closed = True
            shared, core = self._shared, self._core
        if shared is not None:
            shared()  # the shared handle closes with the last File using it
        elif core is not None:
            core.close()

    def __enter__(self) -> "File":
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def __reduce__(self) -> Tuple[Any, ...]:
        if not self._source.reopenable:
            raise TypeError(_sources.not_pickled(self._source))
        return (_unpickle_file, (self._source, self._release, self.identity, self._encoding, self._strict))

    def __repr__(self) -> str:
        if self.closed:
            return f"<closed quivload.File {self.path!r} {self.release}>"
        if self._core is None:
            return f"<quivload.File {self.path!r} {self.release}, opened on first use>"
        return f"<quivload.File {self.path!r} {self.release}, {len(self._core)} cases>"


class Case:
    """One case of a :class:`File`: its header, and reads of its samples.

    The samples are those of output 1 of ``quivload(file, n)``: shape
    :attr:`shape` is (length, channels), or (length, channels,
    realisations) where the module gives three sizes. Indexed like that
    array (``case[100:200, "left"]``, ``numpy.asarray(case)``), reading
    only what the index selects. Pickles as its file and number.
    """

    def __init__(self, file: File, number: int, *, _lazy: bool = False) -> None:
        self._file = file
        self._number = number
        self._h: Optional[Dict[str, Any]] = None if _lazy else file._header(number)

    @property
    def _hdr(self) -> Dict[str, Any]:
        h = self._h
        if h is None:
            h = self._h = self._file._header(self._number)
        return h

    @property
    def file(self) -> File:
        """The File the case belongs to."""
        return self._file

    @property
    def number(self) -> int:
        """The case number, from 1."""
        return self._number

    @property
    def version(self) -> int:
        """The header version: 1 (VMS), 2 or 3."""
        return int(self._hdr["version"])

    @property
    def format(self) -> int:
        """The sample format code: 1, 2, 4 (int8, int16, float32), -2 (scaled uint16), -1 (bits)."""
        return int(self._hdr["format"])

    @property
    def length(self) -> int:
        """Samples per channel."""
        return int(self._hdr["length"])

    @property
    def channels(self) -> int:
        """The number of channels."""
        return int(self._hdr["channels"])

    @property
    def realisations(self) -> int:
        """The number of realisations (1 but for version-3 cases)."""
        return int(self._hdr["realisations"])

    def _decoded(self, field: str) -> Any:
        h = self._hdr
        text = h.get(_TEXT_KEYS[field])
        if text is not None:
            return text
        # A VMS header pads its fields with blanks; they are no part of the text.
        vms = h["version"] == 1
        stored = [raw.rstrip(b" ") if vms else raw for raw in h[field]] if field == "channel_names" else [
            h[field].rstrip(b" ") if vms else h[field]]
        f = self._file
        try:
            texts = [f._decode(raw) for raw in stored]
        except UnicodeError:  # said again, naming the field that is not of the codec
            names = [f"{field}[{k}]" for k in range(len(stored))] if field == "channel_names" else [field]
            texts = [f._text(raw, self._number, name) for raw, name in zip(stored, names)]
        text = tuple(texts) if field == "channel_names" else texts[0]
        h[_TEXT_KEYS[field]] = text
        return text

    @property
    def comment(self) -> str:
        """The case's comment (output 2)."""
        h = self._h
        text = h.get("comment decoded") if h is not None else None
        return str(text if text is not None else self._decoded("comment"))

    @property
    def domain_name(self) -> str:
        """The domain name (output 4)."""
        h = self._h
        text = h.get("domain_name decoded") if h is not None else None
        return str(text if text is not None else self._decoded("domain_name"))

    @property
    def channel_names(self) -> List[str]:
        """The stored channel names: one per channel, or one for an ensemble of more than 64."""
        h = self._h
        names = h.get("channel_names decoded") if h is not None else None
        return list(names if names is not None else self._decoded("channel_names"))

    @property
    def text_bytes(self) -> TextBytes:
        """The comment, domain name and channel names as the file holds them."""
        h = self._hdr
        return TextBytes(h["comment"], h["domain_name"], tuple(h["channel_names"]))

    @property
    def increment(self) -> float:
        """The increment (output 3)."""
        return float(self._hdr["increment"])

    @property
    def domain_start(self) -> float:
        """The domain start (output 6)."""
        return float(self._hdr["domain_start"])

    @property
    def channel_min(self) -> List[float]:
        """Each stored channel's range minimum (the scaled format's 0 code)."""
        return list(self._hdr["channel_min"])

    @property
    def channel_max(self) -> List[float]:
        """Each stored channel's range maximum (the scaled format's 65535 code)."""
        return list(self._hdr["channel_max"])

    @property
    def missing_values(self) -> int:
        """How many of the case's values lie past the end of the file as it
        was opened: a whole read gives them as zeros (``strict=True``
        refuses them). 0 for a case the file holds whole."""
        return int(self._hdr["missing_values"])

    @property
    def shape(self) -> Tuple[int, ...]:
        """The shape of output 1 of the module's recall of the case."""
        base = (self.length, self.channels)
        return base + (self.realisations,) if self._hdr["three_sizes"] else base

    @property
    def ndim(self) -> int:
        """2, or 3 where the shape has realisations."""
        return len(self.shape)

    @property
    def dtype(self) -> numpy.dtype[numpy.float64]:
        """float64: the module's values (``read`` gives others as asked)."""
        return numpy.dtype(numpy.float64)

    def __len__(self) -> int:
        return self.length

    @property
    def nbytes(self) -> int:
        """Bytes of the whole case read as float64."""
        return 8 * math.prod(self.shape)

    @property
    def raw_dtype(self) -> numpy.dtype[Any]:
        """The dtype of ``read(dtype="raw")``: the stored type."""
        return _RAW_DTYPES.get(self.format, numpy.dtype(numpy.uint8))

    def _kind(self, dtype: Any) -> Tuple[str, numpy.dtype[Any]]:
        if isinstance(dtype, str) and dtype == "raw":
            return "raw", self.raw_dtype
        try:
            wanted = numpy.dtype(dtype)
        except TypeError:
            raise ValueError(f"dtype must be float64, float32 or 'raw', not {dtype!r}") from None
        for kind, converted in _CONVERTED.items():
            if wanted == converted:
                return kind, converted
        raise ValueError(f"dtype must be float64, float32 or 'raw', not {dtype!r}")

    def _channel_index(self, key: Any) -> int:
        if isinstance(key, str):
            names = self.channel_names
            found = [k for k, name in enumerate(names) if name == key]
            if not found:
                raise ValueError(f"{self._where()}: no channel named {key!r}")
            if len(found) > 1:
                raise ValueError(f"{self._where()}: channels {found} are all named {key!r}")
            return found[0]
        if isinstance(key, (bool, numpy.bool_)):
            raise ValueError(f"{self._where()}: a channel is an index or a name, not {key!r} "
                             "(a mask is a sequence of one truth value per channel)")
        try:
            k = operator.index(key)
        except TypeError:
            raise ValueError(f"{self._where()}: a channel is an index or a name, not {key!r}") from None
        if not -self.channels <= k < self.channels:
            raise IndexError(f"{self._where()}: channel {k} outside 0..{self.channels - 1}")
        return k % self.channels

    def _channel_indices(self, channels: Channels) -> Optional[List[int]]:
        """The channels chosen, by number; None: all of them."""
        if channels is None:
            return None
        if type(channels) is list and channels and all(type(k) is int for k in channels):
            count = int(self._hdr["channels"])
            if all(0 <= k < count for k in channels):
                return channels
        if isinstance(channels, (str, bytes, int, numpy.integer, numpy.bool_)) or (
                isinstance(channels, numpy.ndarray) and channels.ndim == 0):
            return [self._channel_index(channels.item() if isinstance(channels, numpy.ndarray) else channels)]
        if isinstance(channels, numpy.ndarray) and channels.dtype == numpy.bool_:
            keys: List[Any] = channels.ravel().tolist() if channels.ndim == 1 else [channels]
        else:
            keys = list(channels)
        if keys and all(isinstance(k, (bool, numpy.bool_)) for k in keys):
            # A mask, as numpy takes one: a truth value for each channel.
            if len(keys) != self.channels:
                raise IndexError(f"{self._where()}: a mask of {len(keys)} truth values for {self.channels} channels")
            return [k for k, chosen in enumerate(keys) if chosen]
        return [self._channel_index(key) for key in keys]

    def _position(self, value: Any, what: str) -> int:
        if type(value) is int:
            return value + int(self._hdr["length"]) if value < 0 else value
        if isinstance(value, (bool, numpy.bool_)):
            raise ValueError(f"{self._where()}: a window's {what} is a whole number, not {value!r}")
        try:
            k = operator.index(value)
        except TypeError:
            raise ValueError(f"{self._where()}: a window's {what} is a whole number, not {value!r}") from None
        return k + self.length if k < 0 else k

    def _window(self, start: Any, stop: Any) -> Tuple[int, int]:
        length = int(self._hdr["length"])
        if start == 0 and stop is None and type(start) is int:
            return 0, length
        first = self._position(start, "start")
        last = length if stop is None else self._position(stop, "stop")
        if first < 0 or last < 0:
            raise IndexError(f"{self._where()}: the window {start}:{stop} starts before the case's "
                             f"{self.length} samples")
        if first > self.length or last > self.length:
            raise IndexError(f"{self._where()}: the window {start}:{stop} ends past the case's {self.length} samples")
        if last < first:
            raise ValueError(f"{self._where()}: the window stops ({stop}) before it starts ({start})")
        return first, last

    def _where(self) -> str:
        return f"{self._file._shown}: case {self._number}"

    def read(self, start: int = 0, stop: Optional[int] = None, channels: Channels = None,
             dtype: DType = "float64", out: Optional[numpy.ndarray[Any, Any]] = None, *,
             strict: Optional[bool] = None) -> numpy.ndarray[Any, Any]:
        """Samples ``start:stop`` of the chosen channels.

        Exactly output 1 of ``quivload(file, n)`` sliced the same way:
        shape (samples, channels) or (samples, channels, realisations), in
        Fortran order, read from the file for just those samples. ``start``
        and ``stop`` count from the end where negative. ``channels``: None
        (all), an index or a name, a sequence of them, or a mask (a truth
        value per channel). ``dtype``: "float64" (the module's values),
        "float32" (those rounded to single precision), or "raw" (the stored
        values at their own size: int8, int16, float32, uint16 codes before
        scaling, bool for bits). ``out``: an array of that shape and dtype,
        Fortran contiguous, to read into. Values past the end of the file
        read as zeros (the scaled format: the channel minimum) with a
        QvrWarning that says how many; with ``strict`` (the File's setting
        where None) they raise QvrDataError instead (refused before reading
        where the file was cut before it was opened; an ``out`` given may
        hold part of a read refused after it). A case of no samples reads as
        an empty array of its shape.
        """
        kind, np_dtype = self._kind(dtype)
        first, last = self._window(start, stop)
        return self._read(first, last, self._channel_indices(channels), kind, np_dtype, out, strict, 3)

    def _read(self, start: int, stop: int, indices: Optional[List[int]], kind: str, np_dtype: numpy.dtype[Any],
              out: Optional[numpy.ndarray[Any, Any]], strict: Optional[bool], stacklevel: int
              ) -> numpy.ndarray[Any, Any]:
        h = self._hdr
        channels = int(h["channels"])
        shape: Tuple[int, ...] = (stop - start, channels if indices is None else len(indices))
        if h["three_sizes"]:
            shape += (int(h["realisations"]),)
        # What the whole case holds, any window holds (unless it repeats channels).
        if (not h["fits_host"] or shape[1] > channels) and math.prod(shape) * np_dtype.itemsize > sys.maxsize:
            core = self._file._index()
            error = QvrCaseTooLargeError(f"{self._where()}: {core.release_text('case_too_large')}")
            error.module_text = core.release_text("case_too_large", whole=True)
            raise error
        if out is None:
            out = numpy.empty(shape, np_dtype, order="F")
        else:
            if not isinstance(out, numpy.ndarray):
                raise ValueError(f"{self._where()}: out must be a numpy array")
            if out.shape != shape:
                raise ValueError(f"{self._where()}: out has shape {out.shape}, the read gives {shape}")
            if out.dtype != np_dtype:
                raise ValueError(f"{self._where()}: out has dtype {out.dtype}, the read gives {np_dtype}")
            if not out.flags.f_contiguous or not out.flags.writeable:
                raise ValueError(f"{self._where()}: out must be writeable and Fortran contiguous")
        strict = self._file._strict if strict is None else strict
        missing = int(h["missing_values"])
        if strict and missing and self._holds_missing(start, stop, indices, missing):
            raise self._refusal(f"{missing} of the case's {h['samples']} values are not in it, "
                                "and the read asks for some of them")
        f = self._file
        core = f._core if f._core is not None and not f._closed else f._use()
        if h["empty"] and h["readable"]:
            return out  # no sample to read: the module refuses it as no data, an array of no values is that
        chosen = numpy.arange(channels, dtype=numpy.int64) if indices is None else numpy.asarray(
            indices, dtype=numpy.int64)
        counts = core.read_into(self._number - 1, start, stop, chosen, kind, out)
        self._say_values_past_the_end(core, counts, strict, stacklevel + 1)
        return out

    def _say_values_past_the_end(self, core: _core.CoreFile, counts: Tuple[int, int, int, int], strict: bool,
                                 stacklevel: int) -> None:
        """What a read that found values past the end of the file says, as
        every read of a case says it: refused where strict, warned of else.
        `counts`: the core's (elements read, wanted, zeros, values)."""
        elements_read, wanted, zeros, values = counts
        if not zeros:
            return
        cut = core.block_text(self._number - 1, elements_read, wanted)
        if strict:
            raise self._refusal(f"{zeros} of the {values} values asked for are not in it", cut)
        warning = QvrWarning(f"{self._where()}: {cut}: {zeros} of the {values} values read are zeros")
        warning.module_text = core.release_text("short_read", whole=True)
        warnings.warn(warning, stacklevel=stacklevel + 1)

    def _holds_missing(self, start: int, stop: int, indices: Optional[List[int]], missing: int) -> bool:
        # The values past the end are the case's last ones in the block's
        # order (sample, then channel, then realisation).
        if stop <= start or indices == [] or self.channels == 0:
            return False
        highest = self.channels - 1 if indices is None else max(indices)
        last = ((self.realisations - 1) * self.channels + highest) * self.length + stop - 1
        return bool(last >= int(self._hdr["samples"]) - missing)

    def _refusal(self, what: str, cut: Optional[str] = None) -> QvrDataError:
        # In the core's words: what the file holds of the block (as it was
        # opened, unless a read found it cut since), then what that costs.
        cut = cut if cut is not None else str(self._hdr["short_text"])
        error = QvrDataError(f"{self._where()}: {cut}: {what} (strict=True)")
        error.module_text = self._file._index().release_text("short_read", whole=True)
        return error

    def __getitem__(self, key: Any) -> Any:
        """``case.read()[key]``, reading only what ``key`` selects."""
        keys = self._full_key(key)
        if keys is None:
            return self.read()[key]
        rows, sample_key = _positions(keys[0], self.length, 0)
        channels, channel_key = self._channel_key(keys[1])
        box = self._read_rows(rows, channels)
        got = box[(sample_key, channel_key) + keys[2:]]
        if isinstance(got, numpy.ndarray) and got.base is not None and got.size < box.size:
            got = got.copy(order="K")  # not a view holding the whole read
        return got

    def _full_key(self, key: Any) -> Optional[Tuple[Any, ...]]:
        """One index per axis, or None for an index taken on the whole case."""
        ndim = self.ndim
        if not isinstance(key, tuple):
            # A name, or a list of them, alone: channels.
            key = (slice(None), key) if _names(key) else (key,)
        if any(k is None or isinstance(k, (bool, numpy.bool_)) for k in key):
            return None  # new axes: numpy's, on the whole case
        ellipses = [i for i, k in enumerate(key) if k is Ellipsis]
        if len(ellipses) > 1:
            raise IndexError("an index can only have a single ellipsis ('...')")
        if ellipses:
            i = ellipses[0]
            key = key[:i] + (slice(None),) * max(0, ndim - len(key) + 1) + key[i + 1:]
        if len(key) > ndim:
            raise IndexError(f"too many indices for array: array is {ndim}-dimensional, but {len(key)} were indexed")
        for k in key:
            if isinstance(k, numpy.ndarray) and k.dtype == numpy.bool_ and k.ndim != 1:
                return None  # a mask over several axes: numpy's, on the whole case
        return tuple(key) + (slice(None),) * (ndim - len(key))

    def _channel_key(self, key: Any) -> Tuple[Optional[List[int]], Any]:
        """The channels to read (sorted, each once; None: all) and the index into them."""
        if isinstance(key, str):
            key = self._channel_index(key)
        elif _names(key):
            key = numpy.asarray([self._channel_index(k) if isinstance(k, str) else k for k in key])
        if isinstance(key, slice):
            picked = range(*key.indices(self.channels))
            chosen = None if len(picked) == self.channels else sorted(picked)
            return chosen, slice(None) if picked.step > 0 else slice(None, None, -1)
        rows, index = _positions(key, self.channels, 1)
        return rows.tolist(), index

    def _read_rows(self, rows: numpy.ndarray[Any, Any], channels: Optional[List[int]]) -> numpy.ndarray[Any, Any]:
        """Samples `rows` (sorted, each once) of the channels, near ones in one read."""
        if rows.size == 0:
            return self._read(0, 0, channels, "float64", _CONVERTED["float64"], None, None, 4)
        first, last = int(rows[0]), int(rows[-1]) + 1
        if last - first == rows.size:
            return self._read(first, last, channels, "float64", _CONVERTED["float64"], None, None, 4)
        breaks = (numpy.flatnonzero(numpy.diff(rows) > _MERGE_GAP) + 1).tolist()
        parts = []
        for a, b in zip([0] + breaks, breaks + [rows.size]):
            lo, hi = int(rows[a]), int(rows[b - 1]) + 1
            block = self._read(lo, hi, channels, "float64", _CONVERTED["float64"], None, None, 4)
            parts.append(block[rows[a:b] - lo])
        return numpy.concatenate(parts, axis=0)

    def __array__(self, dtype: Any = None, copy: Optional[bool] = None) -> numpy.ndarray[Any, Any]:
        if dtype is None or numpy.dtype(dtype) == numpy.float64:
            return self.read()
        if numpy.dtype(dtype) == numpy.float32:
            return self.read(dtype="float32")
        return self.read().astype(dtype)

    def __reduce__(self) -> Tuple[Any, ...]:
        f = self._file
        if not f._source.reopenable:
            raise TypeError(_sources.not_pickled(f._source))
        return (_unpickle_case, (f._source, f._release, f.identity, f._encoding, f._strict, self._number))

    def __repr__(self) -> str:
        if self._h is None:
            return f"<quivload.Case {self._number} of {self._file.path!r}>"
        return f"<quivload.Case {self._number} of {self._file.path!r}: shape {self.shape}, format {self.format}>"


def _names(key: Any) -> bool:
    """Whether an index is channel names: a name, or a list of them."""
    if isinstance(key, str):
        return True
    if isinstance(key, list) and key and any(isinstance(k, str) for k in key):
        return True
    return isinstance(key, numpy.ndarray) and key.dtype.kind == "U"


def _positions(key: Any, size: int, axis: int) -> Tuple[numpy.ndarray[Any, Any], Any]:
    """The positions along an axis of `size` an index of it takes (sorted,
    each once), and the index into just those positions, of the same kind
    (integer, slice or array), so that numpy gives it the meaning it gives
    the index on the whole axis."""
    if isinstance(key, slice):
        picked = range(*key.indices(size))
        if not picked:
            return numpy.empty(0, numpy.int64), slice(0, 0)
        rows = numpy.arange(min(picked), max(picked) + 1, abs(picked.step), dtype=numpy.int64)
        return rows, slice(None) if picked.step > 0 else slice(None, None, -1)
    if not isinstance(key, (bool, numpy.bool_)):
        try:
            k = operator.index(key)
        except TypeError:
            pass
        else:
            if not -size <= k < size:
                raise IndexError(f"index {k} is out of bounds for axis {axis} with size {size}")
            k %= size
            return numpy.array([k], numpy.int64), 0
    if isinstance(key, (list, tuple, numpy.ndarray)):
        a = numpy.asarray(key)
        if a.dtype == numpy.bool_:
            if a.shape != (size,):
                raise IndexError(f"boolean index did not match indexed array along dimension {axis}; "
                                 f"dimension is {size} but corresponding boolean dimension is {a.shape[0]}")
            a = numpy.flatnonzero(a)
        elif a.size == 0:
            a = a.astype(numpy.int64)
        elif a.dtype.kind not in "iu":
            raise IndexError("arrays used as indices must be of integer (or boolean) type")
        a = a.astype(numpy.int64)
        bad = (a < -size) | (a >= size)
        if bad.any():
            raise IndexError(f"index {a[bad].flat[0]} is out of bounds for axis {axis} with size {size}")
        a = numpy.where(a < 0, a + size, a)
        rows = numpy.unique(a)
        return rows, numpy.searchsorted(rows, a)
    raise IndexError("only integers, slices (`:`), ellipsis (`...`), numpy.newaxis (`None`) and "
                     "integer or boolean arrays are valid indices")


class _SharedHandle:
    """One open core for the Files unpickled from one file in this process:
    a lazy array's many pieces reopen the file once, and the core closes
    with the last of them to close or go."""

    def __init__(self, key: Tuple[Any, str, Any], core: _core.CoreFile) -> None:
        self.key = key
        self.core = core
        self.users = 0

    def release(self) -> None:
        with _shared_lock:
            self.users -= 1
            last = self.users == 0
            if last and _shared.get(self.key) is self:
                del _shared[self.key]
        if last:
            self.core.close()


_shared: Dict[Tuple[Any, str, Any], _SharedHandle] = {}
# Reentrant: a File that goes while the lock is held (a collection in the
# middle) gives its handle back on this thread.
_shared_lock = threading.RLock()


def _shared_handle(source: _sources.Source, release: str, identity: Any) -> _SharedHandle:
    key = (source.key(), release, identity)
    with _shared_lock:
        handle = _shared.get(key)
        if handle is not None and not handle.core.closed:
            handle.users += 1
            if not handle.core.closed:
                return handle
            handle.users -= 1  # its last user went meanwhile
    core, _ = source.open_core(release, identity)  # the end of its cases was told where it was first opened
    with _shared_lock:
        handle = _shared.get(key)
        opened_first = handle is None or handle.core.closed
        if handle is None or opened_first:
            handle = _shared[key] = _SharedHandle(key, core)
        handle.users += 1
    if not opened_first:
        core.close()  # another thread opened it first
    return handle


def _unpickle_file(source: Any, release: str, identity: Any, encoding: Optional[str], strict: bool) -> File:
    return File._unpickled(source, release, identity, encoding, strict)


def _unpickle_case(source: Any, release: str, identity: Any, encoding: Optional[str], strict: bool,
                   number: int) -> Case:
    return Case(File._unpickled(source, release, identity, encoding, strict), number, _lazy=True)


# A child forked while another thread held the lock would wait for it for
# good: the child has none of the parent's other threads. (The core makes
# the files' own locks anew in the child.)
def _after_fork_in_child() -> None:
    global _shared_lock
    _shared_lock = threading.RLock()


if hasattr(os, "register_at_fork"):
    os.register_at_fork(after_in_child=_after_fork_in_child)


def open(path: Source, release: Release = "V05-05", *, encoding: Optional[str] = None,  # noqa: A001
         strict: bool = False, storage_options: Optional[Dict[str, Any]] = None) -> File:
    """Opens a QVR file and reads its headers (not its samples).

    ``path``: a path (str, bytes, os.PathLike); an open binary file object
    (read with its seek and readinto or read: io.BufferedReader,
    io.BytesIO, a zip or tar member); data in memory (a bytearray,
    memoryview or mmap: a ``bytes`` object is a path, as for the built-in
    open()); or, where fsspec is installed, a URL ("memory://...",
    "http://...", "s3://...", with ``storage_options`` for its file system)
    or an ``fsspec.core.OpenFile``. A source that reads forward only (a
    pipe, a socket's file) is refused: the cases are read at their offsets.

    ``release``: "V05-05" or "V05-04", whose reading of the file is
    followed. ``encoding``: the texts' codec (any Python knows); None
    decodes a text as UTF-8 where its bytes are UTF-8 and as Latin-1
    otherwise. A text the codec cannot decode raises QvrError, naming the
    case and the field, where it is first asked for. ``strict``: reads
    raise QvrDataError rather than give zeros for values past the end of
    the file. Raises QvrIOError (an OSError: FileNotFoundError,
    PermissionError, IsADirectoryError as the system's reason says) where
    the file cannot be opened, QvrHeaderError where it is not a QVR file
    (its first header rejected, or no case); a header rejected later ends
    the cases there with a QvrWarning carrying the module's text.
    """
    return File(path, release, encoding=encoding, strict=strict, storage_options=storage_options)


def load(path: Source, number: Optional[int] = None, release: Release = "V05-05", *,
         encoding: Optional[str] = None, strict: bool = False, storage_options: Optional[Dict[str, Any]] = None,
         **read_options: Any) -> Tuple[numpy.ndarray[Any, Any], Dict[str, Any]]:
    """One case in one line: ``(samples, metadata)``.

    ``number`` may be left out for a file of one case. The samples as
    :meth:`Case.read` gives them (``read_options`` are its arguments); the
    metadata the module's other outputs and the header: comment, increment,
    domain_name, channel_names, domain_start, and number, version, format,
    length, channels, realisations, channel_min, channel_max,
    missing_values.
    """
    with File(path, release, encoding=encoding, strict=strict, storage_options=storage_options) as f:
        if number is None:
            if len(f) != 1:
                raise ValueError(f"{f._shown}: the file holds {len(f)} cases: say which, from 1 to {len(f)}")
            number = 1
        case = f.case(number)
        data = case.read(**read_options)
        meta = {
            "comment": case.comment, "increment": case.increment, "domain_name": case.domain_name,
            "channel_names": case.channel_names, "domain_start": case.domain_start,
            "number": case.number, "version": case.version, "format": case.format, "length": case.length,
            "channels": case.channels, "realisations": case.realisations,
            "channel_min": case.channel_min, "channel_max": case.channel_max,
            "missing_values": case.missing_values,
        }
    return data, meta
