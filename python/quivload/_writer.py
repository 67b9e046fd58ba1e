"""Writing QVR files: :func:`write` for one case, :func:`create` for many
cases and for cases larger than memory, :func:`to_qvr` for xarray objects.

Every value is written exactly or refused before anything is written:
int8, int16 and bitmap take only the values they hold (integers in range;
0 and 1); float32 rounds each value once to the nearest float32 (a finite
value beyond float32's range is refused); scaled codes each value as the
nearest of the codes 0..65535 in its channel's range, so that every value
read back is within half a step, (max - min) / 65535 / 2, of the value
given. NaN and infinities are refused in every format but float32. A file
appears complete or not at all; ``append=True`` adds cases after the last
complete case of an existing file, and a failed append leaves the file as
it was.
"""

from __future__ import annotations

import numbers
import operator
import os
from typing import Any, Dict, List, Optional, Sequence, Union

import numpy

from . import _core

PathLike = Union[str, "os.PathLike[str]"]
Format = Union[str, int]

FORMATS = {"int8": 1, "int16": 2, "float32": 4, "scaled": -2, "bitmap": -1}

# The types the core writes from directly; others are taken as float64,
# which holds every value an exact format could hold.
_DIRECT = {numpy.dtype(t) for t in ("<f8", "<f4", "i1", "<i2", "<u2", "u1")}


def _format_code(format: Format) -> int:
    if isinstance(format, str):
        if format not in FORMATS:
            raise ValueError(f"format must be one of {', '.join(FORMATS)} or a format code, not {format!r}")
        return FORMATS[format]
    try:
        code = operator.index(format)
    except TypeError:
        raise ValueError(f"format must be one of {', '.join(FORMATS)} or a format code, not {format!r}") from None
    if code not in FORMATS.values():
        raise ValueError(f"format code {code} is none of 1, 2, 4, -2, -1")
    return code


def _samples_array(samples: Any) -> numpy.ndarray:
    a = numpy.asarray(samples)
    if a.dtype == numpy.bool_:
        a = a.view(numpy.uint8)
    elif a.dtype not in _DIRECT:
        if a.dtype.kind not in "biuf":
            raise ValueError(f"samples must be numbers, not {a.dtype}")
        a = a.astype(numpy.float64)
    if a.ndim == 1:
        a = a[:, None]
    if a.ndim not in (2, 3):
        raise ValueError(f"samples are (length, channels) or (length, channels, realisations), not {a.shape}")
    if not a.dtype.isnative:
        a = a.astype(a.dtype.newbyteorder("="))
    return a


def _ranges(value: Any, channels: int) -> List[float]:
    if value is None:
        return []
    if isinstance(value, numbers.Real):
        return [float(value)] * (1 if channels > 64 else channels)
    return [float(v) for v in numpy.asarray(value, dtype=numpy.float64).ravel()]


class _Meta:
    """A case's texts and numbers as the core takes them."""

    def __init__(self, encoding: str, *, length: int, channels: int, realisations: int, three_sizes: bool,
                 format: Format, comment: str = "", domain_name: str = "", increment: float = 1.0,
                 start: float = 0.0, channel_names: Optional[Sequence[str]] = None,
                 channel_min: Any = None, channel_max: Any = None, version: Optional[int] = None) -> None:
        if version is None:
            version = 3 if three_sizes or realisations > 1 else 2
        names: Sequence[str]
        if channel_names is None:
            names = []
        elif isinstance(channel_names, str):
            names = [channel_names]
        else:
            names = list(channel_names)
        self.description: Dict[str, Any] = {
            "version": operator.index(version),
            "ndim": 3 if three_sizes else 2,
            "realisations": realisations,
            "channels": channels,
            "length": length,
            "format": _format_code(format),
            "domain_name": self._text(domain_name, encoding, "domain_name"),
            "comment": self._text(comment, encoding, "comment"),
            "increment": float(increment),
            "start": float(start),
            "channel_names": [self._text(n, encoding, "channel_names") for n in names],
            "channel_min": _ranges(channel_min, channels),
            "channel_max": _ranges(channel_max, channels),
        }
        if (channel_min is None) != (channel_max is None):
            raise ValueError("channel_min and channel_max are given together, or neither")

    @staticmethod
    def _text(text: Any, encoding: str, what: str) -> bytes:
        if isinstance(text, bytes):
            return text
        if not isinstance(text, str):
            raise ValueError(f"{what} must be text, not {type(text).__name__}")
        try:
            return text.encode(encoding)
        except UnicodeEncodeError as e:
            raise ValueError(f"{what} {text!r} cannot be encoded as {encoding}: {e.reason}") from None


