#!/usr/bin/env bash
# Checks what the Windows module shows its loader. Every set is compared
# whole, so that anything extra fails as surely as anything missing:
#   a 32-bit PE DLL;
#   exports: exactly one, _mexFunction;
#   imports, all by name, from exactly libmx.dll, libmex.dll and msvcrt.dll:
#   from libmx.dll the eleven array functions, from libmex.dll the two MEX
#   functions;
#   resources: one string table holding entry 100 "MATLAB R11 native" and
#   entry 101 "not inlined", and nothing else;
#   no dynamic initialisation (the module runs without start-up code).
# Usage: check_dll.sh <objdump> <windres> <nm> <quivload.dll>
set -uo pipefail
objdump=$1
windres=$2
nm=$3
dll=$4
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

lines() { [ -z "$1" ] || printf '%s\n' "$1"; }

# same_set <what> <expected, one per line> <actual, one per line>
same_set() {
  local expected actual
  expected=$(printf '%s\n' "$2" | sed '/^$/d' | LC_ALL=C sort -u)
  actual=$(printf '%s\n' "$3" | sed '/^$/d' | LC_ALL=C sort -u)
  if [ "$expected" != "$actual" ]; then
    fail "$1 differ"
    comm -23 <(lines "$expected") <(lines "$actual") | sed 's/^/    missing: /'
    comm -13 <(lines "$expected") <(lines "$actual") | sed 's/^/    extra:   /'
  fi
}

[ -f "$dll" ] || { echo "FAIL: no file $dll"; exit 1; }

headers=$("$objdump" -p "$dll")
grep -q 'file format pei-i386' <<<"$headers" || fail "not a 32-bit PE image"
awk '/^Characteristics/ {c = 1; next} c && /^$/ {exit} c' <<<"$headers" | grep -qw DLL || fail "not a DLL"

# Exports: the named ones, and the size of the address table (an export by
# ordinal alone has no name but still takes an entry there).
same_set "exported names" "_mexFunction" \
  "$(awk '/\[Ordinal\/Name Pointer\] Table/ {t = 1; next} t && /^$/ {t = 0} t && /^\t\[ *[0-9]+\]/ {print $NF}' <<<"$headers")"
entries=$(awk '/^Number in:/ {n = 1; next} n && /Export Address Table/ {print $NF; exit}' <<<"$headers")
[ "$entries" = "00000001" ] || fail "export address table holds ${entries:-no} entries, not 1"

# Imports as "dll name" pairs; an import by ordinal shows as "<ordinal>".
imports=$(awk '
  /^[[:space:]]*DLL Name:/ { dll = tolower($3); next }
  /^[[:space:]]*vma:/ { next }
  dll != "" && /^\t[0-9a-f]+\t/ { if (NF >= 3) print dll, $3; else print dll, "<ordinal>" }
  /^The Export Tables|^PE File Base Relocations|^There is an export table/ { dll = "" }' <<<"$headers")
same_set "imported DLLs" $'libmx.dll\nlibmex.dll\nmsvcrt.dll' "$(awk '{print $1}' <<<"$imports")"
same_set "imports from libmx.dll" \
  "$(printf '%s\n' mxCalloc mxCreateDoubleMatrix mxCreateNumericArray mxCreateString mxFree mxGetN \
      mxGetPr mxGetScalar mxGetString mxIsChar mxRealloc)" \
  "$(awk '$1 == "libmx.dll" {print $2}' <<<"$imports")"
same_set "imports from libmex.dll" $'mexErrMsgTxt\nmexPrintf' "$(awk '$1 == "libmex.dll" {print $2}' <<<"$imports")"
grep -q '<ordinal>' <<<"$imports" && fail "imports by ordinal: $(grep '<ordinal>' <<<"$imports" | tr '\n' ' ')"

# Resources, as windres writes them back as a script: every statement line.
resources=$("$windres" --input "$dll" --input-format coff --output-format rc 2>&1 |
  sed -e '/^\/\*/,/\*\//d' -e '/^[[:space:]]*$/d' -e '/^LANGUAGE /d' -e '/^BEGIN$/d' -e '/^END$/d' -e 's/^[[:space:]]*//')
same_set "resource statements" $'STRINGTABLE\n100, "MATLAB R11 native"\n101, "not inlined"' "$resources"

"$nm" "$dll" | grep -q '_GLOBAL__sub_I' && fail "dynamic initialisation of globals"

if [ "$failures" -ne 0 ]; then
  echo "$dll: $failures check(s) failed"
  exit 1
fi
echo "$dll: all checks passed"
