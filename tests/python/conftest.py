"""Shared fixtures: QVR files of every kind, and what the Octave module
returns for each of their cases (one octave-cli run per release)."""

import atexit
import functools
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

import numpy
import pytest
import scipy.io
from hypothesis import settings

# The suite's property tests draw the same examples on every run, so that a
# run of the suite judges the tree and not its luck, and keep no example
# database in the tree. HYPOTHESIS_PROFILE=explore draws new ones on each
# run, to look for faults.
settings.register_profile("suite", derandomize=True, database=None)
settings.register_profile("explore", database=None)
settings.load_profile(os.environ.get("HYPOTHESIS_PROFILE", "suite"))

HERE = pathlib.Path(__file__).resolve().parent
SOURCE = HERE.parent.parent
sys.path.insert(0, str(HERE))

from qvr_bytes import native_case, vms_case  # noqa: E402

RELEASES = ["V05-05", "V05-04"]
FIXTURES = ["formats", "vms", "realisations", "many_channels", "texts", "short", "damaged_end", "cut_header",
            "empty"]
RANDOM_SEEDS = list(range(6))
FILE_SETS = FIXTURES + [f"random{seed}" for seed in RANDOM_SEEDS]


def random_file(seed):
    """Cases of every version and format with random sizes, texts and
    values; some files end inside a block or a header. A second generator
    adds what the first never made (so that the first's files stay as they
    were): version-3 matrices of no realisation, and signalling NaNs."""
    rng = numpy.random.default_rng(seed)
    extra = numpy.random.default_rng(seed + 1000)
    out = b""
    for _ in range(int(rng.integers(1, 7))):
        kind = rng.choice(["native", "native", "v3", "vms"])
        comment = "".join(rng.choice(list("abc |%sé"), int(rng.integers(0, 12))))
        if kind == "vms":
            fmt = int(rng.choice([2, 4]))
            length, nchan = int(rng.integers(0, 300)), int(rng.integers(1, 6))
            values = rng.integers(-32768, 32767, (length, nchan)) if fmt == 2 else rng.normal(0, 1e3, (length, nchan))
            out += vms_case(values, fmt=fmt, comment=comment, names=[f"c{k}" for k in range(nchan)],
                            incr=float(rng.random()), start=float(rng.normal()))
            continue
        fmt = int(rng.choice([1, 2, 4, -2, -1]))
        nchan = int(rng.choice([1, 2, 3, 7, 65, 70]))
        length = int(rng.integers(0, 40))
        nrlzns = int(rng.integers(1, 4)) if kind == "v3" else 1
        ndim = int(rng.choice([2, 3])) if kind == "v3" else 2
        if kind == "v3" and ndim == 2 and extra.random() < 0.5:
            nrlzns = 0
        n = nchan * length * nrlzns
        if fmt == -1:
            data = rng.integers(0, 256, (n + 7) // 8).astype(numpy.uint8).tobytes()
        elif fmt == 4:
            f = rng.normal(0, 1e6, n).astype("<f4")
            f[rng.random(n) < 0.05] = numpy.nan
            bits = f.view("<u4")
            bits[extra.random(n) < 0.05] = extra.choice([0x7F800001, 0xFF800001, 0x7FBFFFFF], 1)
            data = f.tobytes()
        else:
            data = rng.integers(0, 256, n * abs(fmt)).astype(numpy.uint8).tobytes()
        stored = 1 if nchan > 64 else nchan
        out += native_case(data, version=3 if kind == "v3" else 2, ndim=ndim, nrlzns=nrlzns, nchan=nchan,
                           length=length, fmt=fmt, comment=comment, domain="t" * int(rng.integers(0, 3)),
                           names=[f"n{k}" for k in range(stored)], mins=list(rng.normal(0, 10, stored)),
                           maxs=list(rng.normal(50, 10, stored)), incr=float(rng.random()))
    if seed % 3 == 2:
        out = out[:len(out) - int(rng.integers(1, 40))]
    return out


def octave_paths():
    module_dir = os.environ.get("QUIVLOAD_MODULE_DIR", str(SOURCE / "build" / "debug" / "octave"))
    octave = os.environ.get("QUIVLOAD_OCTAVE_CLI", "octave-cli")
    return octave, module_dir


@functools.lru_cache(maxsize=None)
def _module_outputs(module_dir, octave):
    """One octave-cli run per release for the whole test run: the module's
    outputs of every file set, kept in a folder removed when Python ends."""
    top = pathlib.Path(tempfile.mkdtemp(prefix="quivload-module-"))
    atexit.register(shutil.rmtree, top, True)
    results = {}
    for release in RELEASES:
        work = top / release
        work.mkdir()
        for seed in RANDOM_SEEDS:
            (work / f"random{seed}.qvr").write_bytes(random_file(seed))
        subprocess.run([octave, "--no-gui", "--norc", "--no-history", "--quiet",
                        "--path", str(SOURCE / "tests" / "octave"), "--path", str(SOURCE / "tests" / "qvr2mat"),
                        str(HERE / "module_outputs.m"), os.path.join(module_dir, release), release, str(work)],
                       check=True, timeout=300, stdout=subprocess.DEVNULL)
        results[release] = {name: (work / f"{name}.qvr", scipy.io.loadmat(str(work / f"{name}.mat")))
                            for name in FILE_SETS}
    return results


@pytest.fixture
def module_results():
    """{release: {file set: (path of the QVR file, the module's outputs)}}."""
    octave, module_dir = octave_paths()
    if not (pathlib.Path(module_dir) / "V05-05" / "quivload.mex").exists():
        pytest.skip(f"no Octave module in {module_dir} (build the debug preset)")
    return _module_outputs(module_dir, octave)


@pytest.fixture
def qvr_file(tmp_path):
    """Writes bytes to a new file and gives its path."""
    counter = iter(range(1_000_000))

    def write(data, name=None):
        path = tmp_path / (name or f"f{next(counter)}.qvr")
        path.write_bytes(data)
        return path
    return write