class CaseWriter:
    """One case being written in blocks of rows: ``with w.case(...) as c:
    c.write(block)``. Each block is (rows, channels[, realisations]) and
    follows the one before; a block refused leaves the case as it was.
    Closing the case before its length is written raises ValueError, and the
    case is not kept."""

    def __init__(self, writer: "Writer", meta: _Meta) -> None:
        self._writer = writer
        self._core = writer._live()
        self._description = meta.description
        self._open = True
        self._core.begin(self._description)

    @property
    def written(self) -> int:
        """Samples per channel written so far."""
        return int(self._core.written)

    def write(self, block: Any) -> None:
        """Writes the next rows of every channel (and realisation)."""
        if not self._open:
            raise ValueError(f"{self._writer.path}: the case is closed")
        self._core.write_rows(_samples_array(block))

    def close(self) -> None:
        """Completes the case: raises ValueError (and keeps nothing of the
        case) if fewer samples than its length were written."""
        if self._open:
            self._open = False
            self._writer._case = None
            self._core.end_case()

    def _drop(self) -> None:
        if self._open:
            self._open = False
            self._writer._case = None
            self._core.drop_case()

    def __enter__(self) -> "CaseWriter":
        return self

    def __exit__(self, exc_type: Any, *exc: object) -> None:
        if exc_type is not None:
            self._drop()
        else:
            self.close()


class Writer:
    """A QVR file being written, made by :func:`create`. Cases go in with
    :meth:`write_case` or, in blocks of rows, :meth:`case`. As a context
    manager it puts the file in place when the block ends normally and
    leaves no trace of its cases when it ends with an exception; without
    one, call :meth:`close` (or :meth:`abort`)."""

    def __init__(self, path: PathLike, append: bool = False, encoding: str = "utf-8") -> None:
        self.path = os.fspath(path)
        self.encoding = encoding
        self._core: Optional[Any] = _core.CoreWriter(self.path, bool(append))
        self._case: Optional[CaseWriter] = None

    def _live(self) -> Any:
        if self._core is None:
            raise ValueError(f"{self.path}: the file is closed")
        if self._case is not None:
            raise ValueError(f"{self.path}: a case is open: close it before the next")
        return self._core

    def write_case(self, samples: Any, *, format: Format, **meta: Any) -> None:
        """Writes one case: ``samples`` (length, channels) or (length,
        channels, realisations); ``meta`` as :func:`write` takes it."""
        core = self._live()
        a = _samples_array(samples)
        realisations = a.shape[2] if a.ndim == 3 else 1
        m = _Meta(self.encoding, length=a.shape[0], channels=a.shape[1], realisations=realisations,
                  three_sizes=a.ndim == 3, format=format, **meta)
        if a.ndim == 2 and m.description["ndim"] == 3:
            a = a[:, :, None]
        core.write_case(m.description, a)

    def case(self, length: int, channels: int, realisations: int = 1, *, format: Format,
             **meta: Any) -> CaseWriter:
        """A case of ``length`` samples of ``channels`` channels (and
        ``realisations``) to be written in blocks of rows. A scaled case
        needs its ``channel_min`` and ``channel_max`` here."""
        m = _Meta(self.encoding, length=operator.index(length), channels=operator.index(channels),
                  realisations=operator.index(realisations), three_sizes=operator.index(realisations) > 1,
                  format=format, **meta)
        c = CaseWriter(self, m)
        self._case = c
        return c

    def close(self) -> None:
        """Puts the file in place (a case still open is not kept)."""
        if self._core is not None:
            if self._case is not None:
                self._case._drop()
            core, self._core = self._core, None
            core.commit()

    def abort(self) -> None:
        """Leaves no trace: no new file, or the appended file as it was."""
        if self._core is not None:
            core, self._core = self._core, None
            self._case = None
            core.abandon()

    @property
    def closed(self) -> bool:
        return self._core is None

    def __enter__(self) -> "Writer":
        return self

    def __exit__(self, exc_type: Any, *exc: object) -> None:
        if exc_type is not None:
            self.abort()
        else:
            self.close()

    def __del__(self) -> None:
        # A writer dropped without close() keeps nothing.
        if getattr(self, "_core", None) is not None:
            self.abort()


def create(path: PathLike, append: bool = False, encoding: str = "utf-8") -> Writer:
    """A :class:`Writer` of a new file (replacing one of that name only once
    complete), or, with ``append=True``, of cases added to an existing file
    (created when missing). A file that is no QVR file or whose last case is
    damaged is refused (``QvrHeaderError``) and left as it was."""
    return Writer(path, append=append, encoding=encoding)


def write(path: PathLike, samples: Any, *, format: Format, comment: str = "", domain_name: str = "",
          increment: float = 1.0, start: float = 0.0, channel_names: Optional[Sequence[str]] = None,
          channel_min: Any = None, channel_max: Any = None, version: Optional[int] = None,
          append: bool = False, encoding: str = "utf-8") -> None:
    """Writes one case to ``path``.

    ``samples``: array-like (length, channels), or (length, channels,
    realisations) for version 3. ``format``: "int8", "int16", "float32",
    "scaled" or "bitmap", or the format code. ``channel_names``: one per
    channel (one for more than 64). ``channel_min``/``channel_max``: each
    channel's range, a number for all of them, or None for the data's own;
    scaled codes into them and refuses a value outside. ``version``: 2 or
    3 (None: 3 for three-dimensional samples). Texts are encoded with
    ``encoding`` and refused when too long for their field (domain name 63
    bytes, comment 511, channel name 79). Raises ValueError for anything
    refused, OSError where the file cannot be written.
    """
    with create(path, append=append, encoding=encoding) as w:
        w.write_case(samples, format=format, comment=comment, domain_name=domain_name, increment=increment,
                     start=start, channel_names=channel_names, channel_min=channel_min, channel_max=channel_max,
                     version=version)


