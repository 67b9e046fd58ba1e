"""xarray's view of a QVR case: ``xarray.open_dataset(path, engine="quivload", case=3)``.

The samples stay in the file until they are indexed: each selection becomes
one read of the case per run of samples, of only the channels and
realisations asked for, so that a window of a case of any size costs what
the window holds. Chunks follow the file's layout (a channel's samples lie
together, then the next channel's), which is what ``chunks={}`` gives dask.
A Dataset holds no open file of its own: its reads take the file from a
bounded cache of open files (see ``_open_files``).
"""

from __future__ import annotations

import functools
import math
import os
import stat
import struct
from typing import Any, FrozenSet, Iterable, NamedTuple, Optional, Tuple

import numpy
import xarray
from xarray.backends import BackendArray, BackendEntrypoint
from xarray.core import indexing

from ._errors import QvrCaseTooLargeError
from . import _sources
from ._open_files import FileHandle, open_source

# Samples per dask chunk that chunks={} suggests: 32 MiB of doubles, small
# enough that a worker holds a few at once, large enough that a task's
# overhead is a small share of its read.
PREFERRED_CHUNK_SAMPLES = 1 << 22

# More chunks than this and dask's graph of the case alone would take
# gigabytes before anything is read. In the file's layout it takes a case of
# more than 2**41 samples to get here, where the module, counting a case's
# samples in 32 bits, reads none of more than 2**31: only a damaged header
# claims so much.
MOST_CHUNKS = 1 << 20

# Runs of wanted samples closer than this are read as one: a read's cost is
# mostly its call below a few pages of data.
_MERGE_GAP = 4096

# Variables whose names hold "/" are no dimension (see domain_dimension): a
# coordinate is made under such a name and renamed, so that xarray builds no
# index of it (that would read it whole).
_UNINDEXED = "quivload/"

_RESERVED_NAMES = {"channel", "realisation", "samples", "file", "channel_min", "channel_max", ""}

_FORMATS = (1, 2, 4, -2, -1)

_DECODING = {
    -2: "channel_min + (channel_max - channel_min) / 65535 * stored, each channel by its own range "
        "(an ensemble's channels all by the one range its header holds)",
    -1: "1.0 where the bit is set, 0.0 where it is clear",
}


def domain_dimension(domain_name: str) -> str:
    """The dimension a case's samples run along: its domain's name, or
    ``sample`` where that name is empty, would clash with the others, or is
    no name netCDF files can hold (so that ``to_netcdf`` writes any case)."""
    name = domain_name.strip()
    if name in _RESERVED_NAMES or not name.isprintable() or "/" in name:
        return "sample"
    # netCDF-C refuses a name that starts with ASCII other than a letter, a digit or "_".
    first = name[0]
    if first.isascii() and not (first.isalnum() or first == "_"):
        return "sample"
    return name


def outer_indexed(key: Any, shape: tuple[int, ...], read: Any) -> numpy.ndarray:
    """xarray's explicit indexing of a backend of OUTER support, with slices
    of negative step read as their positive counterparts and turned round
    after: xarray's own turning of them (2023.01) misses positions for steps
    below -2 (slice(5, 1, -3) of 7 gives position 4 alone, not 5 and 2)."""
    if isinstance(key, indexing.VectorizedIndexer) or not any(
            isinstance(k, slice) and k.step is not None and k.step < 0 for k in key.tuple):
        return indexing.explicit_indexing_adapter(key, shape, indexing.IndexingSupport.OUTER, read)
    forward, turned, axis = [], [], 0
    for k, size in zip(key.tuple, shape):
        if isinstance(k, slice) and k.step is not None and k.step < 0:
            picked = range(*k.indices(size))[::-1]
            forward.append(slice(picked.start, picked.stop, picked.step) if len(picked) else slice(0, 0))
            turned.append(axis)
        else:
            forward.append(k)
        axis += not isinstance(k, (int, numpy.integer))
    result = indexing.explicit_indexing_adapter(type(key)(tuple(forward)), shape, indexing.IndexingSupport.OUTER,
                                                read)
    if not turned:
        return result
    return result[tuple(slice(None, None, -1) if a in turned else slice(None) for a in range(result.ndim))]


