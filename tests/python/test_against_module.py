"""Every case of the project's fixtures and of random files, read by the
package, against what the Octave module returns for the same case: values
bit for bit (NaNs included, in float32 too), shapes, texts, the module's
refusals, and how the walk ends."""

import warnings

import numpy
import pytest

import quivload
from conftest import FILE_SETS, RELEASES

SHORT_NOTE = {"V05-05": "quivload ERROR: Reading input file.", "V05-04": "Error reading input file"}
NO_DATA = {"V05-05": "quivload ERROR: Reading data.", "V05-04": "Error reading data"}


def raw(codes):
    return bytes(int(c) for c in numpy.ravel(codes))


def text(codes, vms=False):
    """The module's text as the package decodes it: a VMS field's padding
    dropped, UTF-8 where it is UTF-8, Latin-1 otherwise."""
    return decoded(raw(codes), vms)


def decoded(data, vms=False):
    data = data.rstrip(b" ") if vms else data
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError:
        return data.decode("latin-1")


def as_bits(a):
    return numpy.ascontiguousarray(a, dtype=numpy.float64).view(numpy.uint64)


def ensemble_warning(printed):
    """The module's many-channels warning in what it printed, as a message
    carries it: its indented lines joined to the first, without the
    program's name before it; [] where it printed none."""
    lines = printed.splitlines()
    for i, line in enumerate(lines):
        if "many channels" in line:
            parts = [line.strip()]
            for more in lines[i + 1:]:
                if not more.startswith(" "):
                    break
                parts.append(more.strip())
            joined = " ".join(parts)
            for name in ("quivload: ", "quivload "):
                if joined.startswith(name):
                    joined = joined[len(name):]
                    break
            return [joined]
    return []


def check_case(case, m, k, release):
    """Case k, which the module recalls, as the module gives it."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        x = case.read()
    expected = m[f"x_{k}"]
    dims = tuple(int(d) for d in numpy.ravel(m[f"dims_{k}"]))
    # Octave drops trailing sizes of 1; the module made them.
    assert case.shape[:len(dims)] == dims[:len(case.shape)] and numpy.prod(case.shape) == numpy.prod(dims)
    assert x.shape == case.shape and x.dtype == numpy.float64 and x.flags.f_contiguous
    assert numpy.array_equal(as_bits(x.ravel(order="F")), as_bits(expected.ravel(order="F")))
    vms = case.version == 1
    assert case.text_bytes.comment == raw(m[f"c_{k}"]) and case.comment == text(m[f"c_{k}"], vms)
    assert case.text_bytes.domain_name == raw(m[f"dn_{k}"]) and case.domain_name == text(m[f"dn_{k}"], vms)
    assert b"|".join(case.text_bytes.channel_names) == raw(m[f"cn_{k}"])
    assert case.channel_names == [decoded(n, vms) for n in case.text_bytes.channel_names]
    assert case.increment == float(m[f"i_{k}"][0, 0])
    assert case.domain_start == float(m[f"ds_{k}"][0, 0])
    # The module's short-read note: the package's warning, with the count of
    # the values past the end, which are zeros.
    short = SHORT_NOTE[release] in text(m[f"printed_{k}"])
    told = [w.message for w in caught if getattr(w.message, "module_text", None) == SHORT_NOTE[release]]
    assert len(told) == (1 if short else 0) and (case.missing_values > 0) == short
    if short:
        assert f": {case.missing_values} of the {x.size} values read are zeros" in str(told[0])
        assert "ERROR" not in str(told[0]).split(": ", 2)[2]
        assert not x.ravel(order="F")[x.size - case.missing_values:].any() or case.format == -2
    # Single precision is the module's double rounded once, to the bit: a
    # signalling NaN comes back quiet, as the module's double holds it.
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", quivload.QvrWarning)  # said above
        single = case.read(dtype="float32").ravel(order="F").view(numpy.uint32)
    assert numpy.array_equal(single, expected.ravel(order="F").astype(numpy.float32).view(numpy.uint32))


def check_refusal(case, m, k, release):
    """Case k, which the module refuses: an empty case reads as an empty
    array of its shape, any other raises the module's text."""
    refusal = text(m[f"err_{k}"]).replace("quivload: ", "", 1).strip()
    if refusal == NO_DATA[release] and 0 in case.shape:
        x = case.read()
        assert x.shape == case.shape and x.dtype == numpy.float64
        return
    with pytest.raises(quivload.QvrError) as raised:
        case.read()
    assert raised.value.module_text == refusal
    assert f"case {k}" in str(raised.value) and case.file.path in str(raised.value)


@pytest.mark.parametrize("release", RELEASES)
@pytest.mark.parametrize("name", FILE_SETS)
def test_every_case_reads_as_the_module_reads_it(module_results, release, name):
    path, m = module_results[release][name]
    with warnings.catch_warnings(record=True):
        warnings.simplefilter("always")
        try:
            f = quivload.open(path, release)
        except quivload.QvrHeaderError as e:
            # No case: the module's recall of case 1 fails too.
            assert "x_1" not in m and str(e).startswith(f"{path}: not a QVR file: ")
            return
    with f:
        cases_by_module = int(numpy.ravel(m["n"])[0]) if m["n"].size else None
        if cases_by_module is not None:
            assert len(f) == cases_by_module
            assert f.comments == text(m["comments"])
        recalled = [k for k in range(1, len(f) + 2) if f"x_{k}" in m]
        assert recalled == [k for k in range(1, len(f) + 1) if not raw(m[f"err_{k}"])]
        for k in range(1, len(f) + 1):
            with warnings.catch_warnings(record=True) as listed:
                warnings.simplefilter("always")
                case = f.case(k)
            # The module's ensemble warning, on one line, when the case is first
            # taken. (The module's recall of case k warns of every ensemble its
            # walk passes, so its print of an earlier one may come here too.)
            ensemble = ensemble_warning(text(m[f"printed_{k}"])) if case.channels > 64 else []
            assert [str(w.message).split(": ", 2)[2] for w in listed] == ensemble
            if k in recalled:
                check_case(case, m, k, release)
            else:
                check_refusal(case, m, k, release)