# Rows of a lazily read array written at a time by to_qvr.
_TO_QVR_ROWS = 1 << 18


def _regular_domain(coord: Any) -> Optional[tuple]:
    attrs = coord.attrs
    if "increment" in attrs and "domain_start" in attrs:
        return float(attrs["domain_start"]), float(attrs["increment"])
    values = numpy.asarray(coord.values, dtype=numpy.float64)
    if values.size == 0:
        return None
    if values.size == 1:
        return float(values[0]), 1.0
    steps = numpy.diff(values)
    increment = float(steps[0])
    if not numpy.allclose(steps, increment, rtol=1e-6, atol=0):
        raise ValueError(f"the domain coordinate {coord.name!r} is not regular: a case has one increment")
    return float(values[0]), increment


def to_qvr(obj: Any, path: PathLike, *, format: Optional[Format] = None, append: bool = False,
           encoding: str = "utf-8", **meta: Any) -> None:
    """Writes an xarray DataArray, or the ``samples`` of a Dataset the
    quivload engine opened, as one case.

    Its dimensions are (domain, "channel"[, "realisation"]); the increment
    and start come from a regular domain coordinate, the channel names from
    ``channel``, the comment, domain name and format from the attributes
    (``meta`` overrides any of them, as :func:`write` takes them). The
    samples are read and written a block of rows at a time.
    """
    import xarray

    if isinstance(obj, xarray.Dataset):
        if "samples" in obj.data_vars:
            da = obj["samples"]
        elif len(obj.data_vars) == 1:
            da = next(iter(obj.data_vars.values()))
        else:
            raise ValueError("a Dataset of one variable, or one holding 'samples', is written")
        attrs = {**da.attrs, **obj.attrs}
    elif isinstance(obj, xarray.DataArray):
        da = obj
        attrs = dict(da.attrs)
    else:
        raise ValueError(f"to_qvr writes an xarray DataArray or Dataset, not {type(obj).__name__}")
    if "channel" not in da.dims:
        da = da.expand_dims("channel", axis=1)
    rest = [d for d in da.dims if d not in ("channel", "realisation")]
    if len(rest) != 1:
        raise ValueError(f"the samples run along one domain dimension, not {rest}")
    dim = rest[0]
    order = [dim, "channel"] + (["realisation"] if "realisation" in da.dims else [])
    da = da.transpose(*order)

    found: Dict[str, Any] = {}
    numbered = dim in da.coords and da.coords[dim].attrs.get("long_name") == "sample number"
    if dim in da.coords and not numbered:
        domain = _regular_domain(da.coords[dim])
        if domain is not None:
            found["start"], found["increment"] = domain
    elif "increment" in attrs:
        # Samples numbered because the case's own numbers do not tell them
        # apart: those numbers are the attributes'.
        found["increment"] = float(attrs["increment"])
        found["start"] = float(attrs.get("domain_start", 0.0))
    found["domain_name"] = str(attrs.get("domain_name", "" if dim == "sample" else dim))
    found["comment"] = str(attrs.get("comment", ""))
    if "channel" in da.coords:
        channel = da.coords["channel"]
        if channel.dtype.kind in "OUS":
            found["channel_names"] = [str(n) for n in channel.values]
        elif "ensemble_name" in channel.attrs:
            found["channel_names"] = [str(channel.attrs["ensemble_name"])]
    if attrs.get("version") in (2, 3):
        found["version"] = int(attrs["version"])
    if format is None:
        format = attrs.get("format")
        if format is None:
            raise ValueError("give format=: the object's attributes do not say it")
        format = int(format)
    found.update(meta)

    length = da.shape[0]
    channels = da.shape[1]
    realisations = da.shape[2] if da.ndim == 3 else 1
    code = _format_code(format)
    if code == FORMATS["scaled"] and found.get("channel_min") is None:
        # The ranges of the data, per channel (one for an ensemble), first.
        axes = [d for d in da.dims if d != "channel"]
        if channels > 64:
            found["channel_min"], found["channel_max"] = float(da.min()), float(da.max())
        else:
            found["channel_min"] = da.min(axes).values.tolist()
            found["channel_max"] = da.max(axes).values.tolist()
    with create(path, append=append, encoding=encoding) as w:
        with w.case(length, channels, realisations, format=code, **found) as c:
            for first in range(0, length, _TO_QVR_ROWS):
                c.write(numpy.asarray(da[first:first + _TO_QVR_ROWS].values))
