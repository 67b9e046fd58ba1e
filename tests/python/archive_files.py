"""QVR files written byte by byte for the archive tests (xarray, dask, catalogue).

Written here from the layout, not through quivload, so that a fault in the
package cannot hide itself by writing what it reads.
"""

from __future__ import annotations

import math
import os
import struct
from dataclasses import dataclass, field
from pathlib import Path
from typing import Sequence

import numpy

STORED = {1: "<i1", 2: "<i2", 4: "<f4", -2: "<u2"}


@dataclass
class Case:
    values: numpy.ndarray  # (length, channels[, realisations]) of stored values; bool for bitmaps
    format: int = 2
    version: int = 2
    comment: str = ""
    domain_name: str = "time"
    increment: float = 0.5
    start: float = 10.0
    names: Sequence[str] | None = None
    ranges: Sequence[tuple[float, float]] | None = None
    ndim: int | None = None

    @property
    def length(self) -> int:
        return self.values.shape[0]

    @property
    def channels(self) -> int:
        return self.values.shape[1]

    @property
    def realisations(self) -> int:
        return self.values.shape[2] if self.values.ndim == 3 else 1

    def channel_names(self) -> list[str]:
        return list(self.names) if self.names is not None else [f"ch{c + 1}" for c in range(self.channels)]

    def physical(self) -> numpy.ndarray:
        """What a reader gives back in double precision."""
        v = self.values.astype(numpy.float64)
        if self.format == -2:
            lo, hi = numpy.array(self.channel_ranges(), dtype=numpy.float64).T
            shape = (1, -1) + (1,) * (v.ndim - 2)
            v = lo.reshape(shape) + (hi - lo).reshape(shape) * v / 65535.0
        return v

    def channel_ranges(self) -> list[tuple[float, float]]:
        return list(self.ranges) if self.ranges is not None else [(-1.0, 1.0)] * self.channels


def _text(t: str) -> bytes:
    b = t.encode()
    return struct.pack("<i", len(b)) + b


def native_header(case: Case) -> bytes:
    out = struct.pack("<i", case.version)
    if case.version == 3:
        ndim = case.ndim if case.ndim is not None else (3 if case.values.ndim == 3 else 2)
        out += struct.pack("<ii", ndim, case.realisations)
    out += struct.pack("<iii", case.channels, case.length, case.format)
    out += _text(case.domain_name) + struct.pack("<ff", case.increment, case.start) + _text(case.comment)
    stored = case.channels if case.channels <= 64 else 1
    names = case.channel_names()[:stored]
    ranges = case.channel_ranges()[:stored]
    out += b"".join(_text(n) for n in names)
    out += struct.pack(f"<{stored}d", *[r[0] for r in ranges]) + struct.pack(f"<{stored}d", *[r[1] for r in ranges])
    return out


def native_block(case: Case) -> bytes:
    v = case.values
    # The block runs sample fastest, then channel, then realisation: Fortran order.
    flat = numpy.asfortranarray(v).ravel(order="F")
    if case.format == -1:
        return numpy.packbits(flat.astype(bool), bitorder="little").tobytes()
    return flat.astype(STORED[case.format]).tobytes()


def vms_case(case: Case) -> bytes:
    n = case.channels
    out = struct.pack("<ii", 1, n)
    out += struct.pack(f"<{n}i", *[case.length] * n) + struct.pack(f"<{n}i", *[case.format] * n)
    out += case.domain_name.encode().ljust(8)[:8] * n
    out += struct.pack(f"<{n}f", *[case.increment] * n) + struct.pack(f"<{n}f", *[case.start] * n)
    out += bytes(4 * n)
    out += b"".join(name.encode().ljust(16, b"\0")[:16] for name in case.channel_names())
    out += case.comment.encode().ljust(80, b"\0")[:80]
    out = out.ljust(512, b"\0")
    for c in range(n):
        run = case.values[:, c].astype(STORED[case.format]).tobytes()
        out += run + bytes(-len(run) % 512)
    return out


def case_bytes(case: Case) -> bytes:
    if case.version == 1:
        return vms_case(case)
    return native_header(case) + native_block(case)


def write(path: Path, cases: Sequence[Case], tail: bytes = b"", cut: int = 0) -> Path:
    data = b"".join(case_bytes(c) for c in cases) + tail
    path.write_bytes(data[: len(data) - cut] if cut else data)
    return path


