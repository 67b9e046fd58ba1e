"""A Dataset's texts as Python users write them out: decoded as quivload.open
decodes them (encoding=), a VMS header's padding dropped, so that labels,
dimensions and the catalogue agree and every fixture goes through netCDF and
CSV and back."""

from __future__ import annotations

import os
import re
import warnings
from pathlib import Path

import numpy
import pandas
import pytest
import xarray

import archive_files
import quivload
from qvr_bytes import native_case, vms_case

ENGINES = ["netcdf4", "h5netcdf", "scipy"]
MODULES = {"netcdf4": "netCDF4", "h5netcdf": "h5netcdf", "scipy": "scipy"}


def descriptors_on(path: Path) -> int:
    """How many of this process's descriptors are open on path."""
    count = 0
    for fd in os.listdir("/proc/self/fd"):
        try:
            count += os.readlink(f"/proc/self/fd/{fd}") == str(path)
        except OSError:
            pass  # the listing's own descriptor, closed since
    return count


@pytest.mark.parametrize("stored, encoding, text", [
    (b"caf\xc3\xa9", None, "café"),                     # UTF-8
    (b"Messung \xfc", None, "Messung ü"),               # no UTF-8: each byte a character
    (b"caf\xc3\xa9", "latin-1", "cafÃ©"),
    (b"\x80 euro", "cp1252", "€ euro"),
    (b"\x82\xa0", "shift_jis", "\u3042"),
], ids=["utf-8", "latin-1 by default", "latin-1", "cp1252", "shift_jis"])
def test_every_text_of_a_dataset_is_decoded_by_the_encoding_asked_for(qvr_file, stored, encoding, text):
    path = qvr_file(native_case([1, 2], nchan=2, length=1, comment=stored, domain=stored, names=[stored, b"b"]))
    with xarray.open_dataset(path, engine="quivload", encoding=encoding) as ds:
        assert (ds.attrs["comment"], ds.attrs["domain_name"]) == (text, text)
        assert ds.samples.dims == (text.strip(), "channel") and ds.samples.attrs["long_name"] == text
        assert ds.channel.values.tolist() == [text, "b"]
        assert ds.samples.sel(channel=text).values.tolist() == [1.0]
        row = quivload.catalog([str(path)], encoding=encoding).iloc[0]
        assert row.channel_names == tuple(ds.channel.values) and row.comment == ds.attrs["comment"]


@pytest.mark.parametrize("field, case", [
    ("comment", native_case([1], length=1, comment=b"ok \xff")),
    ("domain_name", native_case([1], length=1, domain=b"\xff")),
    ("channel_names[1]", native_case([1, 2], nchan=2, length=1, names=[b"a", b"b\xff"])),
], ids=["comment", "domain_name", "channel_names"])
def test_a_text_the_codec_refuses_is_refused_on_opening_naming_the_field(qvr_file, field, case):
    path = qvr_file(native_case([1], length=1, comment="first") + case)
    with pytest.raises(quivload.QvrError, match=re.escape(f"{path}: case 2: the {field} is not utf-8 text (")):
        xarray.open_dataset(path, engine="quivload", case=2, encoding="utf-8")
    assert descriptors_on(path) == 0
    with xarray.open_dataset(path, engine="quivload", case=1, encoding="utf-8") as ds:
        assert ds.attrs["comment"] == "first"


def test_a_codec_python_does_not_know_is_refused_before_the_file_is_opened(qvr_file):
    path = qvr_file(native_case([1], length=1))
    with pytest.raises(LookupError, match="no-such-codec"):
        xarray.open_dataset(path, engine="quivload", encoding="no-such-codec")
    assert descriptors_on(path) == 0


NAMES = ["ch1", "ch2 x"]


@pytest.fixture
def vms_and_native(tmp_path: Path) -> list[Path]:
    """The same run as a VMS file, whose header pads its texts with blanks,
    and as a native one."""
    values = numpy.arange(6).reshape(3, 2)
    vms = tmp_path / "vms.qvr"
    vms.write_bytes(vms_case(values, names=NAMES, domain="time", comment="run", incr=0.5))
    native = tmp_path / "native.qvr"
    native.write_bytes(native_case(values.T.ravel(), nchan=2, length=3, names=NAMES, domain="time", comment="run",
                                   incr=0.5))
    return [vms, native]


