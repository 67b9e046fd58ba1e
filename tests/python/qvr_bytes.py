"""QVR files built byte by byte for the tests, independently of the
package's reader: native cases (versions 2 and 3) and VMS cases."""

import struct

import numpy

STORED = {1: "<i1", 2: "<i2", 4: "<f4", -2: "<u2", -1: "u1"}


def counted(text):
    data = text.encode("latin-1") if isinstance(text, str) else text
    return struct.pack("<i", len(data)) + data


def native_case(data=b"", *, version=2, ndim=2, nrlzns=1, nchan=1, length=0, fmt=2, domain="", incr=1.0,
                start=0.0, comment="", names=None, mins=None, maxs=None):
    """One native case: header, then `data` (bytes, or values in block
    order written in the format's stored type)."""
    stored = 1 if nchan > 64 else max(nchan, 0)
    names = list(names or []) + [""] * (stored - len(names or []))
    mins = list(mins or []) + [0.0] * (stored - len(mins or []))
    maxs = list(maxs or []) + [0.0] * (stored - len(maxs or []))
    out = struct.pack("<i", version)
    if version == 3:
        out += struct.pack("<ii", ndim, nrlzns)
    out += struct.pack("<iii", nchan, length, fmt) + counted(domain) + struct.pack("<ff", incr, start)
    out += counted(comment) + b"".join(counted(n) for n in names)
    out += struct.pack(f"<{stored}d", *mins) + struct.pack(f"<{stored}d", *maxs)
    if not isinstance(data, (bytes, bytearray)):
        data = numpy.asarray(data).astype(STORED[fmt]).tobytes()
    return out + bytes(data)


def vms_case(columns, *, fmt=2, domain="", incr=1.0, start=0.0, comment="", names=None):
    """One VMS case: a 512-byte header block, then one run per channel
    (a column of `columns`, length by channels) padded to 512 bytes."""
    columns = numpy.asarray(columns)
    length, n = columns.shape
    names = list(names or []) + [""] * (n - len(names or []))

    def field(text, width):
        return text.encode("latin-1").ljust(width, b" ")[:width]

    out = struct.pack("<ii", 1, n) + struct.pack(f"<{n}i", *[length] * n) + struct.pack(f"<{n}i", *[fmt] * n)
    out += b"".join(field(domain, 8) for _ in range(n))
    out += struct.pack(f"<{n}f", *[incr] * n) + struct.pack(f"<{n}f", *[start] * n)
    out += struct.pack(f"<{n}i", *range(1001, 1001 + n)) + b"".join(field(x, 16) for x in names)
    out += field(comment, 80) + bytes(max(0, 424 - 44 * n))
    for k in range(n):
        run = columns[:, k].astype(STORED[fmt]).tobytes()
        out += run + bytes(-len(run) % 512)
    return out