def _runs(indices: numpy.ndarray) -> list[tuple[int, int]]:
    """Sorted sample numbers as [start, stop) spans to read, near ones merged."""
    if indices.size == 0:
        return []
    breaks = numpy.nonzero(numpy.diff(indices) > _MERGE_GAP)[0]
    starts = numpy.concatenate(([indices[0]], indices[breaks + 1]))
    stops = numpy.concatenate((indices[breaks], [indices[-1]])) + 1
    return list(zip(starts.tolist(), stops.tolist()))


def _value_kind(dtype: Any) -> str:
    """The reader's kind of values for dtype=: "float64", "float32" or "raw"."""
    if isinstance(dtype, str) and dtype == "raw":
        return "raw"
    refused = ValueError(f"dtype must be 'float64', 'float32' or 'raw', not {dtype!r}")
    try:
        wanted = numpy.dtype(dtype)
    except TypeError:
        raise refused from None
    for kind in ("float64", "float32"):
        if wanted == numpy.dtype(kind):
            return kind
    raise refused


def _read_realisations(case: Any, start: int, stop: int, channels: numpy.ndarray, realisations: numpy.ndarray,
                       kind: str, dtype: numpy.dtype, strict: bool) -> numpy.ndarray:
    """Case.read of some realisations only: what the reader reads and
    converts is the selection, not every realisation of the window. Values
    past the end of the file are refused or said as Case.read does."""
    out = numpy.empty((stop - start, channels.size, realisations.size), dtype, order="F")
    core = case.file._use()
    counts = core.read_into(case.number - 1, start, stop, channels, kind, out, realisations=realisations)
    case._say_values_past_the_end(core, counts, strict, 2)
    return out


def _in_dtype(values: numpy.ndarray, dtype: Any) -> numpy.ndarray:
    # The type a caller of get_duck_array asks for, where it asks for one.
    return values if dtype is None else values.astype(dtype, copy=False)


class QvrBackendArray(BackendArray):
    """A case's samples as xarray indexes them, read on demand.

    Holds the file's handle and the case's number, and pickles as those, so
    the array travels to dask's worker processes and opens the file there
    when a task first reads it. With strict, a read that meets values past
    the end of the file (a file cut since it was opened) raises
    QvrDataError; otherwise it gives them as zeros and says so.
    """

    def __init__(self, handle: FileHandle, number: int, shape: tuple[int, ...], kind: str,
                 dtype: numpy.dtype, strict: bool = False) -> None:
        self.handle = handle
        self.number = number
        self.shape = shape
        self.kind = kind
        self.dtype = dtype
        self.strict = strict

    def __getitem__(self, key: Any) -> numpy.ndarray:
        return outer_indexed(key, self.shape, self._read)

    def get_duck_array(self, dtype: Any = None) -> numpy.ndarray:
        # Later xarray asks backend arrays for themselves whole through this.
        return _in_dtype(self[indexing.BasicIndexer((slice(None),) * len(self.shape))], dtype)

    def _read(self, key: tuple[Any, ...]) -> numpy.ndarray:
        # One index per axis (outer indexing): integers, slices of positive
        # step, and sorted integer arrays, as xarray hands a backend of OUTER
        # support. Each axis is read as asked, then the integers' axes are
        # dropped, so no numpy rule for mixed indices applies.
        sample_key, channel_key = key[0], key[1]
        channels = _picked(channel_key, self.shape[1])
        realisations = _picked(key[2], self.shape[2]) if len(key) > 2 else None

        length = self.shape[0]
        indices: Optional[numpy.ndarray] = None
        if isinstance(sample_key, slice):
            start, stop, step = sample_key.indices(length)
            if step == 1 or stop <= start:
                span = (start, max(start, stop))
            else:
                indices = numpy.arange(start, stop, step)
        elif isinstance(sample_key, (int, numpy.integer)):
            first = _position(sample_key, length)
            span = (first, first + 1)
        else:
            indices = _positions(numpy.asarray(sample_key, dtype=numpy.int64), length)

        count = span[1] - span[0] if indices is None else indices.size
        sizes = (count, self.shape[1] if channels is None else len(channels))
        if len(self.shape) == 3:
            sizes += (self.shape[2] if realisations is None else len(realisations),)
        if 0 in sizes:
            data = numpy.zeros(sizes, self.dtype)  # nothing to read, whatever the file holds
        else:
            with self.handle.case(self.number) as case:
                if indices is None:
                    data = self._window(case, span[0], span[1], channels, realisations)
                else:
                    parts = []
                    for first, stop in _runs(indices):
                        block = self._window(case, first, stop, channels, realisations)
                        chosen = indices[(indices >= first) & (indices < stop)] - first
                        parts.append(block[chosen])
                    data = numpy.concatenate(parts, axis=0)

        drop: list[Any] = [0 if isinstance(k, (int, numpy.integer)) else slice(None) for k in key]
        return numpy.asarray(data[tuple(drop)])

    def _window(self, case: Any, start: int, stop: int, channels: Any, realisations: Any) -> numpy.ndarray:
        if realisations is None:
            return case.read(start=start, stop=stop, channels=channels, dtype=self.kind, strict=self.strict)
        chosen = numpy.arange(self.shape[1]) if channels is None else channels
        return _read_realisations(case, start, stop, numpy.asarray(chosen, dtype=numpy.int64),
                                  numpy.asarray(realisations, dtype=numpy.int64), self.kind, self.dtype,
                                  self.strict)


