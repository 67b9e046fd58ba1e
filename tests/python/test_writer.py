"""quivload.write, create and to_qvr through the installed package: what is
written reads back through the package and the Octave module exactly (the
scaled format within half a step), every refusal leaves no file or the file
as it was, and nothing is lost to a damaged file, a full disk or a kill."""

from __future__ import annotations

import math
import os
import signal
import subprocess
import sys
import time

import numpy
import pytest
import scipy.io
import xarray
from hypothesis import HealthCheck, example, given, settings
from hypothesis import strategies as st

import archive_files
import conftest
import quivload

pytestmark = pytest.mark.filterwarnings("ignore:.*many channels:quivload.QvrWarning")

RANGE = {"int8": (-128, 127), "int16": (-32768, 32767), "bitmap": (0, 1)}


def exact_values(fmt, shape, seed):
    """Values the format holds exactly (scaled: any finite values)."""
    rng = numpy.random.default_rng(seed)
    if fmt in RANGE:
        return rng.integers(*RANGE[fmt], shape, endpoint=True).astype(numpy.float64)
    if fmt == "float32":
        return (rng.standard_normal(shape) * 1e3).astype(numpy.float32).astype(numpy.float64)
    return rng.standard_normal(shape) * 40.0


def half_steps(lo, hi):
    return (numpy.asarray(hi) - numpy.asarray(lo)) / 65535 / 2


def assert_reads_back(case, want, fmt):
    if want.size == 0:
        assert case.shape == want.shape
        return
    got = case.read()
    assert got.shape == want.shape
    if fmt != "scaled":
        numpy.testing.assert_array_equal(got, want)
        return
    lo, hi = numpy.asarray(case.channel_min), numpy.asarray(case.channel_max)
    if case.channels > 64:
        lo, hi = numpy.full(case.channels, lo[0]), numpy.full(case.channels, hi[0])
    shape = (1, -1) + (1,) * (want.ndim - 2)
    # The decoding is done in doubles: beside the half step, a few units in
    # the last place of the range's magnitude (the whole error where the
    # step itself underflows, as for a range of [0, 5e-324]).
    ulps = 4 * numpy.spacing(numpy.maximum(numpy.abs(lo), numpy.abs(hi)))
    assert numpy.all(numpy.abs(got - want) <= (half_steps(lo, hi) * (1 + 1e-9) + ulps).reshape(shape))


ROUND_TRIPS = [
    # format, shape, version, dtype of the array given
    ("int8", (50, 1), None, "float64"),
    ("int16", (37, 3), 2, "int16"),
    ("int16", (9, 70), None, "float32"),
    ("float32", (20, 2, 3), None, "float32"),
    ("float32", (11, 4), 3, "float64"),
    ("scaled", (33, 5), None, "float64"),
    ("scaled", (6, 66), None, "float64"),
    ("scaled", (8, 2, 2), 3, "float32"),
    ("bitmap", (13, 3), None, "bool"),
    ("bitmap", (7, 70, 1), None, "float64"),
    ("int16", (0, 2), None, "int16"),
]


@pytest.mark.parametrize("fmt, shape, version, dtype", ROUND_TRIPS)
@pytest.mark.parametrize("chunked", [False, True], ids=["whole", "blocks"])
def test_every_format_reads_back_exactly(tmp_path, fmt, shape, version, dtype, chunked):
    want = exact_values(fmt, shape, seed=len(shape) * shape[0] + shape[1])
    given_samples = want.astype(dtype)
    path = tmp_path / "w.qvr"
    stored = 1 if shape[1] > 64 else shape[1]
    meta = dict(comment="" if shape[0] % 2 else "run é", domain_name="time", increment=0.125, start=-2.0,
                channel_names=[f"c{k}" for k in range(stored)], version=version)
    if not chunked:
        quivload.write(path, given_samples, format=fmt, **meta)
    else:
        if len(shape) == 3 and shape[2] == 1:
            want, given_samples = want[:, :, 0], given_samples[:, :, 0]  # blocks of one realisation are 2-D
        if fmt == "scaled":
            axes = (0,) + ((2,) if want.ndim == 3 else ())
            given = given_samples.astype(numpy.float64)
            meta["channel_min"] = float(given.min()) if shape[1] > 64 else given.min(axis=axes)
            meta["channel_max"] = float(given.max()) if shape[1] > 64 else given.max(axis=axes)
        with quivload.create(path) as w:
            with w.case(shape[0], shape[1], shape[2] if len(shape) == 3 else 1, format=fmt, **meta) as c:
                for first in range(0, shape[0], 4):
                    c.write(given_samples[first:first + 4])
    with quivload.open(path) as f:
        (case,) = list(f)
        assert_reads_back(case, want, fmt)
        assert (case.comment, case.domain_name, case.increment, case.domain_start) == \
            (meta["comment"], "time", 0.125, -2.0)
        assert case.channel_names == meta["channel_names"]
        assert case.format == quivload._writer.FORMATS[fmt]
        assert case.version == (version or (3 if want.ndim == 3 else 2))


