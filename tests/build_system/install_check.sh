#!/usr/bin/env bash
# Installs the build into a temporary prefix with `cmake --install`, checks
# the exact list of files installed and that each is the one built (the
# module of release V05-05), has the installed sample maker write a sample
# file, then has a fresh octave-cli (empty environment
# and home, no startup files) use the installed folder: quivload and
# __quivload_array__ resolve there, `help quivload` shows the help text, and
# quivload indexes a sample file.
# Usage: install_check.sh <cmake> <build dir> <source dir> <octave-cli> <make_sample_qvr>
set -uo pipefail
cmake=$1
build=$2
source=$3
octave_cli=$4
make_sample=$5
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

work=$(mktemp -d "${TMPDIR:-/tmp}/quivload-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
mkdir -p "$work/home" "$work/run"

"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { echo "FAIL: cmake --install failed:"; cat "$work/install.log"; exit 1; }

installed=$(cd "$prefix" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
expected='bin/make_sample_qvr
bin/qvr2mat
share/doc/quivload/README.md
share/man/man1/qvr2mat.1
share/quivload/octave/__quivload_array__.oct
share/quivload/octave/quivload.m
share/quivload/octave/quivload.mex
share/quivload/octave/quivsave.m
share/quivload/octave/quivsave.mex'
if [ "$installed" != "$expected" ]; then
  fail "installed files differ"
  diff <(printf '%s\n' "$expected") <(printf '%s\n' "$installed") | sed -n 's/^</    missing:/p; s/^>/    extra:  /p'
fi

octave_dir=$prefix/share/quivload/octave
for pair in "README.md:$source/README.md" "qvr2mat.1:$source/docs/qvr2mat.1" \
            "__quivload_array__.oct:$build/octave/V05-05/__quivload_array__.oct" \
            "quivload.m:$build/octave/V05-05/quivload.m" \
            "quivload.mex:$build/octave/V05-05/quivload.mex" \
            "quivsave.m:$build/octave/quivsave/quivsave.m" "quivsave.mex:$build/octave/quivsave/quivsave.mex"; do
  name=${pair%%:*}
  built=${pair#*:}
  copy=$octave_dir/$name
  [ "$name" = README.md ] && copy=$prefix/share/doc/quivload/README.md
  [ "$name" = qvr2mat.1 ] && copy=$prefix/share/man/man1/qvr2mat.1
  [ -f "$copy" ] && { cmp -s "$copy" "$built" || fail "installed $name is not the built $built"; }
done

cmp -s "$prefix/bin/make_sample_qvr" "$make_sample" || fail "installed make_sample_qvr is not the built $make_sample"

# The installed sample maker runs from its own place and writes the sample.
env -i PATH=/usr/bin:/bin "$prefix/bin/make_sample_qvr" "$work/sample.qvr" || fail "the installed make_sample_qvr failed"

# The installed converter runs from its own place and lists the sample.
if ! env -i PATH=/usr/bin:/bin "$prefix/bin/qvr2mat" --list "$work/sample.qvr" >"$work/list.txt" 2>&1; then
  fail "the installed qvr2mat could not list the sample:"
  cat "$work/list.txt"
fi

# man finds the installed page through the prefix's share/man.
if ! env -i PATH="$prefix/bin:/usr/bin:/bin" MANPATH="$prefix/share/man" MANWIDTH=80 man qvr2mat 2>&1 |
     grep -q '^ *qvr2mat - convert QUIVAR (QVR) files'; then
  fail "man qvr2mat does not show the installed page"
fi

# A fresh Octave: nothing from this environment, the caller's home or any
# startup file; started in an empty directory.
script="addpath ('$octave_dir');
printf ('which quivload: %s\n', which ('quivload'));
printf ('which __quivload_array__: %s\n', which ('__quivload_array__'));
help quivload
[n, c] = quivload ('$work/sample.qvr')
printf ('which quivsave: %s\n', which ('quivsave'));
quivsave ('$work/saved.qvr', int16 ([1; 2]), 'comment', 'saved');
[~, saved] = quivload ('$work/saved.qvr')"
out=$(cd "$work/run" && env -i HOME="$work/home" PATH=/usr/bin:/bin \
      "$octave_cli" --no-gui --norc --no-history --quiet --eval "$script" </dev/null 2>"$work/octave.err")
status=$?
[ "$status" -eq 0 ] || { fail "octave-cli exited with status $status:"; cat "$work/octave.err"; }

expect() {  # expect <what> <line that must appear>
  grep -Fxq -- "$2" <<<"$out" || fail "$1: no line \"$2\""
}
expect "which quivload" "which quivload: $octave_dir/quivload.mex"
expect "which __quivload_array__" "which __quivload_array__: $octave_dir/__quivload_array__.oct"
expect "help quivload" "'quivload' is a function from the file $octave_dir/quivload.mex"
expect "help quivload" "quivload V05-05 ZXQ"
expect "help quivload" " convert QUIVAR files to MATLAB format"
expect "index" "   2	     3	    1	     4;	three runs"
expect "index" "n = 3"
expect "index" "c =   1: sine and cosine|  2: three runs|  3: switch states"
expect "which quivsave" "which quivsave: $octave_dir/quivsave.mex"
expect "quivsave" "saved =   1: saved"

if [ "$failures" -ne 0 ]; then
  echo "octave-cli printed:"
  printf '%s\n' "$out"
  echo "install: $failures check(s) failed"
  exit 1
fi
echo "install: $(wc -l <<<"$installed") files, used by a fresh octave-cli"
