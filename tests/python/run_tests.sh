#!/bin/sh
# The Python package's tests as ctest runs them: a fresh virtual environment
# of the system Python (which sees Debian's numpy, scipy, pytest, mypy and
# pybind11), the package installed into it from the source tree, then
# pytest. Arguments: source tree, work folder; the environment says where
# octave-cli and the modules are.
set -eu
source_dir=$1
work=$2
rm -rf "$work/venv"
/usr/bin/python3 -m venv --system-site-packages "$work/venv"
"$work/venv/bin/python" -m pip install -q --no-build-isolation --no-deps "$source_dir"
cd "$work"
exec "$work/venv/bin/python" -m pytest -q -p no:cacheprovider "$source_dir/tests/python"
