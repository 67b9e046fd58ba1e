"""Every case of the project's fixtures and of random files, read by the
package, against what the Octave module returns for the same case: values
bit for bit (NaNs included), shapes, texts, and how the walk ends."""

import warnings

import numpy
import pytest

import quivload
from conftest import FILE_SETS, RELEASES


def text(codes):
    return bytes(int(c) for c in numpy.ravel(codes)).decode("utf-8", "surrogateescape")


def as_bits(a):
    return numpy.ascontiguousarray(a, dtype=numpy.float64).view(numpy.uint64)


def module_cases(m):
    """Case numbers the module recalls, and the first it refuses (with its error)."""
    k, good = 1, []
    while f"x_{k}" in m:
        good.append(k)
        k += 1
    return good, text(m[f"err_{k}"]) if f"err_{k}" in m else ""


def ensemble_warning(printed):
    """The module's many-channels warning in what it printed, its indented
    lines joined to the first: [] where it printed none."""
    lines = printed.splitlines()
    for i, line in enumerate(lines):
        if "many channels" in line:
            parts = [line.strip()]
            for more in lines[i + 1:]:
                if not more.startswith(" "):
                    break
                parts.append(more.strip())
            return [" ".join(parts)]
    return []


@pytest.mark.parametrize("release", RELEASES)
@pytest.mark.parametrize("name", FILE_SETS)
def test_every_case_reads_as_the_module_reads_it(module_results, release, name):
    path, m = module_results[release][name]
    with warnings.catch_warnings(record=True):
        warnings.simplefilter("always")
        try:
            f = quivload.open(path, release)
        except quivload.QvrHeaderError:
            # No case: the module's recall of case 1 fails too.
            assert "x_1" not in m
            return
    with f:
        cases_by_module = int(numpy.ravel(m["n"])[0]) if m["n"].size else None
        if cases_by_module is not None:
            assert len(f) == cases_by_module
            assert f.comments == text(m["comments"])
        good, refusal = module_cases(m)
        for k in good:
            with warnings.catch_warnings(record=True) as listed:
                warnings.simplefilter("always")
                case = f.case(k)
            # The module's ensemble warning, on one line, when the case is first
            # taken. (The module's recall of case k warns of every ensemble its
            # walk passes, so its print of an earlier one may come here too.)
            ensemble = ensemble_warning(text(m[f"printed_{k}"])) if case.channels > 64 else []
            assert [str(w.message).split(": ", 2)[2] for w in listed] == ensemble
            with warnings.catch_warnings(record=True) as caught:
                warnings.simplefilter("always")
                x = case.read()
            expected = m[f"x_{k}"]
            dims = tuple(int(d) for d in numpy.ravel(m[f"dims_{k}"]))
            # Octave drops trailing sizes of 1; the module made them.
            assert case.shape[:len(dims)] == dims[:len(case.shape)] and numpy.prod(case.shape) == numpy.prod(dims)
            assert x.shape == case.shape and x.dtype == numpy.float64 and x.flags.f_contiguous
            assert numpy.array_equal(as_bits(x.ravel(order="F")), as_bits(expected.ravel(order="F")))
            assert case.comment == text(m[f"c_{k}"])
            assert case.domain_name == text(m[f"dn_{k}"])
            assert "|".join(case.channel_names) == text(m[f"cn_{k}"])
            assert case.increment == float(m[f"i_{k}"][0, 0])
            assert case.domain_start == float(m[f"ds_{k}"][0, 0])
            # The module's short-read note, and the package's warning.
            note = {"V05-05": "quivload ERROR: Reading input file.", "V05-04": "Error reading input file"}[release]
            short = note in text(m[f"printed_{k}"])
            assert [str(w.message).split(": ", 2)[2].startswith(note) for w in caught] == ([True] if short else [])
            assert numpy.array_equal(as_bits(case.read(dtype="float32").ravel(order="F").astype(numpy.float64)),
                                     as_bits(expected.ravel(order="F").astype(numpy.float32).astype(numpy.float64)))
        # The case after the last the module recalls: the module's error.
        after = len(good) + 1
        if after <= len(f):
            with pytest.raises(quivload.QvrError) as raised:
                f.case(after).read()
            assert str(raised.value).endswith(refusal.replace("quivload: ", "", 1).strip())
            assert f"case {after}" in str(raised.value) and str(path) in str(raised.value)
