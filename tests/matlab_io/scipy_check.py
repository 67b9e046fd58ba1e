"""Loads the files of "mat4_peer write" and "mat4_peer write-pieces" with
scipy.io.loadmat and checks every variable: class, shape and exact values.

Usage: scipy_check.py SAVEMAT_FILE PIECES_FILE. Exits 77 (skipped) when
scipy is not installed."""
import sys

try:
    import numpy as np
    import scipy.io
except ImportError:
    print("scipy is not installed (Debian: python3-scipy)")
    sys.exit(77)


def load(path, **options):
    variables = scipy.io.loadmat(path, **options)
    return {k: v for k, v in variables.items() if not k.startswith("__")}


def check_matrix(variables, name, expected):
    expected = np.array(expected)
    actual = variables[name]
    assert actual.dtype == expected.dtype, f"{name}: {actual.dtype}, not {expected.dtype}"
    assert actual.shape == expected.shape, f"{name}: shape {actual.shape}, not {expected.shape}"
    # Element by element and bit for bit.
    assert actual.tobytes(order="F") == expected.tobytes(order="F"), f"{name}: {actual!r}"


def check_text(path, name, codes, shape):
    # As characters: the shape as stored and one code per element.
    chars = load(path, chars_as_strings=False)[name]
    assert chars.shape == shape, f"{name}: shape {chars.shape}, not {shape}"
    assert [ord(c) for c in chars.flatten(order="F")] == codes, f"{name}: {chars!r}"
    # As users see it by default: one string, or none for the empty text.
    strings = load(path)[name]
    expected = [bytes(codes).decode("latin-1")] if codes else []
    assert list(strings) == expected, f"{name}: {strings!r}"


def main(savemat_file, pieces_file):
    whole = load(savemat_file)
    assert sorted(whole) == ["a", "s", "scalar_value", "z"], sorted(whole)
    check_matrix(whole, "a", [[1.0, -2.5, 0.1], [4.0, 1e300, -6.0]])
    check_matrix(whole, "z", [[1 + 2j, 3 - 0.5j], [complex(0, -4), 7 + 0j]])
    check_matrix(whole, "scalar_value", [[-0.25]])
    check_text(savemat_file, "s", list(b"Hello, Octave!"), (1, 14))

    pieces = load(pieces_file)
    assert sorted(pieces) == ["e", "m", "many", "none", "t", "u", "z"], sorted(pieces)
    check_matrix(pieces, "m", [[0.5, -1.0], [2.0, 1e-300], [-3.25, 7.0]])
    check_matrix(pieces, "z", [[1 + 2j, 3 - 0.5j], [complex(0, -4), 7 + 0j]])
    check_matrix(pieces, "many", np.arange(3000.0).reshape((1000, 3), order="F") / 8 - 100)
    check_matrix(pieces, "none", np.zeros((0, 3)))
    check_text(pieces_file, "t", list(b"Written in pieces"), (1, 17))
    check_text(pieces_file, "e", [], (0, 0))
    check_text(pieces_file, "u", [99, 97, 102, 195, 169], (1, 5))
    print("scipy read all variables")


if __name__ == "__main__":
    main(*sys.argv[1:])