def sparse(path: Path, length: int, channels: int, comment: str = "", cases: int = 1) -> Path:
    """A file of `cases` int16 cases of `length` samples whose
    blocks are holes: zeros that cost no disk, for cases of any size."""
    small = Case(numpy.zeros((1, channels), numpy.int16), comment=comment)
    one = native_header(small)
    fields = struct.pack("<iii", channels, 1, 2)
    header = one.replace(fields, struct.pack("<iii", channels, length, 2), 1)
    block = 2 * length * channels
    with open(path, "wb") as f:
        for _ in range(cases):
            f.write(header)
            f.seek(block, os.SEEK_CUR)
        f.truncate(f.tell())
    return path


def ramp(length: int, channels: int, realisations: int = 0, seed: int = 0, fmt: int = 2) -> numpy.ndarray:
    rng = numpy.random.default_rng(seed)
    shape = (length, channels) + ((realisations,) if realisations else ())
    if fmt == -1:
        return rng.integers(0, 2, shape).astype(bool)
    if fmt == 4:
        return rng.standard_normal(shape).astype(numpy.float32)
    lo, hi = {1: (-128, 127), 2: (-32768, 32767), -2: (0, 65535)}[fmt]
    return rng.integers(lo, hi, shape, endpoint=True).astype(STORED[fmt])


def bad_version_header() -> bytes:
    return struct.pack("<i", 7) + bytes(40)


@dataclass
class Fixture:
    """One archive file and what a reader must find in it."""

    name: str
    cases: list[Case]
    tail: bytes = b""
    cut: int = 0
    statuses: list[str] = field(default_factory=list)  # per case the catalogue shows, "" for a sound one
    extra_status: str | None = None  # a last row with no header (a rejected one), None: no such row

    def write(self, folder: Path) -> Path:
        return write(folder / f"{self.name}.qvr", self.cases, self.tail, self.cut)


def fixtures() -> list[Fixture]:
    """Every layout the archive code must carry: each version and format, VMS,
    realisations, more than 64 channels, empty texts and damaged endings."""
    return [
        Fixture("int16", [Case(ramp(37, 3, seed=1), comment="run a", names=["p1", "p2", "p3"])], statuses=[""]),
        Fixture(
            "formats",
            [
                Case(ramp(20, 2, seed=2, fmt=1), format=1, comment="bytes"),
                Case(ramp(21, 2, seed=3, fmt=4), format=4, comment="floats", domain_name="Frequency"),
                Case(ramp(19, 2, seed=4, fmt=-2), format=-2, ranges=[(0.0, 10.0), (-5.0, 5.0)]),
                Case(ramp(13, 3, seed=5, fmt=-1), format=-1, comment="bits", increment=0.0),
            ],
            statuses=["", "", "", ""],
        ),
        Fixture(
            "realisations",
            [Case(ramp(11, 2, 3, seed=6), version=3, comment="three", domain_name="")],
            statuses=[""],
        ),
        Fixture(
            "vms",
            [
                Case(ramp(300, 2, seed=7), version=1, domain_name="TIME", comment="vms int", names=["a", "b"]),
                Case(ramp(128, 1, seed=8, fmt=4), version=1, format=4, domain_name="FREQ", names=["f"]),
            ],
            statuses=["", ""],
        ),
        Fixture("many_channels", [Case(ramp(5, 66, seed=9), names=["bus"] + [""] * 65)], statuses=[""]),
        Fixture("empty_texts", [Case(ramp(4, 1, seed=10), domain_name="", names=[""], increment=math.nan)],
                statuses=[""]),
        Fixture(
            "short",
            [Case(ramp(10, 2, seed=11), comment="whole"), Case(ramp(50, 2, seed=12), comment="cut")],
            cut=7,
            statuses=["", "the data block is cut short: the file holds 96 of its 100 stored values"],
        ),
        Fixture(
            "bad_later_header",
            [Case(ramp(6, 1, seed=13), comment="first"), Case(ramp(6, 1, seed=14), comment="second")],
            tail=bad_version_header(),
            statuses=["", ""],
            extra_status="the headers end here (Warning: Bad QVR version number): nothing after case 2 is read",
        ),
    ]
