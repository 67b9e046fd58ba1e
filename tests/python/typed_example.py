"""A small program using the package as a typed caller would; the tests
check it with mypy --strict."""

import sys
from typing import Any, List

import numpy

import quivload


def channel_means(path: str, channel: str) -> List[float]:
    means: List[float] = []
    with quivload.open(path) as f:
        for case in f:
            if channel in case.channel_names:
                x: numpy.ndarray[Any, Any] = case.read(0, min(case.length, 1000), channels=[channel], dtype="float32")
                means.append(float(x.mean()))
    return means


def first_case(path: str) -> None:
    x, meta = quivload.load(path, 1, dtype="raw")
    print(x.shape, meta["comment"], quivload.open(path).comments)
    try:
        quivload.open(path).case(2).read(out=numpy.empty((1, 1), order="F"))
    except quivload.QvrError as e:
        print(e)


if __name__ == "__main__":
    print(channel_means(sys.argv[1], sys.argv[2]))
    first_case(sys.argv[1])
