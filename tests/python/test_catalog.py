"""The catalogue of an archive against the reader's own index of each file."""

from __future__ import annotations

import faulthandler
import math
import os
import subprocess
import sys
import time
import warnings
from pathlib import Path

import dask.dataframe
import numpy
import pandas
import pytest

import archive_files
import quivload
from conftest import FILE_SETS, RELEASES

FIXTURES = archive_files.fixtures()


@pytest.fixture(scope="module")
def archive(tmp_path_factory: pytest.TempPathFactory) -> tuple[list[str], dict[str, archive_files.Fixture]]:
    folder = tmp_path_factory.mktemp("archive")
    paths = {str(f.write(folder)): f for f in FIXTURES}
    return list(paths), paths


SHORT_NOTE = {"V05-05": "quivload ERROR: Reading input file.", "V05-04": "Error reading input file"}
SHORT_TEXT = "the data block is"


def text(codes, vms: bool = False) -> str:
    """The module's text as the package decodes it: a VMS field's padding
    dropped, UTF-8 where it is UTF-8, Latin-1 otherwise."""
    data = bytes(int(c) for c in numpy.ravel(codes))
    data = data.rstrip(b" ") if vms else data
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError:
        return data.decode("latin-1")


def same(a: float, b: float) -> bool:
    return a == b or (math.isnan(a) and math.isnan(b))


def test_every_case_is_a_row_as_the_reader_indexes_it(archive):
    paths, by_path = archive
    frame = quivload.catalog(paths)
    for path in paths:
        fixture = by_path[path]
        rows = frame[frame.file == path]
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", quivload.QvrWarning)
            with quivload.open(path) as f:
                cases = list(f)
        sound = rows[rows.version.notna()]
        assert len(sound) == len(cases) == len(fixture.cases), path
        for (_, row), case in zip(sound.iterrows(), cases):
            assert row.case == case.number
            assert (row.version, row.format, row.length, row.channels, row.realisations) == (
                case.version, case.format, case.length, case.channels, case.realisations)
            assert row.comment == case.comment and row.domain_name == case.domain_name
            assert same(row.increment, case.increment) and same(row.domain_start, case.domain_start)
            assert row.missing_values == case.missing_values
            assert list(row.channel_names) == list(case.channel_names)[: len(row.channel_names)]
        assert list(sound.status) == fixture.statuses
        if fixture.extra_status is None:
            assert len(rows) == len(sound)
        else:
            last = rows.iloc[-1]
            assert (last.case, last.status) == (len(fixture.cases) + 1, fixture.extra_status)
            assert pandas.isna(last.version) and last.channel_names == ()


@pytest.mark.parametrize(
    "content, case, status",
    [
        (b"", None, "not a QVR file: it is empty"),
        (b"plain text, not a QVR file", None,
         "not a QVR file: its first header is refused (Warning: Bad QVR version number)"),
        (b"\x02\x00", None, "not a QVR file: its 2 bytes are too few for a header"),
    ],
    ids=["empty", "text", "stray bytes"],
)
def test_a_file_that_is_no_archive_is_one_row_among_the_others(tmp_path: Path, content, case, status):
    odd = tmp_path / "odd.qvr"
    odd.write_bytes(content)
    good = FIXTURES[0].write(tmp_path)
    frame = quivload.catalog([str(good), str(odd), str(good)])
    assert list(frame.file) == [str(good), str(odd), str(good)]
    row = frame.iloc[1]
    assert (None if pandas.isna(row.case) else row.case) == case
    assert row.status == status
    assert list(frame.status) == ["", status, ""]


def test_unreadable_paths_are_rows_with_the_reason(tmp_path: Path):
    # A folder is walked for its files, not a row of its own.
    os.mkdir(tmp_path / "folder")
    os.mkdir(tmp_path / "folder" / "unreadable.qvr")
    frame = quivload.catalog([str(tmp_path / "missing.qvr"), str(tmp_path / "folder")], pattern=None)
    assert frame.status.tolist() == ["cannot be opened: No such file or directory"]
    assert frame.case.isna().all()


def test_short_block_says_how_much_of_it_is_there(tmp_path: Path):
    # 50 samples of 2 channels, 200 bytes of int16: 7 bytes cut leave 96 whole values.
    path = archive_files.write(tmp_path / "cut.qvr", [archive_files.Case(archive_files.ramp(50, 2))], cut=7)
    row = quivload.catalog([str(path)]).iloc[0]
    assert row.status == "the data block is cut short: the file holds 96 of its 100 stored values"
    assert row.missing_values == 4
    assert (row.bytes, row.offset) == (200, 82)


def test_vms_case_of_a_format_vms_does_not_carry_ends_the_walk(tmp_path: Path):
    ok = archive_files.Case(archive_files.ramp(10, 1), version=1)
    path = tmp_path / "vms.qvr"
    refused = bytearray(archive_files.vms_case(ok))
    refused[12:16] = (1).to_bytes(4, "little")  # format 1, which VMS files never held
    path.write_bytes(archive_files.vms_case(ok) + bytes(refused) + archive_files.vms_case(ok))
    frame = quivload.catalog([str(path)])
    assert list(frame.case) == [1, 2]
    assert list(frame.status) == ["", "ERROR: Format 1 not supported for VMS QVR files."]