def _position(k: Any, size: int) -> int:
    k = int(k)
    if not -size <= k < size:
        raise IndexError(f"index {k} is out of bounds for an axis of size {size}")
    return k % size


def _positions(k: numpy.ndarray, size: int) -> numpy.ndarray:
    if k.size and (k.min() < -size or k.max() >= size):
        raise IndexError(f"an index is out of bounds for an axis of size {size}")
    return numpy.where(k < 0, k + size, k)


def _picked(key: Any, size: int) -> Any:
    """The positions of an axis that a key of it takes, in order (a list
    or an array): None where that is every position."""
    if isinstance(key, slice):
        picked = range(*key.indices(size))
        if picked == range(size):
            return None
        return numpy.arange(picked.start, picked.stop, picked.step, dtype=numpy.int64)
    if isinstance(key, (int, numpy.integer)):
        return [_position(key, size)]
    return _positions(numpy.asarray(key, dtype=numpy.int64), size)


class ArithmeticArray(BackendArray):
    """Values ``start + step * k`` for positions k, computed for the
    positions asked and never for the whole axis: a domain of 100 million
    samples, or the numbers of an ensemble's channels, would otherwise cost
    800 MB or more on opening. A step of 0 gives start everywhere, -0 and
    NaN included."""

    def __init__(self, length: int, start: Any, step: Any, dtype: Any) -> None:
        self.shape = (length,)
        self.start, self.step = start, step
        self.dtype = numpy.dtype(dtype)

    def __getitem__(self, key: Any) -> numpy.ndarray:
        return outer_indexed(key, self.shape, self._values)

    def get_duck_array(self, dtype: Any = None) -> numpy.ndarray:
        return _in_dtype(self[indexing.BasicIndexer((slice(None),))], dtype)

    def _values(self, key: tuple[Any, ...]) -> numpy.ndarray:
        (which,) = key
        if isinstance(which, slice):
            k = numpy.arange(*which.indices(self.shape[0]), dtype=numpy.int64)
        elif isinstance(which, (int, numpy.integer)):
            k = numpy.asarray(_position(which, self.shape[0]), dtype=numpy.int64)
        else:
            k = _positions(numpy.asarray(which, dtype=numpy.int64), self.shape[0])
        if self.step == 0:
            return numpy.full(k.shape, self.start, self.dtype)
        return (self.start + self.step * k.astype(self.dtype)).astype(self.dtype, copy=False)


class LazilyIndexed(indexing.LazilyIndexedArray):
    """xarray's lazy indexing, with a position or an array of them taken from
    a slice by arithmetic: xarray's own spells the slice out as an array of
    every position it holds, which for one sample of a case of 2**31 costs
    16 GiB."""

    __slots__ = ()

    def _updated_key(self, new_key: Any) -> Any:
        applied = iter(indexing.expanded_indexer(new_key.tuple, self.ndim))
        full_key = []
        for size, old in zip(self.array.shape, self.key.tuple):
            if isinstance(old, (int, numpy.integer)):
                full_key.append(old)
            else:
                full_key.append(_composed(old, next(applied), size))
        if all(isinstance(k, (int, numpy.integer, slice)) for k in full_key):
            return indexing.BasicIndexer(tuple(full_key))
        return indexing.OuterIndexer(tuple(full_key))


