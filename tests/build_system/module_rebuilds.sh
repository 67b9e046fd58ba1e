#!/usr/bin/env bash
# Checks that the build knows which headers a module is made from: after a
# header is touched, a dry run of ninja for the module's target must relink
# the module. Before the first touch the target must be up to date, and each
# header gets its modification time back afterwards, so that the build stays
# as clean as it was.
# Usage: module_rebuilds.sh <ninja> <build dir> <target> <module, as ninja names it> <header>...
set -uo pipefail
ninja=$1
build=$2
target=$3
module=$4
shift 4
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# ninja checks its manifest first, and the manifest depends on a step that
# re-checks the build's globbed source lists on every run; in a dry run ninja
# stops after that step. A copy of the manifest, which no rule makes, has it
# look at the targets straight away.
manifest=$(mktemp)
cp "$build/build.ninja" "$manifest" || exit 1
saved=$(mktemp)
touched=""
restore() {
  [ -n "$touched" ] && touch -r "$saved" "$touched"
  touched=""
}
trap 'restore; rm -f "$saved" "$manifest"' EXIT
trap 'exit 1' INT TERM

dry_run() { "$ninja" -C "$build" -f "$manifest" -n -v "$target" 2>&1; }
links_module() { grep -Eq -- "-o $module( |\$)" <<<"$1"; }

out=$(dry_run)
if ! grep -q '^ninja: no work to do\.$' <<<"$out"; then
  echo "FAIL: $target is not up to date before any header is touched; build it first. ninja would run:"
  printf '%s\n' "$out"
  exit 1
fi

for header; do
  [ -f "$header" ] || { fail "no header $header"; continue; }
  touch -r "$header" "$saved"
  touched=$header
  touch "$header"
  out=$(dry_run)
  restore
  links_module "$out" || { fail "touching $header does not relink $module. ninja would run:"; printf '%s\n' "$out"; }
  out=$(dry_run)
  grep -q '^ninja: no work to do\.$' <<<"$out" || fail "$target is not up to date again after $header got its time back"
done

if [ "$failures" -ne 0 ]; then
  echo "$target: $failures check(s) failed"
  exit 1
fi
echo "$target: relinked after each header was touched"