def test_vms_padding_is_no_part_of_a_datasets_labels(vms_and_native):
    vms, native = vms_and_native
    with xarray.open_dataset(vms, engine="quivload") as ds:
        assert ds.samples.dims == ("time", "channel") and ds.channel.values.tolist() == NAMES
        assert (ds.attrs["comment"], ds.attrs["domain_name"]) == ("run", "time")
        assert ds.samples.sel(channel="ch2 x").values.tolist() == [1.0, 3.0, 5.0]
        rows = quivload.catalog([str(vms)])
        assert rows.channel_names.tolist() == [tuple(NAMES)] and rows.domain_name.tolist() == ["time"]
    # Lined up by label: any name that differed would fail the exact join.
    both = xarray.open_mfdataset([vms, native], engine="quivload", combine="nested", concat_dim="file",
                                 join="exact")
    assert both.samples.dims == ("file", "time", "channel") and both.channel.values.tolist() == NAMES
    assert both.samples.sel(channel="ch1").values.tolist() == [[0.0, 2.0, 4.0]] * 2
    both.close()


def test_a_native_text_keeps_its_blanks_and_only_the_dimension_drops_them(qvr_file):
    path = qvr_file(native_case([1, 2], nchan=2, length=1, comment="run ", domain=" time ", names=["ch1 ", " ch2"]))
    with xarray.open_dataset(path, engine="quivload") as ds:
        assert (ds.attrs["comment"], ds.attrs["domain_name"]) == ("run ", " time ")
        assert ds.channel.values.tolist() == ["ch1 ", " ch2"] and ds.samples.dims == ("time", "channel")
        assert ds.samples.sel(channel=" ch2").values.tolist() == [2.0]


def odd_texts(folder: Path) -> Path:
    """Texts of bytes that are no UTF-8 (0xFC, a Latin-1 u-umlaut) in a
    native case and in a VMS one."""
    path = folder / "latin1.qvr"
    path.write_bytes(native_case([1, 2], nchan=2, length=1, comment=b"Messung \xfc latin1", domain=b"Zeit",
                                 names=[b"Kan\xfcl", b"b"])
                     + vms_case(numpy.ones((2, 1)), comment="Messung \xfc vms", domain="Zeit", names=["K\xfc"]))
    return path


FILES = [(f.name, f.write) for f in archive_files.fixtures()] + [("latin1", odd_texts)]


@pytest.fixture(scope="module")
def every_file(tmp_path_factory: pytest.TempPathFactory) -> dict[str, Path]:
    folder = tmp_path_factory.mktemp("texts")
    return {name: write(folder) for name, write in FILES}


@pytest.mark.parametrize("engine", ENGINES)
@pytest.mark.parametrize("name", [name for name, _ in FILES])
def test_every_case_of_every_fixture_goes_through_netcdf_and_back(every_file, tmp_path: Path, name: str, engine: str):
    pytest.importorskip(MODULES[engine])
    path = every_file[name]
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", quivload.QvrWarning)  # the cut and damaged fixtures say so
        with quivload.open(path) as f:
            numbers = range(1, len(f) + 1)
        for number in numbers:
            with xarray.open_dataset(path, engine="quivload", case=number) as ds:
                written = tmp_path / f"{number}.nc"
                ds.to_netcdf(written, engine=engine)
                with xarray.open_dataset(written, engine=engine) as back:
                    xarray.testing.assert_identical(back.load(), ds.load())


def test_texts_that_are_no_utf8_come_back_from_netcdf_as_read(every_file, tmp_path: Path):
    with xarray.open_dataset(every_file["latin1"], engine="quivload", case=1) as ds:
        ds.to_netcdf(tmp_path / "native.nc")
    with xarray.open_dataset(tmp_path / "native.nc") as back:
        assert back.attrs["comment"] == "Messung ü latin1" and back.channel.values.tolist() == ["Kanül", "b"]
        assert back.samples.dims == ("Zeit", "channel")
    with xarray.open_dataset(every_file["latin1"], engine="quivload", case=2) as ds:
        ds.to_netcdf(tmp_path / "vms.nc", engine="scipy")
    with xarray.open_dataset(tmp_path / "vms.nc", engine="scipy") as back:
        assert back.attrs["comment"] == "Messung ü vms" and back.channel.values.tolist() == ["Kü"]


def test_the_catalogue_of_every_fixture_goes_through_csv_and_back(every_file, tmp_path: Path):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", quivload.QvrWarning)
        frame = quivload.catalog([str(p) for p in every_file.values()])
    frame.to_csv(tmp_path / "cat.csv", index=False, encoding="utf-8")  # a surrogate cannot be written
    back = pandas.read_csv(tmp_path / "cat.csv", keep_default_na=False, dtype=str, encoding="utf-8")
    for column in ("file", "comment", "domain_name", "status"):
        assert back[column].tolist() == frame[column].astype(str).tolist()
    assert back.channel_names.tolist() == [str(names) for names in frame.channel_names]
    odd = back[back.file == str(every_file["latin1"])]
    assert odd.comment.tolist() == ["Messung ü latin1", "Messung ü vms"]
    assert odd.channel_names.tolist() == ["('Kanül', 'b')", "('Kü',)"]