def test_a_large_array_split_among_the_workers_reads_back_and_is_refused_at_its_first_fault(tmp_path):
    # Large enough for many tiles on the writer's threads, whole and as one
    # block of a chunked case; a refusal deep in it names its own sample.
    x = (numpy.arange(9_000_000, dtype=numpy.float64) % 65536 - 32768).reshape(3_000_000, 3)
    path = tmp_path / "big.qvr"
    quivload.write(path, x, format="int16")
    with quivload.create(path, append=True) as w:
        with w.case(3_000_000, 3, format="int16") as c:
            c.write(numpy.asfortranarray(x))
    with quivload.open(path) as f:
        for case in f:
            numpy.testing.assert_array_equal(case.read(), x)
            assert (case.channel_min, case.channel_max) == ([-32768.0] * 3, [32767.0] * 3)
    before = path.read_bytes()
    x[2_500_000, 2] = 0.5
    x[2_500_000, 1] = -40000
    x[2_500_001, 0] = math.nan
    for append in (False, True):
        with pytest.raises(ValueError, match=r"sample 2500000 of channel 1 is -40000, which int16 \(integers"):
            quivload.write(path, x, format="int16", append=append)
    assert path.read_bytes() == before


def module_outputs(folder, release):
    octave, module_dir = conftest.octave_paths()
    if not os.path.exists(os.path.join(module_dir, release, "quivload.mex")):
        pytest.skip(f"no Octave module in {module_dir}")
    source = conftest.SOURCE
    subprocess.run([octave, "--no-gui", "--norc", "--no-history", "--quiet", "--path", str(source / "tests" / "octave"),
                    "--path", str(source / "tests" / "qvr2mat"), str(conftest.HERE / "module_outputs.m"),
                    os.path.join(module_dir, release), release, str(folder)],
                   check=True, timeout=300, stdout=subprocess.DEVNULL)


@pytest.mark.parametrize("release", conftest.RELEASES)
def test_the_octave_module_reads_what_python_writes(tmp_path, release):
    written = {}
    for k, (fmt, shape, version, dtype) in enumerate(ROUND_TRIPS):
        if release == "V05-04" and (len(shape) == 3 or version == 3):
            continue  # that release predates version 3
        want = exact_values(fmt, shape, seed=k)
        names = ["n%d" % c for c in range(1 if shape[1] > 64 else shape[1])]
        quivload.write(tmp_path / f"w{k}.qvr", want.astype(dtype), format=fmt, comment=f"case {k}",
                       domain_name="" if k % 2 else "depth", increment=0.5 + k, start=k, channel_names=names,
                       version=version)
        written[k] = (want, fmt, names)
    module_outputs(tmp_path, release)

    def decode(codes):
        return bytes(int(c) for c in numpy.ravel(codes)).decode()

    for k, (want, fmt, names) in written.items():
        out = scipy.io.loadmat(str(tmp_path / f"w{k}.mat"))
        if want.size == 0:
            assert "eading data" in decode(out["err_1"])  # a case without samples, in either release
            continue
        assert decode(out["c_1"]) == f"case {k}"
        assert decode(out["dn_1"]) == ("" if k % 2 else "depth")
        assert decode(out["cn_1"]) == "|".join(names)
        assert (out["i_1"].item(), out["ds_1"].item()) == (0.5 + k, k)
        x = out["x_1"].reshape(want.shape, order="F") if want.ndim == 3 else out["x_1"]
        with quivload.open(tmp_path / f"w{k}.qvr") as f:
            # The module's values are the package's, bit for bit; both are the input.
            numpy.testing.assert_array_equal(x, f.case(1).read())
            assert_reads_back(f.case(1), want, fmt)


