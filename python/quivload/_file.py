"""Files and cases: the Python face of the core's reader."""

from __future__ import annotations

import operator
import os
import threading
import warnings
import weakref
from typing import Any, Dict, Iterator, List, Optional, Sequence, Tuple, Union

import numpy
import numpy.typing

from . import _core
from ._errors import QvrWarning

Identity = Tuple[int, int, int, int]
ChannelKey = Union[int, str]
Channels = Union[None, ChannelKey, Sequence[ChannelKey]]
DType = Union[str, "numpy.typing.DTypeLike"]

# The stored type of each sample format, for dtype="raw".
_RAW_DTYPES = {
    1: numpy.dtype(numpy.int8),
    2: numpy.dtype("<i2"),
    4: numpy.dtype("<f4"),
    -2: numpy.dtype("<u2"),
    -1: numpy.dtype(numpy.bool_),
}
_CONVERTED = {"float64": numpy.dtype(numpy.float64), "float32": numpy.dtype(numpy.float32)}


class File:
    """An open QVR file: its cases as the module's index finds them.

    Made by :func:`open`, which reads the headers only. A context manager;
    ``len(f)`` is the number of cases, iterating gives each :class:`Case`
    in order, ``f.case(n)`` the case numbered ``n`` (from 1, as in
    ``quivload(file, n)``). A File may be read from many threads at once.
    It pickles as its path, release and the file's identity (device, inode,
    size, modification time) and reopens where it is unpickled; a file that
    changed meanwhile raises :class:`QvrFileChangedError`.
    """

    def __init__(self, path: Union[str, "os.PathLike[str]"], release: str = "V05-05",
                 _identity: Optional[Identity] = None) -> None:
        self._core = _core.CoreFile(os.fspath(path), release, _identity)
        self._headers: Dict[int, Dict[str, Any]] = {}
        self._headers_lock = threading.Lock()
        end_text = self._core.end_text
        if end_text:
            warnings.warn(QvrWarning(f"{self.path}: case {self._core.end_case}: {end_text}"), stacklevel=3)

    @property
    def path(self) -> str:
        """The path the file was opened by."""
        return self._core.path

    @property
    def release(self) -> str:
        """The release whose reading is followed: "V05-05" or "V05-04"."""
        return self._core.release

    @property
    def identity(self) -> Identity:
        """(device, inode, size, mtime_ns) of the file when it was opened."""
        return self._core.identity

    @property
    def comments(self) -> str:
        """The index's comment list, as the module gives it: ``'  1: a|  2: b'``."""
        return self._core.comments

    @property
    def closed(self) -> bool:
        """Whether :meth:`close` was called."""
        return self._core.closed

    def __len__(self) -> int:
        return len(self._core)

    def __iter__(self) -> Iterator["Case"]:
        for n in range(1, len(self) + 1):
            yield Case(self, n)

    def case(self, number: int) -> "Case":
        """The case numbered ``number``, counted from 1.

        Raises ValueError for 0 or less and IndexError past the last case.
        """
        number = operator.index(number)
        if number < 1:
            raise ValueError(f"{self.path}: case {number}: {self._core.release_text('case_zero')}")
        if number > len(self):
            raise IndexError(f"{self.path}: case {number}: the file holds {len(self)} cases")
        return Case(self, number)

    def _header(self, number: int) -> Dict[str, Any]:
        header = self._headers.get(number)
        if header is not None:
            return header
        with self._headers_lock:
            header = self._headers.get(number)
            if header is not None:
                return header
            header = self._core.header(number - 1)
            self._headers[number] = header
        # The module warns of an ensemble as its walk meets the case; here
        # the case is met when it is first listed or taken, once per File.
        if header["channels"] > 64:
            warnings.warn(QvrWarning(f"{self.path}: case {number}: {self._core.release_text('many_channels')}"),
                          stacklevel=4)
        return header

    def close(self) -> None:
        """Closes the file; reads on other threads finish first."""
        self._core.close()

    def __enter__(self) -> "File":
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def __reduce__(self) -> Tuple[Any, ...]:
        return (_reopen_file, (self.path, self.release, self.identity))

    def __repr__(self) -> str:
        state = "closed " if self.closed else ""
        return f"<{state}quivload.File {self.path!r} {self.release}, {len(self)} cases>"


