"""Plots through xarray's own plotting, and the README's archive examples run as written."""

from __future__ import annotations

import faulthandler
import importlib.util
import os
import re
import subprocess
import sys
from pathlib import Path

import matplotlib

matplotlib.use("Agg")

import matplotlib.pyplot as plt  # noqa: E402
import numpy  # noqa: E402
import pytest  # noqa: E402
import xarray  # noqa: E402

import archive_files  # noqa: E402
from conftest import octave_paths  # noqa: E402

SOURCE = Path(__file__).resolve().parents[2]
README = SOURCE / "README.md"
MAKE_SAMPLE_QVR = os.environ.get("MAKE_SAMPLE_QVR", str(SOURCE / "build" / "debug" / "tools" / "make_sample_qvr"))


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


def readme_section() -> str:
    text = README.read_text()
    start = text.index("## Whole archives in Python")
    end = text.find("\n## ", start + 1)
    return text[start:] if end < 0 else text[start:end]


def readme_blocks() -> list[str]:
    return re.findall(r"```python\n(.*?)```", readme_section(), re.S)


def write_archive(folder: Path) -> None:
    """The section's files, made by the section's own commands with the sample maker of this build."""
    (commands,) = re.findall(r"```sh\n(.*?)```", readme_section(), re.S)
    env = dict(os.environ, PATH=f"{Path(MAKE_SAMPLE_QVR).parent}{os.pathsep}{os.environ['PATH']}")
    subprocess.run(["sh", "-eu", "-c", commands], cwd=folder, env=env, check=True, timeout=60)


BLOCKS = ["xarray", "raw to netCDF", "open_mfdataset", "files labelled", "catalogue", "catalogue of a folder",
          "catalogue on a cluster", "file objects and memory", "a URL", "plotting"]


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
        # The code tools/plot_sample.py runs for the README's picture.
        found = importlib.util.spec_from_file_location("plot_sample", SOURCE / "tools" / "plot_sample.py")
        plot_sample = importlib.util.module_from_spec(found)
        found.loader.exec_module(plot_sample)
        plot_sample.main("sample.qvr", "by-the-tool.png")
        assert (tmp_path / "sample-case1.png").read_bytes() == (tmp_path / "by-the-tool.png").read_bytes()


def test_the_readme_plot_draws_the_readmes_picture(tmp_path: Path, monkeypatch: pytest.MonkeyPatch):
    _, module_dir = octave_paths()
    maker = Path(module_dir).parent / "tools" / "make_sample_qvr"
    if not maker.exists():
        pytest.skip(f"no {maker} (build the debug preset)")
    subprocess.run([str(maker), str(tmp_path / "sample.qvr")], check=True, timeout=60, capture_output=True)
    monkeypatch.chdir(tmp_path)
    exec(compile(readme_blocks()[BLOCKS.index("plotting")], "README plotting", "exec"), {"__name__": "__readme__"})
    assert (tmp_path / "sample-case1.png").read_bytes() == (SOURCE / "docs" / "sample.png").read_bytes()
