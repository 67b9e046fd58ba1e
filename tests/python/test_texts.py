"""Texts as Python users write them out: decoded by a codec of their
choice (by default UTF-8 where a text is UTF-8, Latin-1 otherwise, never
a surrogate), a VMS header's padding dropped, the file's bytes at hand;
the catalogue and load's metadata through to_csv."""

from __future__ import annotations

import re
import warnings

import numpy
import pandas
import pytest

import quivload
from conftest import FILE_SETS
from qvr_bytes import native_case, vms_case


@pytest.mark.parametrize("stored, encoding, text", [
    (b"plain", None, "plain"),
    (b"caf\xc3\xa9 \xe2\x82\xac", None, "café €"),             # UTF-8
    (b"Messung \xfc latin1", None, "Messung ü latin1"),         # no UTF-8: each byte a character
    (b"\xc3\xa9 then \xe9", None, "Ã© then é"),                 # one byte that is no UTF-8 makes all Latin-1
    (b"\xed\xa0\x80", None, "í\xa0\x80"),                       # an encoded surrogate is no UTF-8
    (b"Messung \xfc latin1", "cp1252", "Messung ü latin1"),
    (b"\x80 euro", "cp1252", "€ euro"),
    (b"caf\xc3\xa9", "latin-1", "cafÃ©"),
    (b"\x82\xa0", "shift_jis", "\u3042"),
])
def test_texts_are_decoded_by_the_encoding_asked_for(qvr_file, stored, encoding, text):
    path = qvr_file(native_case([1], length=1, comment=stored, domain=stored, names=[stored]))
    with quivload.open(path, encoding=encoding) as f:
        case = f.case(1)
        assert (case.comment, case.domain_name, case.channel_names) == (text, text, [text])
        assert case.text_bytes == (stored, stored, (stored,))
        assert f.comments == f"  1: {text}"
        assert numpy.array_equal(case.read(channels=[text]), [[1.0]])
    x, meta = quivload.load(path, encoding=encoding)
    assert (meta["comment"], meta["domain_name"], meta["channel_names"]) == (text, text, [text])
    row = quivload.catalog([str(path)], encoding=encoding).iloc[0]
    assert (row.comment, row.domain_name, row.channel_names) == (text, text, (text,))


@pytest.mark.parametrize("field, case", [
    ("comment", native_case([1], length=1, comment=b"ok \xff")),
    ("domain_name", native_case([1], length=1, domain=b"\xff")),
    ("channel_names[1]", native_case([1, 2], nchan=2, length=1, names=[b"a", b"b\xff"])),
])
def test_a_text_the_codec_refuses_raises_naming_the_case_and_the_field(qvr_file, field, case):
    path = qvr_file(native_case([1], length=1, comment="first") + case)
    with quivload.open(path, encoding="utf-8") as f:
        second = f.case(2)  # taking the case decodes nothing
        with pytest.raises(quivload.QvrError, match=re.escape(f"{path}: case 2: the {field} is not utf-8 text (")):
            getattr(second, field.split("[")[0])
        assert f.case(1).comment == "first" and second.read().size == second.length * second.channels
    with pytest.raises(quivload.QvrError, match=re.escape(f"{path}: case 2: the {field} is not utf-8 text (")):
        quivload.catalog([str(path)], encoding="utf-8")
    with pytest.raises(quivload.QvrError, match=re.escape(f"case 2: the {field} is not utf-8 text")):
        quivload.load(path, 2, encoding="utf-8")


def test_the_comment_list_decodes_each_comment_on_its_own(qvr_file):
    # One comment of UTF-8, one of Latin-1: a list decoded whole would take
    # both for Latin-1.
    path = qvr_file(native_case(comment=b"caf\xc3\xa9") + native_case(comment=b"|\xfc|") + native_case())
    assert quivload.open(path).comments == "  1: café|  2: |ü||  3: "
    assert quivload.open(path, encoding="cp1252").comments == "  1: cafÃ©|  2: |ü||  3: "
    # A codec that is no superset of ASCII: the numbers are the module's,
    # the comments decoded by it, an ASCII list too.
    ebcdic = qvr_file(native_case(comment=b"\x83\x81\x86") + native_case(comment="abc"))
    assert quivload.open(ebcdic, encoding="cp500").comments == "  1: caf|  2: /\xc2\xc4"


VMS_NAMES = ["ch1", "ch2 x"]


