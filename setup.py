"""Builds the package's extension, quivload._core: the core's sources
(qvr_io/, compiled once) with the bindings in python/src/: the reader, the
writer and the archive catalogue's scanner. The version is the CMake
project's (CMakeLists.txt), the one place it is written. Everything else is
in pyproject.toml."""

import os
import re

from pybind11.setup_helpers import ParallelCompile, Pybind11Extension
from setuptools import setup

HERE = os.path.dirname(os.path.abspath(__file__))


def source_list(name, lists=None):
    """The sources of one list of source_lists.txt, the file that names the
    sources of every build once, with the lists it pulls in ("@other")."""
    if lists is None:
        lists, current = {}, None
        with open(os.path.join(HERE, "source_lists.txt")) as f:
            for line in f:
                line = line.strip()
                if not line or line.startswith("#"):
                    continue
                if line.startswith("[") and line.endswith("]"):
                    current = lists.setdefault(line[1:-1], [])
                else:
                    current.append(line)
    sources = []
    for entry in lists[name]:
        sources += source_list(entry[1:], lists) if entry.startswith("@") else [entry]
    return sources


def core_sources():
    """The core and its thread runner: what the extension needs of them."""
    return source_list("core") + source_list("core_reader") + source_list("core_stream") + source_list("core_threads")


def project_version():
    """The version of CMakeLists.txt's project() call."""
    with open(os.path.join(HERE, "CMakeLists.txt")) as f:
        found = re.search(r"project\(\s*quivload\s+VERSION\s+([0-9.]+)", f.read())
    if found is None:
        raise RuntimeError("CMakeLists.txt names no project version")
    return found.group(1)


VERSION = project_version()


def headers():
    """Every header the extensions include: setuptools rebuilds an extension
    only when a file it depends on is newer than it, so a header changed
    alone would otherwise leave objects of the old layout in place."""
    folders = ("qvr_io", os.path.join("python", "src"))
    return sorted(os.path.join(d, n) for d in folders for n in os.listdir(os.path.join(HERE, d)) if n.endswith(".h"))


def extension(name, sources, extra=()):
    return Pybind11Extension(
        name,
        sources + core_sources() + list(extra),
        depends=headers(),
        include_dirs=["qvr_io", os.path.join("python", "src")],
        define_macros=[("_FILE_OFFSET_BITS", "64"), ("QUIVLOAD_VERSION", f'"{VERSION}"')],
        extra_compile_args=["-O2", "-Wall", "-Wextra", "-Wpedantic", "-pthread"],
        extra_link_args=["-pthread"],
        cxx_std=17,
    )


binding_sources = sorted(os.path.join("python", "src", n) for n in os.listdir(os.path.join(HERE, "python", "src"))
                         if n.endswith(".cpp"))
extensions = [extension("quivload._core", binding_sources, source_list("core_writer"))]

# At most 8 compilers at once: the machines this builds on are shared.
ParallelCompile("QUIVLOAD_BUILD_JOBS", default=8).install()

# Out of CMake's build folders: setuptools' own objects under build/python.
setup(version=VERSION, ext_modules=extensions, options={"build": {"build_base": os.path.join("build", "python")}})