def _composed(old: Any, applied: Any, size: int) -> Any:
    """The key of an axis that old (a slice or array) then applied select."""
    if isinstance(applied, slice) and applied == slice(None):
        return old
    if not isinstance(old, slice):
        return old[applied]
    if isinstance(applied, slice):
        picked = range(*old.indices(size))[applied]
        stop: Optional[int] = picked.stop
        if stop is not None and stop < 0:
            stop = None  # a step down to the first position
        return slice(picked.start, stop, picked.step) if len(picked) else slice(0, 0)
    picked = range(*old.indices(size))
    if isinstance(applied, (int, numpy.integer)):
        return picked[_position(applied, len(picked))]
    k = _positions(numpy.asarray(applied, dtype=numpy.int64), len(picked))
    return picked.start + picked.step * k


def _lazy(array: BackendArray) -> LazilyIndexed:
    return LazilyIndexed(array)


def preferred_chunks(shape: tuple[int, ...], dims: tuple[str, ...]) -> dict[str, int]:
    """Chunks that are runs of the data block: a channel's samples lie
    together, then the next channel's, then the next realisation's."""
    budget = PREFERRED_CHUNK_SAMPLES
    chunks = []
    for size in shape:
        if size == 0:
            chunks.append(1)
            continue
        take = max(1, min(size, budget))
        chunks.append(take)
        # An axis cut into pieces makes the slower axes go one at a time.
        budget = budget // size if take == size else 1
    return dict(zip(dims, chunks))


