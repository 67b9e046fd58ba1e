#!/usr/bin/env bash
# Checks that a shared object defines exactly the dynamic symbols given, each
# a global function, and nothing else.
# Usage: check_exports.sh <readelf> <shared object> <symbol>...
set -uo pipefail
readelf=$1
so=$2
shift 2

[ -f "$so" ] || { echo "FAIL: no file $so"; exit 1; }
# Columns: Num Value Size Type Bind Vis Ndx Name
defined=$("$readelf" --dyn-syms -W "$so" | awk '$1 ~ /^[0-9]+:$/ && NF >= 8 && $7 != "UND" { print $8, $4, $5 }' | LC_ALL=C sort)
expected=$(for s; do echo "$s FUNC GLOBAL"; done | LC_ALL=C sort)
if [ "$defined" != "$expected" ]; then
  echo "FAIL: $so defines other dynamic symbols than $*"
  diff <(printf '%s\n' "$expected") <(printf '%s\n' "$defined") | sed -n 's/^</    missing:/p; s/^>/    extra:  /p'
  exit 1
fi
echo "$so: defines exactly $*"
