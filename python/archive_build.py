"""What setup.py adds for the archive tools: the catalogue's extension.

Kept apart so that the package's own build names it in one line:

    sys.path.insert(0, "python"); from archive_build import catalog_extension
    ext_modules=[..., catalog_extension()]

The xarray backend needs no build, only its entry point (pyproject.toml):

    [project.entry-points."xarray.backends"]
    quivload = "quivload.xarray_backend:QuivloadBackendEntrypoint"
"""

from __future__ import annotations

from pathlib import Path

from pybind11.setup_helpers import Pybind11Extension

ROOT = Path(__file__).resolve().parent.parent

# The header walk and the block sizes; the sample conversion only for the
# size a short block holds (expected_read).
CORE_SOURCES = [
    "block_source.cpp", "case_cursor.cpp", "case_data.cpp", "file_identity.cpp",
    "file_io.cpp", "read_qvr_details.cpp", "read_vms_qvr_details.cpp",
]


def catalog_extension() -> Pybind11Extension:
    # Paths relative to the top of the tree, as setuptools wants them.
    return Pybind11Extension(
        "quivload._catalog",
        ["python/src/catalog.cpp"] + [f"qvr_io/{s}" for s in CORE_SOURCES],
        include_dirs=["qvr_io"],
        define_macros=[("_FILE_OFFSET_BITS", "64")],
        cxx_std=17,
        extra_link_args=["-pthread"],
        extra_compile_args=["-pthread"],
    )