class Case:
    """One case of a :class:`File`: its header, and reads of its samples.

    The samples are those of output 1 of ``quivload(file, n)``: shape
    :attr:`shape` is (length, channels), or (length, channels,
    realisations) where the module gives three sizes. Pickles as its file
    and number.
    """

    def __init__(self, file: File, number: int) -> None:
        self._file = file
        self._number = number
        self._h = file._header(number)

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
        return int(self._h["version"])

    @property
    def format(self) -> int:
        """The sample format code: 1, 2, 4 (int8, int16, float32), -2 (scaled uint16), -1 (bits)."""
        return int(self._h["format"])

    @property
    def length(self) -> int:
        """Samples per channel."""
        return int(self._h["length"])

    @property
    def channels(self) -> int:
        """The number of channels."""
        return int(self._h["channels"])

    @property
    def realisations(self) -> int:
        """The number of realisations (1 but for version-3 cases)."""
        return int(self._h["realisations"])

    @property
    def comment(self) -> str:
        """The case's comment (output 2)."""
        return str(self._h["comment"])

    @property
    def domain_name(self) -> str:
        """The domain name (output 4)."""
        return str(self._h["domain_name"])

    @property
    def increment(self) -> float:
        """The increment (output 3)."""
        return float(self._h["increment"])

    @property
    def domain_start(self) -> float:
        """The domain start (output 6)."""
        return float(self._h["domain_start"])

    @property
    def channel_names(self) -> List[str]:
        """The stored channel names: one per channel, or one for an ensemble of more than 64."""
        return list(self._h["channel_names"])

    @property
    def channel_min(self) -> List[float]:
        """Each stored channel's range minimum (the scaled format's 0 code)."""
        return list(self._h["channel_min"])

    @property
    def channel_max(self) -> List[float]:
        """Each stored channel's range maximum (the scaled format's 65535 code)."""
        return list(self._h["channel_max"])

    @property
    def shape(self) -> Tuple[int, ...]:
        """The shape of output 1 of the module's recall of the case."""
        base = (self.length, self.channels)
        return base + (self.realisations,) if self._h["three_sizes"] else base

    @property
    def nbytes(self) -> int:
        """Bytes of the whole case read as float64."""
        return 8 * int(numpy.prod(self.shape, dtype=numpy.int64))

    @property
    def raw_dtype(self) -> numpy.dtype[Any]:
        """The dtype of ``read(dtype="raw")``: the stored type."""
        return _RAW_DTYPES.get(self.format, numpy.dtype(numpy.uint8))

    def _kind(self, dtype: DType) -> Tuple[str, numpy.dtype[Any]]:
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

    def _channel_indices(self, channels: Channels) -> List[int]:
        if channels is None:
            return list(range(self.channels))
        keys: Sequence[ChannelKey]
        if isinstance(channels, (str, int, numpy.integer)):
            keys = [channels]  # type: ignore[list-item]
        else:
            keys = list(channels)
        names = self.channel_names
        indices = []
        for key in keys:
            if isinstance(key, str):
                found = [k for k, name in enumerate(names) if name == key]
                if not found:
                    raise ValueError(f"{self._where()}: no channel named {key!r}")
                if len(found) > 1:
                    raise ValueError(f"{self._where()}: channels {found} are all named {key!r}")
                indices.append(found[0])
                continue
            try:
                k = operator.index(key)
            except TypeError:
                raise ValueError(f"{self._where()}: a channel is an index or a name, not {key!r}") from None
            if not -self.channels <= k < self.channels:
                raise IndexError(f"{self._where()}: channel {k} outside 0..{self.channels - 1}")
            indices.append(k % self.channels)
        return indices

    def _window(self, start: int, stop: Optional[int]) -> Tuple[int, int]:
        start = operator.index(start)
        stop = self.length if stop is None else operator.index(stop)
        if start < 0 or stop < 0:
            raise IndexError(f"{self._where()}: a window starts and stops at 0 or later, not {start}:{stop}")
        if stop < start:
            raise ValueError(f"{self._where()}: the window stops ({stop}) before it starts ({start})")
        if stop > self.length:
            raise IndexError(f"{self._where()}: the window {start}:{stop} ends past the case's {self.length} samples")
        return start, stop

    def _where(self) -> str:
        return f"{self._file.path}: case {self._number}"

    def read(self, start: int = 0, stop: Optional[int] = None, channels: Channels = None,
             dtype: DType = "float64", out: Optional[numpy.ndarray[Any, Any]] = None) -> numpy.ndarray[Any, Any]:
        """Samples ``start:stop`` of the chosen channels.

        Exactly output 1 of ``quivload(file, n)`` sliced the same way:
        shape (samples, channels) or (samples, channels, realisations), in
        Fortran order, read from the file for just those samples.
        ``channels``: None (all), an index or a name, or a sequence of them.
        ``dtype``: "float64" (the module's values), "float32" (those
        rounded to single precision), or "raw" (the stored values at their
        own size: int8, int16, float32, uint16 codes before scaling, bool
        for bits). ``out``: an array of that shape and dtype, Fortran
        contiguous, to read into. A block the file holds only part of reads
        as zeros after its last good byte (the scaled format: the channel
        minimum), with a QvrWarning that says how many values are zeros.
        """
        kind, np_dtype = self._kind(dtype)
        start, stop = self._window(start, stop)
        indices = self._channel_indices(channels)
        shape: Tuple[int, ...] = (stop - start, len(indices))
        if self._h["three_sizes"]:
            shape += (self.realisations,)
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
        elements_read, wanted, zeros, values = self._file._core.read_into(
            self._number - 1, start, stop, numpy.asarray(indices, dtype=numpy.int64), kind, out)
        # The module notes a short block on every recall of the case; a
        # window is told only where it holds some of the zeros.
        whole = start == 0 and stop == self.length and channels is None
        if elements_read != wanted and (zeros or whole):
            warnings.warn(QvrWarning(
                f"{self._where()}: {self._file._core.release_text('short_read')} "
                f"(the block ends early: {zeros} of the {values} values read are zeros)"), stacklevel=2)
        return out

    def __reduce__(self) -> Tuple[Any, ...]:
        f = self._file
        return (_reopen_case, (f.path, f.release, f.identity, self._number))

    def __repr__(self) -> str:
        return f"<quivload.Case {self._number} of {self._file.path!r}: shape {self.shape}, format {self.format}>"


