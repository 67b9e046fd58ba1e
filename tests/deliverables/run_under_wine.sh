#!/usr/bin/env bash
# Runs the Windows host program under Wine, headless, in a fresh temporary
# prefix, with a time limit; waits for the Wine server to finish and removes
# the prefix afterwards. The host writes its fixture files into a directory
# of that temporary tree. Exits with the host's status.
# Usage: run_under_wine.sh <wine> <wineserver> <dll_host.exe> <quivload.dll>
set -uo pipefail
wine=$1
wineserver=$2
host=$3
dll=$4

work=$(mktemp -d "${TMPDIR:-/tmp}/quivload-wine-XXXXXX")
export WINEPREFIX=$work/prefix
export WINEDEBUG=-all
# No Mono or Gecko installers, no menu entries, no display.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY

cleanup() {
  "$wineserver" -k >/dev/null 2>&1
  "$wineserver" -w >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

# Wine maps drive Z: to the root of the file system.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

mkdir -p "$work/fixtures"
timeout --kill-after=10 300 "$wine" "$host" "$(windows_path "$(realpath "$dll")")" "$(windows_path "$work/fixtures")"
status=$?
[ "$status" -eq 124 ] && echo "FAIL: the host did not finish in time"
"$wineserver" -w
exit "$status"
