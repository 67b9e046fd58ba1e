"""The package's types: a program using it passes mypy --strict, and one
misusing it does not (the types are the package's, not Any)."""

import pathlib
import subprocess
import sys


def mypy(path, cache):
    return subprocess.run([sys.executable, "-m", "mypy", "--strict", "--no-incremental", "--cache-dir", str(cache),
                           str(path)], capture_output=True, text=True, timeout=300)


def test_a_typed_program_passes_mypy_strict(tmp_path):
    run = mypy(pathlib.Path(__file__).with_name("typed_example.py"), tmp_path)
    assert run.returncode == 0, run.stdout + run.stderr


MISUSES = {
    "n: str = len(quivload.open('x'))":
        'error: Incompatible types in assignment (expression has type "int", variable has type "str")',
    "quivload.open('x').case('1')":
        'error: Argument 1 to "case" of "File" has incompatible type "str"',
    "quivload.open('x').case(1).read(dtype='int16')":
        'error: Argument "dtype" to "read" of "Case" has incompatible type',
    "quivload.open('x', release='V06')":
        'error: Argument "release" to "open" has incompatible type',
    "quivload.load('x', encoding=8)":
        'error: Argument "encoding" to "load" has incompatible type "int"',
    "m: int = quivload.open('x').case(1).text_bytes.comment":
        'error: Incompatible types in assignment (expression has type "bytes"',
    "d: int = quivload.catalog(['x'], client=object())":
        'error: Incompatible types in assignment (expression has type "DataFrame"',
}


def test_each_misuse_is_caught(tmp_path):
    bad = tmp_path / "bad.py"
    bad.write_text("import quivload\n\n" + "\n".join(MISUSES) + "\n")
    run = mypy(bad, tmp_path)
    assert run.returncode == 1
    for line, (code, error) in enumerate(MISUSES.items(), 3):
        assert f"bad.py:{line}: {error}" in run.stdout, code


def test_the_version_is_the_cmake_projects():
    # One place holds it: CMakeLists.txt's project(); the package and its
    # metadata take it from there.
    import importlib.metadata
    import re
    from pathlib import Path

    import quivload

    cmake = (Path(__file__).resolve().parents[2] / "CMakeLists.txt").read_text()
    (version,) = re.findall(r"project\(\s*quivload\s+VERSION\s+([0-9.]+)", cmake)
    assert quivload.__version__ == version == importlib.metadata.version("quivload")
