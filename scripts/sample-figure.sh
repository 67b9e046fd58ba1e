#!/usr/bin/env bash
# Remakes docs/sample.png, the README's picture of the bundled sample, with
# the installed quivload package of the Python in $PYTHON (the venv's).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
python=${PYTHON:-/usr/bin/python3}
cmake --preset release -S "$root" >/dev/null
cmake --build "$root/build/release" --target make_sample_qvr -- -j"$(( $(nproc) < 8 ? $(nproc) : 8 ))" >/dev/null
"$root/build/release/tools/make_sample_qvr" "$root/build/release/sample.qvr"
"$python" "$root/tools/plot_sample.py" "$root/build/release/sample.qvr" "$root/docs/sample.png"
