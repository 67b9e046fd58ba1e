#!/usr/bin/env bash
# Remakes docs/sample.png, the README's picture of the bundled sample: the
# sample from tools/make_sample_qvr, drawn by tools/plot_sample.py (the
# README's plotting example) with the quivload package of the Python in
# $PYTHON, or, without it, of a virtual environment made here from this tree
# (build/release/python-venv, the system Python with Debian's packages).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(( $(nproc) < 4 ? $(nproc) : 4 ))
cmake --preset release -S "$root" >/dev/null
cmake --build "$root/build/release" --target make_sample_qvr -- -j"$jobs" >/dev/null
python=${PYTHON:-}
if [ -z "$python" ]; then
  venv="$root/build/release/python-venv"
  [ -x "$venv/bin/python" ] || /usr/bin/python3 -m venv --system-site-packages "$venv"
  QUIVLOAD_BUILD_JOBS=$jobs "$venv/bin/python" -m pip install -q --no-build-isolation --no-deps "$root"
  python="$venv/bin/python"
fi
"$root/build/release/tools/make_sample_qvr" "$root/build/release/sample.qvr"
"$python" "$root/tools/plot_sample.py" "$root/build/release/sample.qvr" "$root/docs/sample.png"
echo "docs/sample.png made from build/release/sample.qvr"
