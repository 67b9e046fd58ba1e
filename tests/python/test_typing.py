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


def test_a_misuse_is_caught(tmp_path):
    bad = tmp_path / "bad.py"
    bad.write_text("import quivload\n\nn: str = len(quivload.open('x'))\nquivload.open('x').case('1')\n")
    run = mypy(bad, tmp_path)
    assert run.returncode == 1
    assert "bad.py:3: error: Incompatible types in assignment" in run.stdout
    assert 'bad.py:4: error: Argument 1 to "case" of "File" has incompatible type "str"' in run.stdout
