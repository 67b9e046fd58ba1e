#!/usr/bin/env bash
# in_clean_home.sh OCTAVE_CLI SCRIPT.m ARGS...
# Runs SCRIPT.m in a new octave-cli whose HOME is a new, empty folder, with
# no XDG folders of the caller's, so that nothing of the machine's Octave
# setup is read or touched. The script gets ARGS, then octave-cli, that HOME,
# a scratch folder beside it, and the file that collects its standard error
# (and so what the programs it starts print there), shown when it ends.
set -euo pipefail
octave_cli=$1
script=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'cat "$scratch/stderr" >&2; rm -rf "$scratch"' EXIT
mkdir "$scratch/home" "$scratch/work"
env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u OCTAVE_HISTFILE HOME="$scratch/home" \
  "$octave_cli" --no-gui --norc --no-history --quiet \
  --path "$here" --path "$here/../octave" \
  "$script" "$@" "$octave_cli" "$scratch/home" "$scratch/work" "$scratch/stderr" 2>"$scratch/stderr"
