"""Builds quivload._core: the extension over the core's sources
(qvr_io/) and the bindings in python/src/. Everything else is in
pyproject.toml."""

import os
import re

from pybind11.setup_helpers import ParallelCompile, Pybind11Extension
from setuptools import setup

HERE = os.path.dirname(os.path.abspath(__file__))

# Core sources the extension does not use: their callers live elsewhere.
NOT_NEEDED = {"copy_on_workers.cpp", "file_identity.cpp"}


def core_sources():
    """The core's sources, as qvr_io's CMake list names them (the one place
    that says which files the core is), and its thread runner."""
    with open(os.path.join(HERE, "qvr_io", "CMakeLists.txt")) as f:
        cmake = f.read()
    names = []
    for variable in ("QVR_IO_SOURCES", "QVR_IO_THREAD_SOURCES"):
        body = re.search(r"set\(%s\b(.*?)(CACHE|\))" % variable, cmake, re.S).group(1)
        names += re.findall(r"\$\{CMAKE_CURRENT_SOURCE_DIR\}/([\w.]+\.cpp)", body)
    return [os.path.join("qvr_io", n) for n in names if n not in NOT_NEEDED]


extension = Pybind11Extension(
    "quivload._core",
    sorted(os.path.join("python", "src", n) for n in os.listdir(os.path.join(HERE, "python", "src"))
           if n.endswith(".cpp")) + core_sources(),
    include_dirs=["qvr_io", os.path.join("python", "src")],
    define_macros=[("_FILE_OFFSET_BITS", "64")],
    extra_compile_args=["-O2", "-Wall", "-Wextra", "-Wpedantic"],
    cxx_std=17,
)

# At most 8 compilers at once: the machines this builds on are shared.
ParallelCompile("QUIVLOAD_BUILD_JOBS", default=8).install()

# Out of CMake's build folders: setuptools' own objects under build/python.
setup(ext_modules=[extension], options={"build": {"build_base": os.path.join("build", "python")}})