# Unpickled objects of one process share a File per (path, release,
# identity), as long as one is in use: a lazy array's many pieces reopen
# the file once.
_reopened: "weakref.WeakValueDictionary[Tuple[str, str, Identity], File]" = weakref.WeakValueDictionary()
_reopened_lock = threading.Lock()


def _reopen_file(path: str, release: str, identity: Identity) -> File:
    key = (path, release, tuple(identity))
    with _reopened_lock:
        f = _reopened.get(key)  # type: ignore[arg-type]
        if f is None or f.closed:
            with warnings.catch_warnings():
                warnings.simplefilter("ignore", QvrWarning)  # said where it was first opened
                f = File(path, release, _identity=tuple(identity))  # type: ignore[arg-type]
            _reopened[key] = f  # type: ignore[index]
        return f


def _reopen_case(path: str, release: str, identity: Identity, number: int) -> Case:
    return _reopen_file(path, release, identity).case(number)


def open(path: Union[str, "os.PathLike[str]"], release: str = "V05-05") -> File:  # noqa: A001
    """Opens a QVR file and reads its headers (not its samples).

    ``release``: "V05-05" or "V05-04", whose reading of the file is
    followed. Raises QvrIOError (an OSError) where the file cannot be
    opened, QvrHeaderError where its first header is rejected or it holds
    no case; a header rejected later ends the cases there with a
    QvrWarning carrying the module's text.
    """
    return File(path, release)


def load(path: Union[str, "os.PathLike[str]"], number: int, release: str = "V05-05",
         **read_options: Any) -> Tuple[numpy.ndarray[Any, Any], Dict[str, Any]]:
    """One case in one line: ``(samples, metadata)``.

    The samples as :meth:`Case.read` gives them (``read_options`` are its
    arguments); the metadata the module's other outputs and the header:
    comment, increment, domain_name, channel_names, domain_start, and
    number, version, format, length, channels, realisations.
    """
    with File(path, release) as f:
        case = f.case(number)
        data = case.read(**read_options)
        meta = {
            "comment": case.comment, "increment": case.increment, "domain_name": case.domain_name,
            "channel_names": case.channel_names, "domain_start": case.domain_start,
            "number": case.number, "version": case.version, "format": case.format, "length": case.length,
            "channels": case.channels, "realisations": case.realisations,
        }
    return data, meta
