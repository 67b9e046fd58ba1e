#!/usr/bin/env bash
# Builds the Octave module and indexes a sample QVR file with it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/ensure-packages.sh"
ensure_packages "${QUIVLOAD_BUILD_PACKAGES[@]}"

cmake --preset release -S "$root" >/dev/null
cmake --build "$root/build/release" --target make_sample_qvr octave_module_V05_05 -- -j"$(nproc)" >/dev/null
"$root/build/release/tools/make_sample_qvr" "$root/build/release/sample.qvr"

cd "$root/build/release/octave/V05-05"
octave-cli --no-gui --norc --no-history --eval "[ncases, comments] = quivload('$root/build/release/sample.qvr')" </dev/null