def chunk_count(shape: tuple[int, ...], chunks: Iterable[int]) -> int:
    return math.prod(-(-size // chunk) for size, chunk in zip(shape, chunks))


def _bits(value: float) -> int:
    return int(numpy.float64(value).view(numpy.int64))


def _float(bits: int) -> float:
    return float(numpy.int64(bits).view(numpy.float64))


class _Layout(NamedTuple):
    """All that a case's Dataset takes from its header but its comment and
    numbers: one Dataset is built for each layout, and each case of it gets
    a copy holding its own samples and attributes (xarray's constructor
    costs several times what a copy does, on every open). Floats are kept
    as their bits, so that -0 and each NaN make layouts of their own."""

    domain_name: str
    shape: Tuple[int, ...]
    kind: str
    format: int
    increment: int
    start: int
    channel_names: Tuple[str, ...]
    channel_min: Tuple[int, ...]  # for raw only
    channel_max: Tuple[int, ...]
    dropped: FrozenSet[str]


def _layout_of(case: Any, kind: str, dropped: FrozenSet[str]) -> _Layout:
    ranges = (tuple(map(_bits, case.channel_min)), tuple(map(_bits, case.channel_max))) if kind == "raw" else ((), ())
    return _Layout(case.domain_name, tuple(int(s) for s in case.shape), kind, int(case.format),
                   _bits(case.increment), _bits(case.domain_start), tuple(case.channel_names), *ranges, dropped)


def _channel_coordinates(layout: _Layout, chunk: int) -> dict[str, xarray.Variable]:
    names, nchan = layout.channel_names, layout.shape[1]
    ranges = {"channel_min": [_float(b) for b in layout.channel_min],
              "channel_max": [_float(b) for b in layout.channel_max]}
    coords: dict[str, xarray.Variable] = {}
    if len(names) == nchan:
        coords["channel"] = xarray.Variable("channel", numpy.array(names, dtype=str))
        if layout.kind == "raw":
            for name, values in ranges.items():
                coords[name] = xarray.Variable("channel", numpy.array(values, numpy.float64))
        return coords
    # Beyond 64 channels a header names the ensemble once, not each channel,
    # and holds one range for them all: numbers and ranges computed as asked.
    coords[_UNINDEXED + "channel"] = xarray.Variable(
        "channel", _lazy(ArithmeticArray(nchan, 1, 1, numpy.int64)),
        attrs={"long_name": "channel number", "ensemble_name": names[0] if names else ""})
    if layout.kind == "raw":
        for name, values in ranges.items():
            coords[name] = xarray.Variable("channel", _lazy(ArithmeticArray(nchan, values[0], 0.0, numpy.float64)))
    for variable in coords.values():
        variable.encoding["preferred_chunks"] = {"channel": chunk}
    return coords


def _domain_coordinate(layout: _Layout, dim: str, chunk: int) -> xarray.Variable:
    increment, start, length = _float(layout.increment), _float(layout.start), layout.shape[0]
    note_index = (f"no index, so that opening stays cheap: ds.set_xindex({dim!r}) builds one "
                  "(8 bytes a sample) for .sel by domain values; .isel needs none")
    if increment == 0.0 or not math.isfinite(increment) or not math.isfinite(start):
        data = ArithmeticArray(length, 0, 1, numpy.int64)
        attrs = {
            "long_name": "sample number",
            "note": f"the case's increment ({increment!r}) and start ({start!r}) do not tell its samples "
                    "apart, so the samples are numbered from 0 instead",
            "index": note_index,
        }
    else:
        data = ArithmeticArray(length, start, increment, numpy.float64)
        attrs = {"long_name": layout.domain_name.strip() or dim, "domain_start": start, "increment": increment,
                 "index": note_index}
    variable = xarray.Variable(dim, _lazy(data), attrs=attrs)
    variable.encoding["preferred_chunks"] = {dim: chunk}
    return variable


def _dims(layout: _Layout) -> tuple[str, ...]:
    dim = domain_dimension(layout.domain_name)
    return (dim, "channel") if len(layout.shape) == 2 else (dim, "channel", "realisation")


@functools.lru_cache(maxsize=256)
def _template(layout: _Layout, dtype: numpy.dtype, chunk_sizes: Tuple[int, ...]) -> xarray.Dataset:
    """The Dataset of a layout, its samples a stand-in that each copy replaces."""
    dims = _dims(layout)
    chunks = dict(zip(dims, chunk_sizes))
    variables = {}
    if "samples" not in layout.dropped:
        samples = xarray.Variable(dims, numpy.broadcast_to(numpy.zeros((), dtype), layout.shape))
        samples.encoding["preferred_chunks"] = chunks
        if layout.kind == "raw":
            samples.attrs["decoding"] = _DECODING.get(layout.format, "the stored value")
            if layout.format == -2:
                # netCDF-3 has no unsigned type: stored as int16 marked unsigned, 2 bytes a sample still.
                samples.encoding["_Unsigned"] = "true"
        variables["samples"] = samples
    coords: dict[str, xarray.Variable] = {}
    if dims[0] not in layout.dropped:
        coords[_UNINDEXED + dims[0]] = _domain_coordinate(layout, dims[0], chunks[dims[0]])
    coords.update((name, v) for name, v in _channel_coordinates(layout, chunks["channel"]).items()
                  if name.removeprefix(_UNINDEXED) not in layout.dropped)
    ds = xarray.Dataset(variables, coords=coords)
    # Renamed to their dimensions' names, these keep no index: see _UNINDEXED.
    return ds.rename_vars({name: name.removeprefix(_UNINDEXED) for name in coords if name.startswith(_UNINDEXED)})


def case_dataset(case: Any, handle: FileHandle, path: str, kind: str = "float64",
                 drop_variables: Iterable[str] = (), strict: bool = False) -> xarray.Dataset:
    """The Dataset of one case, its samples lazily backed by the file.

    Its attribute ``missing_values`` is the number of the case's values past
    the end of the file, known from the headers now, before anything is
    read (on a dask cluster, on the client); with strict, such a case is
    refused here with QvrDataError rather than read as zeros later."""
    missing = int(case.missing_values)
    if strict and missing:
        raise case._refusal(f"{missing} of the case's {case.realisations * case.channels * case.length} "
                            "values are not in it")
    layout = _layout_of(case, kind, frozenset(drop_variables or ()))
    chunks = tuple(preferred_chunks(layout.shape, _dims(layout)).values())
    count = chunk_count(layout.shape, chunks)
    if count > MOST_CHUNKS:
        raise QvrCaseTooLargeError(
            f"{path}: case {case.number}: its {' x '.join(map(str, layout.shape))} samples would be {count:,} "
            f"chunks of the file's layout, more than the {MOST_CHUNKS:,} a Dataset of it may have")
    dtype = case.raw_dtype if kind == "raw" else numpy.dtype(kind)
    template = _template(layout, dtype, chunks)
    if "samples" not in template:
        ds = template.copy()
    else:
        ds = template.copy(data={"samples": _lazy(QvrBackendArray(handle, int(case.number), layout.shape, kind,
                                                                  dtype, strict))})
        ds.variables["samples"].attrs["long_name"] = case.comment or "samples"
    ds.attrs = {
        "comment": case.comment,
        "domain_name": case.domain_name,
        "increment": float(case.increment),
        "domain_start": float(case.domain_start),
        "version": int(case.version),
        "format": int(case.format),
        "release": case.file.release,
        "file": path,
        "case": int(case.number),
        "missing_values": missing,
    }
    return ds


class QuivloadBackendEntrypoint(BackendEntrypoint):
    """Opens one case of a QVR file: ``engine="quivload"``, ``case=`` its
    number as the index shows it (1-based; may be left out for a file of one
    case), ``release=`` the reader's release, ``dtype=`` "float64" (the
    module's values), "float32", or "raw" (the stored values in their stored
    type, with each channel's range as the coordinates ``channel_min`` and
    ``channel_max``), ``encoding=`` the texts' codec as ``quivload.open``
    takes it (None: UTF-8 where a text is UTF-8, Latin-1 otherwise), and
    ``strict=True`` to refuse a case that has values past the end of the
    file (``attrs["missing_values"]``) with QvrDataError on opening."""

    description = "One case of a QUIVAR (QVR) file, read lazily"
    url = "https://quivload.invalid/python"  # no public home yet; xarray only shows it
    open_dataset_parameters = ("filename_or_obj", "drop_variables", "case", "release", "dtype", "encoding", "strict")

    def open_dataset(  # type: ignore[override]
        self,
        filename_or_obj: Any,
        *,
        drop_variables: Iterable[str] | None = None,
        case: int | None = None,
        release: str = "V05-05",
        dtype: Any = "float64",
        encoding: str | None = None,
        strict: bool = False,
    ) -> xarray.Dataset:
        kind = _value_kind(dtype)
        path, file = open_source(filename_or_obj, release, encoding=encoding)
        handle = FileHandle.of_open_file(file)
        try:
            if case is None:
                count = len(file)
                if count != 1:
                    raise ValueError(f"{path} holds {count} cases: say which with case=1 ... case={count}")
                case = 1
            ds = case_dataset(file.case(case), handle, path, kind, drop_variables or (), bool(strict))
        except BaseException:
            handle.close()
            raise
        ds.set_close(handle.close)
        return ds

    def guess_can_open(self, filename_or_obj: Any) -> bool:
        if not isinstance(filename_or_obj, (str, os.PathLike)):
            try:
                source = _sources.resolve(filename_or_obj)
            except TypeError:
                return False
            head = _sources.peek(source, _HEAD_BYTES)
            return source.name.lower().endswith(".qvr") if head is None else header_signature(head)
        path = os.fspath(filename_or_obj)
        if not isinstance(path, str):
            return False
        if _sources.is_url(path):
            return path.lower().endswith(".qvr")
        return path.lower().endswith(".qvr") or _starts_like_qvr(path)


# Enough of a file's start for a version-1 block's first channel entries
# (at most 9 channels) or a native header's numbers and domain name count.
_HEAD_BYTES = 8 + 8 * 9


def _starts_like_qvr(path: str) -> bool:
    """Whether a local regular file starts with a QVR case header whose
    numbers the reader would take. Anything else (a FIFO, a device, a file
    that cannot be read) is not looked into: opening a FIFO could wait."""
    try:
        if not stat.S_ISREG(os.stat(path).st_mode):
            return False
        fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | getattr(os, "O_CLOEXEC", 0))
    except (OSError, ValueError):
        return False
    try:
        if not stat.S_ISREG(os.fstat(fd).st_mode):
            return False
        head = os.pread(fd, _HEAD_BYTES, 0)
    except OSError:
        return False
    finally:
        os.close(fd)
    return header_signature(head)


def header_signature(head: bytes) -> bool:
    """Whether bytes start as a case header: version 1 with 1 to 9 channels,
    or 2 or 3, with counts of 0 or more, a sample format the reader knows
    and a domain name that fits its field."""
    if len(head) < 8:
        return False
    (version,) = struct.unpack_from("<i", head)
    if version == 1:
        (n,) = struct.unpack_from("<i", head, 4)
        if not 1 <= n <= 9 or len(head) < 8 + 8 * n:
            return False
        (length,) = struct.unpack_from("<i", head, 8)
        (fmt,) = struct.unpack_from("<i", head, 8 + 4 * n)
        return length >= 0 and fmt in _FORMATS
    if version not in (2, 3):
        return False
    if version == 3:
        if len(head) < 28:
            return False
        _, *counts, fmt, domain_chars = struct.unpack_from("<6i", head, 4)  # ndim, nrlzns, nchan, length
    else:
        if len(head) < 20:
            return False
        *counts, fmt, domain_chars = struct.unpack_from("<4i", head, 4)  # nchan, length
    return all(c >= 0 for c in counts) and fmt in _FORMATS and 0 <= domain_chars <= 63