def test_to_qvr_of_an_opened_dataset_gives_its_cases_again(tmp_path):
    fixtures = [f for f in archive_files.fixtures() if f.name in ("int16", "formats", "realisations", "many_channels")]
    for fixture in fixtures:
        source = fixture.write(tmp_path)
        with quivload.open(source) as f:
            numbers = len(f)
        for n in range(1, numbers + 1):
            target = tmp_path / f"{fixture.name}-{n}.qvr"
            with xarray.open_dataset(source, engine="quivload", case=n) as ds:
                quivload.to_qvr(ds, target)
            with quivload.open(source) as f, quivload.open(target) as g:
                a, b = f.case(n), g.case(1)
                for field in ("comment", "domain_name", "increment", "domain_start", "format", "version", "shape",
                              "channel_names"):
                    got, want = getattr(b, field), getattr(a, field)
                    assert got == want or (isinstance(want, float) and math.isnan(want) and math.isnan(got)), field
                assert_reads_back(b, a.read(), {-2: "scaled"}.get(a.format, "exact"))


REFUSALS = [
    ([[1.5]], dict(format="int16"), "sample 0 of channel 0 is 1.5, which int16"),
    ([[0, 1], [2, 1]], dict(format="bitmap"), "sample 1 of channel 0 is 2, and a bitmap holds 0 and 1 only"),
    ([[numpy.nan]], dict(format="scaled"), "sample 0 of channel 0 is NaN, which the scaled format does not hold"),
    ([[numpy.inf]], dict(format="int8"), "sample 0 of channel 0 is Inf, which int8"),
    ([[0.5], [3]], dict(format="scaled", channel_min=0, channel_max=2),
     "sample 1 of channel 0 is 3, outside its channel's range 0 to 2"),
    ([[1e300]], dict(format="float32"), "beyond the range of float32"),
    ([[1]], dict(format="int16", comment="x" * 512), "the comment is 512 bytes long, and it holds at most 511"),
    ([[1]], dict(format="int16", domain_name="é" * 32), "the domain name is 64 bytes long, and it holds at most 63"),
    ([[1]], dict(format="int16", channel_names=["n" * 80]),
     "the name of channel 0 is 80 bytes long, and it holds at most 79"),
    ([[1, 2]], dict(format="int16", channel_names=["a"]), "1 channel names were given for 2 channels"),
    (numpy.zeros((1, 66)), dict(format="int16", channel_names=["a", "b"] * 33),
     "channels 0 and 1 have different names, and a case of more than 64 channels stores one name for all"),
    (numpy.zeros((2, 1, 3)), dict(format="int16", version=2), "header version 2 holds one realisation, not 3"),
    ([[1]], dict(format="int32"), "format must be one of"),
    ([[1]], dict(format="int16", comment="ü", encoding="ascii"), "comment 'ü' cannot be encoded as ascii"),
]


@pytest.mark.parametrize("samples, kwargs, message", REFUSALS)
def test_a_refusal_leaves_no_file_or_the_file_as_it_was(tmp_path, samples, kwargs, message):
    new, old = tmp_path / "new.qvr", tmp_path / "old.qvr"
    quivload.write(old, [[1, 2]], format="int8")
    before = old.read_bytes()
    for path, append in ((new, False), (old, True), (old, False)):
        with pytest.raises(ValueError) as raised:
            quivload.write(path, samples, append=append, **kwargs)
        assert message in str(raised.value)
    assert not new.exists()
    assert old.read_bytes() == before
    assert sorted(p.name for p in tmp_path.iterdir()) == ["old.qvr"]


