"""Loads every MAT file that compare_with_module.m checked with
scipy.io.loadmat, and compares each variable exactly (dtype, shape, the
bits of every double and single, every integer and character) with what
the module returned, in the type each is stored in, as the .expected files
in the work folder record it.

Usage: scipy_compare.py WORK_FOLDER. Exits 77 (skipped) without scipy."""
import glob
import os
import struct
import sys

try:
    import numpy as np
    import scipy.io
except ImportError:
    print("scipy is not installed (Debian: python3-scipy)")
    sys.exit(77)


def expected_files(work):
    """{mat file: {name: (kind, rows, cols, values)}} from every .expected file."""
    files = {}
    for path in sorted(glob.glob(os.path.join(work, "*.expected"))):
        current = None
        with open(path) as f:
            for line in f:
                words = line.split()
                if words[0] == "file":
                    current = files.setdefault(words[1], {})
                elif words[0] == "var":
                    name, kind, rows, cols = words[1], words[2], int(words[3]), int(words[4])
                    current[name] = (kind, rows, cols, words[5:])
    return files


# The stored type of a numeric variable: its numpy dtype, and how an
# element is written in the .expected file (the bits in hex, or decimal).
KINDS = {
    "double": (np.float64, "<Q"),
    "single": (np.float32, "<I"),
    "int16": (np.int16, None),
    "uint16": (np.uint16, None),
    "uint8": (np.uint8, None),
}


def check_numeric(name, kind, actual, rows, cols, values):
    dtype, bits = KINDS[kind]
    assert actual.dtype == dtype, f"{name}: dtype {actual.dtype}, not {np.dtype(dtype)}"
    assert actual.shape == (rows, cols), f"{name}: shape {actual.shape}, not {(rows, cols)}"
    if bits:
        expected = b"".join(struct.pack(bits, int(h, 16)) for h in values)
        stored = actual.astype(np.dtype(dtype).newbyteorder("<")).tobytes(order="F")
        assert stored == expected, f"{name}: values differ"
    else:
        assert actual.flatten(order="F").tolist() == [int(v) for v in values], f"{name}: values differ"


def check_text(name, chars, strings, rows, cols, codes):
    # As characters: the stored shape and one code per element.
    assert chars.shape == (rows, cols), f"{name}: shape {chars.shape}, not {(rows, cols)}"
    assert [ord(c) for c in chars.flatten(order="F")] == [int(c) for c in codes], f"{name}: {chars!r}"
    # As users see it by default: one string, none for the empty text.
    text = bytes(int(c) for c in codes).decode("latin-1")
    assert list(strings) == ([text] if codes else []), f"{name}: {strings!r}"


def main(work):
    files = expected_files(work)
    assert files, f"no .expected files in {work}"
    variables = 0
    for mat, expected in files.items():
        plain = {k: v for k, v in scipy.io.loadmat(mat).items() if not k.startswith("__")}
        chars = {k: v for k, v in scipy.io.loadmat(mat, chars_as_strings=False).items() if not k.startswith("__")}
        assert sorted(plain) == sorted(expected), f"{mat}: {sorted(plain)} against {sorted(expected)}"
        for name, (kind, rows, cols, values) in expected.items():
            where = f"{os.path.basename(mat)}: {name}"
            if kind == "char":
                check_text(where, chars[name], plain[name], rows, cols, values)
            else:
                check_numeric(where, kind, plain[name], rows, cols, values)
            variables += 1
    print(f"scipy read {variables} variables of {len(files)} files as the module gives them")


if __name__ == "__main__":
    main(sys.argv[1])
