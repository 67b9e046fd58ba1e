"""A small program using the package as a typed caller would; the tests
check it with mypy --strict."""

import sys
from typing import Any, List, Optional

import numpy

import quivload


def channel_means(path: str, channel: str) -> List[float]:
    means: List[float] = []
    with quivload.open(path, encoding="cp1252", strict=True) as f:
        for case in f:
            if channel in case.channel_names:
                x: numpy.ndarray[Any, Any] = case.read(0, min(case.length, 1000), channels=[channel], dtype="float32")
                means.append(float(x.mean()))
    return means


def first_case(path: str) -> None:
    x, meta = quivload.load(path, dtype="raw", strict=False)
    print(x.shape, meta["comment"], meta["channel_min"], quivload.open(path, "V05-04").comments)
    case = quivload.open(path).case(1)
    lost: int = case.missing_values
    window: numpy.ndarray[Any, Any] = numpy.asarray(case[-100:, "left"]) + case.read(-100, dtype=numpy.float64)
    names: bytes = case.text_bytes.comment + b"".join(case.text_bytes.channel_names)
    print(lost, window.shape, names, case.dtype, case.ndim, len(case), numpy.asarray(case).shape)
    try:
        quivload.open(path).case(2).read(out=numpy.empty((1, 1), order="F"), strict=True)
    except FileNotFoundError as e:
        print(e.filename)
    except quivload.QvrError as e:
        module_text: Optional[str] = e.module_text
        print(e, module_text)


def catalogue(paths: List[str]) -> int:
    frame = quivload.catalog(paths, "V05-05", threads=2, encoding="latin-1")
    return len(frame[frame.missing_values > 0])


if __name__ == "__main__":
    print(channel_means(sys.argv[1], sys.argv[2]))
    first_case(sys.argv[1])
    print(catalogue(sys.argv[1:]))
