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
# The shipped file may be stripped: the last is read from the symbol table of
# the link output, which must map exactly what the shipped file maps (the
# same entry point, data directories and loaded sections, byte for byte).
# Usage: check_dll.sh <objdump> <windres> <nm> <quivload.dll> <link output>
set -uo pipefail
objdump=$1
windres=$2
nm=$3
dll=$4
linked=$5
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

for f in "$dll" "$linked"; do
  [ -f "$f" ] || { echo "FAIL: no file $f"; exit 1; }
done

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

# What the loader reads of the image: entry point, base, data directories;
# then the sections it maps, as "name size address file-offset contents?".
image_layout() {
  "$objdump" -p "$1" | sed -n -e '/^AddressOfEntryPoint/p' -e '/^ImageBase/p' -e '/^The Data Directory/,/^$/p'
}
mapped_sections() {
  "$objdump" -h "$1" | awk '
    $1 ~ /^[0-9]+$/ && NF >= 7 { name = $2; size = $3; vma = $4; offset = $6; next }
    name != "" { if (/ALLOC/) print name, size, vma, offset, (/CONTENTS/ ? "contents" : "empty"); name = "" }'
}
if [ "$(image_layout "$dll")" != "$(image_layout "$linked")" ]; then
  fail "entry point, image base or data directories differ from those of the link output $linked"
fi
shipped_sections=$(mapped_sections "$dll")
linked_sections=$(mapped_sections "$linked")
if [ "$(awk '{print $1, $2, $3}' <<<"$shipped_sections")" != "$(awk '{print $1, $2, $3}' <<<"$linked_sections")" ]; then
  fail "mapped sections differ from those of the link output $linked"
else
  while read -r name size _ offset contents && read -r _ _ _ linked_offset _ <&3; do
    [ "$contents" = contents ] || continue
    cmp -s -i "$((16#$offset)):$((16#$linked_offset))" -n "$((16#$size))" "$dll" "$linked" ||
      fail "section $name differs from the link output's"
  done <<<"$shipped_sections" 3<<<"$linked_sections"
fi

"$nm" "$linked" | grep -q '_GLOBAL__sub_I' && fail "dynamic initialisation of globals"

if [ "$failures" -ne 0 ]; then
  echo "$dll: $failures check(s) failed"
  exit 1
fi
echo "$dll: all checks passed"