def test_append_adds_cases_and_refuses_a_damaged_file_unchanged(tmp_path):
    path = tmp_path / "a.qvr"
    quivload.write(path, [[1], [2]], format="int16", append=True)  # a missing file is created
    quivload.write(path, [[3]], format="int8", append=True, comment="second")
    with quivload.open(path) as f:
        assert [c.comment for c in f] == ["", "second"]
        assert f.case(2).read().tolist() == [[3.0]]
    damaged = {"cut": path.read_bytes()[:-1], "tail": path.read_bytes() + b"\x07", "notes": b"field notes\n"}
    for name, data in damaged.items():
        target = tmp_path / name
        target.write_bytes(data)
        with pytest.raises(quivload.QvrHeaderError, match="left as it was"):
            quivload.write(target, [[1]], format="int16", append=True)
        assert target.read_bytes() == data


def test_a_case_closed_short_or_an_exception_keeps_nothing(tmp_path):
    path = tmp_path / "c.qvr"
    with quivload.create(path) as w:
        w.write_case([[1, 2]], format="int8")
        with pytest.raises(ValueError, match="closed after 3 of its 5 samples per channel, and is not kept"):
            with w.case(5, 2, format="int16") as c:
                c.write([[1, 2], [3, 4]])
                with pytest.raises(ValueError, match="sample 3 of channel 1 is 0.5"):
                    c.write([[5, 6], [7, 0.5]])  # refused whole: the case stays as it was
                c.write([[5, 6]])
        w.write_case([[7, 8]], format="int8")
    with quivload.open(path) as f:
        assert [c.read().tolist() for c in f] == [[[1, 2]], [[7, 8]]]
    before = path.read_bytes()
    with pytest.raises(RuntimeError):
        with quivload.create(path, append=True) as w:
            w.write_case([[9]], format="int8")
            raise RuntimeError("stop")
    assert path.read_bytes() == before
    with pytest.raises(RuntimeError):
        with quivload.create(tmp_path / "new.qvr") as w:
            w.write_case([[9]], format="int8")
            raise RuntimeError("stop")
    assert not (tmp_path / "new.qvr").exists()


def run_python(code, limit=None, **kwargs):
    def limited():
        if limit is not None:
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            import resource
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
    return subprocess.Popen([sys.executable, "-c", code], preexec_fn=limited, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True, **kwargs)


def test_a_full_disk_cuts_an_append_back_and_leaves_no_new_file(tmp_path):
    path = tmp_path / "full.qvr"
    quivload.write(path, numpy.arange(10).reshape(10, 1), format="int16")
    before = path.read_bytes()
    for target, append in ((path, True), (tmp_path / "new.qvr", False)):
        code = (f"import errno, numpy, quivload\ntry:\n    quivload.write({str(target)!r}, numpy.zeros((200000, 1)), "
                f"format='int16', append={append})\nexcept OSError as e:\n    print(e.errno == errno.EFBIG, e)")
        p = run_python(code, limit=100_000)
        out, err = p.communicate(timeout=60)
        assert out.startswith("True "), out + err
    assert path.read_bytes() == before
    assert sorted(p.name for p in tmp_path.iterdir()) == ["full.qvr"]


def test_kill_9_during_a_large_write_leaves_no_file_or_the_complete_one(tmp_path):
    path = tmp_path / "k.qvr"
    code = (f"import numpy, quivload, sys\nx = (numpy.arange(20_000_000) % 1000).astype('int16').reshape(-1, 4)\n"
            f"print('ready', flush=True)\nquivload.write({str(path)!r}, x, format='int16')\nprint('done', flush=True)")
    outcomes = set()
    for delay in (0.0, 0.01, 0.03, 0.06, 0.1, 0.2, 5.0):
        p = run_python(code)
        assert p.stdout.readline() == "ready\n"
        time.sleep(delay)
        if p.poll() is None:
            p.send_signal(signal.SIGKILL)
        p.wait(timeout=60)
        assert [q.name for q in tmp_path.iterdir()] in ([], ["k.qvr"])
        if path.exists():
            with quivload.open(path) as f:
                assert f.case(1).shape == (5_000_000, 4)
                assert f.case(1).read(4_999_999).tolist() == [[996.0, 997.0, 998.0, 999.0]]
            outcomes.add("complete")
            path.unlink()
        else:
            outcomes.add("none")
    assert "complete" in outcomes


TEXT = st.text(st.characters(blacklist_categories=("Cs",), blacklist_characters="\0"), max_size=20)