@pytest.fixture
def vms_and_native(qvr_file):
    """A VMS case, whose header pads every text with blanks, and a native
    case whose texts end in blanks of their own."""
    return qvr_file(vms_case(numpy.arange(6).reshape(3, 2), names=VMS_NAMES, domain="time", comment="vms run")
                    + native_case([1, 2], nchan=2, length=1, comment="native ", domain="time ",
                                  names=["ch1 ", " ch2"]))


def test_a_vms_headers_padding_is_no_part_of_its_texts(vms_and_native):
    with quivload.open(vms_and_native) as f:
        vms, native = f.case(1), f.case(2)
        assert (vms.comment, vms.domain_name, vms.channel_names) == ("vms run", "time", VMS_NAMES)
        assert vms.text_bytes == (b"vms run".ljust(79), b"time    ", (b"ch1".ljust(16), b"ch2 x".ljust(16)))
        assert (native.comment, native.domain_name, native.channel_names) == ("native ", "time ", ["ch1 ", " ch2"])
        assert vms.read(channels=["ch2 x"]).ravel().tolist() == [1.0, 3.0, 5.0]
        assert vms[:, "ch1"].tolist() == [0.0, 2.0, 4.0]
        # The comment list is the module's, padding and all.
        assert f.comments == f"  1: {'vms run'.ljust(79)}|  2: native "
    _, meta = quivload.load(vms_and_native, 1)
    assert (meta["comment"], meta["domain_name"], meta["channel_names"]) == ("vms run", "time", VMS_NAMES)
    rows = quivload.catalog([str(vms_and_native)])
    assert rows.comment.tolist() == ["vms run", "native "] and rows.domain_name.tolist() == ["time", "time "]
    assert rows.channel_names.tolist() == [tuple(VMS_NAMES), ("ch1 ", " ch2")]


def test_a_vms_text_shared_with_a_native_case_is_stripped_in_the_vms_row_only(qvr_file, tmp_path):
    # The catalogue holds each distinct text once, whichever rows share it.
    padded = "x".ljust(16)
    native = qvr_file(native_case([1], length=1, names=[padded], comment=padded), "native.qvr")
    vms = qvr_file(vms_case(numpy.zeros((1, 1)), names=["x"], comment="x".ljust(16)), "vms.qvr")
    rows = quivload.catalog([str(native), str(vms), str(native)])
    assert rows.channel_names.tolist() == [(padded,), ("x",), (padded,)]
    assert rows.comment.tolist() == [padded, "x", padded]


def test_non_utf8_and_vms_texts_come_back_whatever_else_the_catalogue_holds(qvr_file):
    # Many rows, one odd text among them: each is looked at.
    plain = b"".join(native_case([1], length=1, comment=f"c{k}") for k in range(300_000))
    path = qvr_file(plain + native_case([1], length=1, comment=b"\xfc"))
    rows = quivload.catalog([str(path)] * 2, threads=4)
    assert rows.comment.iloc[[0, 299_999, 300_000, 600_001]].tolist() == ["c0", "c299999", "ü", "ü"]


def through_csv(frame, tmp_path):
    written = tmp_path / "out.csv"
    frame.to_csv(written, index=False, encoding="utf-8")  # a surrogate cannot be written
    return pandas.read_csv(written, keep_default_na=False, dtype=str, encoding="utf-8")


@pytest.mark.parametrize("name", FILE_SETS)
def test_every_fixtures_texts_go_through_to_csv_and_back(module_results, tmp_path, name):
    path, _ = module_results["V05-05"][name]
    frame = quivload.catalog([str(path)])
    back = through_csv(frame, tmp_path)
    assert back.comment.tolist() == frame.comment.tolist()
    assert back.domain_name.tolist() == frame.domain_name.tolist()
    assert back.status.tolist() == frame.status.tolist()
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", quivload.QvrWarning)
        try:
            f = quivload.open(path)
        except quivload.QvrHeaderError:
            return
        metas = []
        for case in f:
            try:
                metas.append(quivload.load(path, case.number)[1])
            except quivload.QvrError:
                pass  # a case the module refuses: no metadata to write
    table = pandas.DataFrame(metas)
    back = through_csv(table, tmp_path)
    assert back.comment.tolist() == table.comment.tolist()
    assert back.channel_names.tolist() == [str(n) for n in table.channel_names]
