#!/usr/bin/env bash
# Runs the whole test suite: the debug build (stand-in host and Octave in both
# releases, the platform deliverables under their loaders, valgrind, every
# source compiled for 64-bit Windows), the sanitizer build, the deliverables
# as released (optimised and stripped) under their loaders and checks, with
# the stand-in host tests optimised too, and the core tests with processors
# counted as where there is no affinity mask.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/ensure-packages.sh"
ensure_packages "${QUIVLOAD_BUILD_PACKAGES[@]}" "${QUIVLOAD_TEST_PACKAGES[@]}"

jobs=$(nproc)
cd "$root"
status=0
for preset in debug sanitize deliverables no-affinity; do
  echo "== $preset =="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -- -j"$jobs"
  ctest --preset "$preset" -j"$jobs" || status=1
done
exit $status