def test_threads_and_releases(archive):
    paths, _ = archive
    one = quivload.catalog(paths, threads=1)
    pandas.testing.assert_frame_equal(one, quivload.catalog(paths * 3, threads=8).iloc[: len(one)])
    # The earlier release knows no version 3: that file's first header is refused.
    old = quivload.catalog(paths, release="V05-04")
    row = old[old.file.str.endswith("realisations.qvr")].iloc[0]
    assert row.status == "not a QVR file: its first header is refused (Bad QVR version number)"
    with pytest.raises(ValueError, match="release"):
        quivload.catalog(paths, release="V06")


@pytest.mark.parametrize("release", RELEASES)
def test_the_project_fixtures_as_the_module_indexes_them(module_results, release: str):
    files = {name: module_results[release][name] for name in FILE_SETS}
    frame = quivload.catalog([str(path) for path, _ in files.values()], release=release)
    for name, (path, m) in files.items():
        rows = frame[frame.file == str(path)]
        sound = rows[rows.version.notna()]
        if m["n"].size:  # the module's index: its case count and each case's texts
            assert len(sound) == int(m["n"].ravel()[0]), name
        k = 1
        while f"x_{k}" in m:
            row = sound.iloc[k - 1]
            vms = row.version == 1
            assert row.comment == text(m[f"c_{k}"], vms) and row.domain_name == text(m[f"dn_{k}"], vms), name
            names = bytes(int(c) for c in numpy.ravel(m[f"cn_{k}"])).split(b"|")
            assert "|".join(row.channel_names) == "|".join(text(list(n), vms) for n in names)
            assert row.increment == float(m[f"i_{k}"][0, 0]) and row.domain_start == float(m[f"ds_{k}"][0, 0])
            assert row.length * row.channels * row.realisations == m[f"x_{k}"].size
            # A short block is what the module notes as it reads.
            assert row.status.startswith(SHORT_TEXT) == (SHORT_NOTE[release] in text(m[f"printed_{k}"]))
            k += 1


def test_a_cluster_builds_the_same_catalogue_as_a_dask_dataframe(archive, tmp_path: Path):
    distributed = pytest.importorskip("distributed")
    paths, _ = archive
    odd = tmp_path / "notes.txt"
    odd.write_text("field notes\n")
    paths = paths + [str(odd), str(tmp_path / "missing.qvr")]
    local = quivload.catalog(paths)
    faulthandler.dump_traceback_later(120, exit=True, file=sys.__stderr__)
    try:
        with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                                      dashboard_address=None, worker_dashboard_address=None) as cluster, \
                distributed.Client(cluster, timeout=30) as client:
            remote = quivload.catalog(paths, client=client, files_per_partition=3)
            assert isinstance(remote, dask.dataframe.DataFrame) and remote.npartitions == 4
            with distributed.get_task_stream(client) as stream:
                got = remote.compute()
            assert all(task["worker"].startswith("tcp://127.0.0.1:") for task in stream.data)
    finally:
        faulthandler.cancel_dump_traceback_later()
    # One index over all partitions, as the local frame's, and divisions known.
    assert remote.known_divisions and remote.divisions == (0, 6, 10, 16, 16)
    assert got.index.tolist() == list(range(len(local)))
    pandas.testing.assert_frame_equal(got, local, check_index_type=False)


def test_a_fifo_or_device_is_a_row_at_once(tmp_path: Path):
    fifo = tmp_path / "live.qvr"
    os.mkfifo(fifo)
    good = FIXTURES[0].write(tmp_path)
    started = time.monotonic()
    frame = quivload.catalog([str(fifo), "/dev/zero", str(good)], threads=2)
    assert time.monotonic() - started < 1
    not_regular = "not read: it is not a regular file (a FIFO, a device or a socket)"
    assert list(frame.status)[:2] == [not_regular, not_regular]
    assert frame.case.iloc[:2].isna().all() and frame.case.iloc[2] == 1


# Run in a child of its own: the descriptor limit is the whole process's.
DESCRIPTOR_LIMIT_CHILD = """
import os, resource, sys
import quivload
paths = sys.argv[1:]
# Room for three descriptors beyond those open now: eight threads contend.
held = len(os.listdir("/proc/self/fd"))
resource.setrlimit(resource.RLIMIT_NOFILE, (held + 3, held + 3))
frame = quivload.catalog(paths, threads=8)
print(len(frame), sorted(set(frame.status)))
"""


def test_its_own_threads_never_make_a_sound_file_a_row_of_too_many_open_files(tmp_path: Path):
    paths = []
    for k in range(100):
        folder = tmp_path / f"copy{k}"
        folder.mkdir()
        paths += [str(f.write(folder)) for f in FIXTURES[:4]]
    expected = quivload.catalog(paths)
    child = subprocess.run([sys.executable, "-c", DESCRIPTOR_LIMIT_CHILD, *paths], capture_output=True, text=True,
                           timeout=60)
    assert child.returncode == 0, child.stderr
    assert child.stdout.split()[0] == str(len(expected))
    assert "Too many open files" not in child.stdout