@st.composite
def cases(draw):
    fmt = draw(st.sampled_from(["int8", "int16", "float32", "scaled", "bitmap"]))
    length = draw(st.integers(0, 40))
    channels = draw(st.sampled_from([1, 2, 5, 65]))
    realisations = draw(st.sampled_from([None, 1, 3]))
    shape = (length, channels) + (() if realisations is None else (realisations,))
    if fmt in RANGE:
        values = st.integers(*RANGE[fmt]).map(float)
    elif fmt == "float32":
        values = st.floats(width=32, allow_nan=True, allow_infinity=True)
    else:
        values = st.floats(-1e12, 1e12)
    data = draw(st.lists(values, min_size=int(numpy.prod(shape)), max_size=int(numpy.prod(shape))))
    return fmt, numpy.array(data, dtype=numpy.float64).reshape(shape)


@settings(max_examples=60, deadline=None, suppress_health_check=[HealthCheck.function_scoped_fixture])
@given(case=cases(), comment=TEXT, domain=TEXT, name=TEXT)
@example(case=("scaled", numpy.array([[0.0], [5e-324]])), comment="", domain="", name="")  # the step underflows
def test_random_arrays_formats_and_texts_read_back(tmp_path, case, comment, domain, name):
    fmt, values = case
    path = tmp_path / "h.qvr"
    names = [name] if values.shape[1] > 64 else [name] * values.shape[1]
    quivload.write(path, values, format=fmt, comment=comment, domain_name=domain, channel_names=names)
    with quivload.open(path) as f:
        c = f.case(1)
        assert (c.comment, c.domain_name, c.channel_names) == (comment, domain, names)
        assert_reads_back(c, values, fmt)  # float32: NaNs as NaNs
    path.unlink()


@settings(max_examples=60, deadline=None, suppress_health_check=[HealthCheck.function_scoped_fixture])
@given(values=st.lists(st.floats(-40000, 40000, allow_nan=False) | st.integers(-40000, 40000).map(float),
                       min_size=1, max_size=30))
def test_int16_is_exact_or_refused_with_no_file(tmp_path, values):
    path = tmp_path / "e.qvr"
    holds = all(v == int(v) and -32768 <= v <= 32767 for v in values)
    try:
        quivload.write(path, numpy.array(values)[:, None], format="int16")
    except ValueError:
        assert not holds and not path.exists()
        return
    assert holds
    with quivload.open(path) as f:
        assert f.case(1).read()[:, 0].tolist() == values
    path.unlink()


def test_python_reads_what_quivsave_writes(tmp_path):
    octave, module_dir = conftest.octave_paths()
    quivsave_dir = os.path.join(module_dir, "quivsave")
    if not os.path.exists(os.path.join(quivsave_dir, "quivsave.mex")):
        pytest.skip(f"no quivsave in {quivsave_dir}")
    path = tmp_path / "q.qvr"
    script = (f"addpath ('{quivsave_dir}'); f = '{path}';"
              "quivsave (f, int16 ([1 2; -3 4]), 'comment', 'ints', 'names', {'a', 'b'}, 'increment', 0.5);"
              "quivsave (f, single (reshape (1:12, 2, 3, 2)) / 4, 'append', true, 'domain', 'depth', 'start', -1);"
              "quivsave (f, [0 0.3; 1 -2], 'format', 'scaled', 'append', true);"
              "quivsave (f, logical ([1 0 1]'), 'append', true);")
    subprocess.run([octave, "--no-gui", "--norc", "--no-history", "--quiet", "--eval", script], check=True, timeout=120)
    with quivload.open(path) as f:
        ints, floats, scaled, bits = list(f)
        assert ints.read().tolist() == [[1, 2], [-3, 4]]
        assert (ints.comment, ints.channel_names, ints.increment, ints.format) == ("ints", ["a", "b"], 0.5, 2)
        want = numpy.arange(1, 13, dtype=numpy.float64).reshape((2, 3, 2), order="F") / 4
        numpy.testing.assert_array_equal(floats.read(), want)
        assert (floats.version, floats.domain_name, floats.domain_start) == (3, "depth", -1.0)
        assert_reads_back(scaled, numpy.array([[0, 0.3], [1, -2]]), "scaled")
        assert bits.read().tolist() == [[1], [0], [1]]
