"""Plots through xarray's own plotting, and the README's archive examples run as written."""

from __future__ import annotations

import faulthandler
import sys
import re
from pathlib import Path

import matplotlib

matplotlib.use("Agg")

import matplotlib.pyplot as plt  # noqa: E402
import numpy  # noqa: E402
import pytest  # noqa: E402
import xarray  # noqa: E402

import archive_files  # noqa: E402

README = Path(__file__).resolve().parents[2] / "README.md"


def sample_case() -> archive_files.Case:
    """Case 1 of the bundled sample: 16 samples of a sine and a cosine from 0 every 0.125."""
    s = numpy.arange(16)
    values = numpy.rint(32767.0 * numpy.stack([numpy.sin(s * 0.4), numpy.cos(s * 0.4)], axis=1)).astype("<i2")
    return archive_files.Case(values, comment="sine and cosine", increment=0.125, start=0.0,
                              names=["sin", "cos"])


def test_a_case_plots_with_its_domain_and_a_line_per_channel(tmp_path: Path):
    path = archive_files.write(tmp_path / "s.qvr", [sample_case()])
    ds = xarray.open_dataset(path, engine="quivload")
    fig, ax = plt.subplots()
    lines = ds.samples.plot.line(ax=ax, x="time", hue="channel")
    assert ax.get_xlabel() == "time"
    assert [t.get_text() for t in ax.get_legend().get_texts()] == ["sin", "cos"]
    assert len(ax.get_lines()) == len(lines) == 2
    assert ax.get_lines()[1].get_xdata()[:3].tolist() == [0.0, 0.125, 0.25]
    plt.close(fig)


def test_a_realisation_and_a_window_plot_by_selection(tmp_path: Path):
    fixture = archive_files.fixtures()[2]  # 11 samples, 2 channels, 3 realisations, no domain name
    ds = xarray.open_dataset(fixture.write(tmp_path), engine="quivload")
    fig, ax = plt.subplots()
    ds.samples.isel(realisation=2, sample=slice(2, 8)).plot.line(ax=ax, x="sample", hue="channel")
    assert ax.get_xlabel() == "sample" and len(ax.get_lines()) == 2
    numpy.testing.assert_array_equal(ax.get_lines()[0].get_ydata(), fixture.cases[0].physical()[2:8, 0, 2])
    plt.close(fig)


def readme_blocks() -> list[str]:
    text = README.read_text()
    start = text.index("## Whole archives in Python")
    end = text.find("\n## ", start + 1)
    section = text[start:] if end < 0 else text[start:end]
    return re.findall(r"```python\n(.*?)```", section, re.S)


def write_archive(folder: Path) -> None:
    archive_files.write(folder / "sample.qvr", [sample_case()])
    (folder / "archive").mkdir()
    for k in range(1, 5):
        names = ["p1", "p2", "p3" if k == 3 else "q3"]
        case = archive_files.Case(archive_files.ramp(2_000, 3, seed=k), increment=0.001, names=names,
                                  comment=f"run {k}")
        archive_files.write(folder / "archive" / f"run{k}.qvr", [case])
    (folder / "notes.txt").write_text("field notes, not a QVR file\n")


BLOCKS = ["xarray", "raw to netCDF", "open_mfdataset", "files labelled", "catalogue", "catalogue on a cluster",
          "plotting"]


@pytest.mark.parametrize("block", range(len(BLOCKS)), ids=BLOCKS)
def test_readme_examples_run_as_written(tmp_path: Path, monkeypatch: pytest.MonkeyPatch, capsys, block: int):
    blocks = readme_blocks()
    assert len(blocks) == len(BLOCKS)
    write_archive(tmp_path)
    monkeypatch.chdir(tmp_path)
    code = blocks[block]
    # One block starts a cluster: whatever happens, the run is over in two minutes.
    faulthandler.dump_traceback_later(120, exit=True, file=sys.__stderr__)
    try:
        exec(compile(code, f"README block {block + 1}", "exec"), {"__name__": "__readme__"})
    finally:
        faulthandler.cancel_dump_traceback_later()
    printed = capsys.readouterr().out.splitlines()
    # Each print's comment is the line it must give.
    wanted = [m.group(1).strip() for m in re.finditer(r"^\s*print\(.*?#\s*(.*)$", code, re.M)]
    assert len(printed) == len(wanted)
    assert printed == wanted
    if BLOCKS[block] == "plotting":
        assert (tmp_path / "sample-case1.png").stat().st_size > 1000
