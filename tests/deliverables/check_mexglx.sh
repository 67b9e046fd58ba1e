#!/usr/bin/env bash
# Checks what the Linux module shows its loader. Every set is compared whole,
# so that anything extra fails as surely as anything missing:
#   a 32-bit i386 shared object, position-independent (no text relocations),
#   NEEDED libc.so.6 and nothing else;
#   defined dynamic symbols: mexFunction@@MEX and mexVersion@@MEX, functions,
#   besides the linker's entry for the version name; the one version defined
#   is MEX, and the only versions needed are libc's;
#   undefined without a version: exactly the twelve MATLAB functions;
#   frame data for unwinding (a host error may unwind through the module);
#   the MAT level-4 routines inside; no dynamic initialisation.
# The shipped file may be stripped: the last two are read from the symbol
# table of the link output, which must map exactly what the shipped file
# maps (the same segments, byte for byte).
# Usage: check_mexglx.sh <readelf> <quivload.mexglx> <link output>
set -uo pipefail
readelf=$1
so=$2
linked=$3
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

for f in "$so" "$linked"; do
  [ -f "$f" ] || { echo "FAIL: no file $f"; exit 1; }
done

header=$("$readelf" -hW "$so")
grep -Eq 'Class:[[:space:]]+ELF32$' <<<"$header" || fail "not ELF32"
grep -Eq 'Machine:[[:space:]]+Intel 80386$' <<<"$header" || fail "not i386"
grep -Eq 'Type:[[:space:]]+DYN ' <<<"$header" || fail "not a shared object"

dynamic=$("$readelf" -dW "$so")
same_set "NEEDED entries" "libc.so.6" \
  "$(sed -n 's/.*(NEEDED).*Shared library: \[\(.*\)\]/\1/p' <<<"$dynamic")"
grep -q '(TEXTREL)' <<<"$dynamic" && fail "text relocations"

versions=$("$readelf" -VW "$so")
# Version definitions other than the file's own base entry.
defined_versions=$(awk '/Version definition section/ {d = 1; next} /Version needs section/ {d = 0}
  d && /Flags:/ && !/Flags: BASE/ { for (i = 1; i <= NF; i++) if ($i == "Name:") print $(i + 1) }' <<<"$versions")
same_set "defined symbol versions" "MEX" "$defined_versions"
same_set "libraries versions are needed from" "libc.so.6" \
  "$(sed -n 's/.*File: \([^ ]*\).*/\1/p' <<<"$versions")"

# Columns: Num Value Size Type Bind Vis Ndx Name
dynsyms=$("$readelf" --dyn-syms -W "$so" | awk '$1 ~ /^[0-9]+:$/ && NF >= 8')
# The linker's entry for a version name: an absolute object named after it.
defined=$(awk -v versions="$defined_versions" '
  BEGIN { n = split(versions, v, "\n"); for (i = 1; i <= n; i++) name[v[i]] = 1 }
  $7 != "UND" && !($7 == "ABS" && $4 == "OBJECT" && ($8 in name)) { print $8 " " $4 " " $5 }' <<<"$dynsyms")
same_set "defined dynamic symbols" $'mexFunction@@MEX FUNC GLOBAL\nmexVersion@@MEX FUNC GLOBAL' "$defined"

undefined=$(awk '$7 == "UND" && $8 != "" { print $8 }' <<<"$dynsyms")
same_set "undefined symbols without a version" \
  "$(printf '%s\n' mxGetN mxGetString mxIsChar mxGetScalar mxCreateDoubleMatrix mxCreateString \
      mxGetPr mxCalloc mxRealloc mxFree mexPrintf mexErrMsgTxt)" \
  "$(grep -v '@' <<<"$undefined")"
others=$(grep '@' <<<"$undefined" | grep -v '@GLIBC_[0-9.]*$')
[ -z "$others" ] || fail "undefined symbols from elsewhere than libc: $(echo $others)"

"$readelf" -lW "$so" | grep -q 'GNU_EH_FRAME' || fail "no GNU_EH_FRAME segment"

# The file header less where the section headers are (stripping changes
# that), the segments as the loader sees them, then the bytes of each loaded
# segment; the first one holds the file header, which is compared above.
file_header() { "$readelf" -hW "$1" | grep -v -i 'section header'; }
program_headers() { "$readelf" -lW "$1" | sed -n '/^Program Headers:/,$p'; }
if [ "$(file_header "$so")" != "$(file_header "$linked")" ]; then
  fail "the file header differs from that of the link output $linked"
elif [ "$(program_headers "$so")" != "$(program_headers "$linked")" ]; then
  fail "segments differ from those of the link output $linked"
else
  header_size=$(sed -n 's/^ *Size of this header: *\([0-9]*\) (bytes)$/\1/p' <<<"$header")
  # Columns: Type Offset VirtAddr PhysAddr FileSiz MemSiz Flg Align
  while read -r offset size; do
    start=$((offset)) end=$((offset + size))
    [ "$start" -lt "$header_size" ] && start=$header_size
    [ "$end" -le "$start" ] && continue
    cmp -s -i "$start:$start" -n "$((end - start))" "$so" "$linked" ||
      fail "the segment at file offset $offset differs from the link output's"
  done < <(program_headers "$so" | awk '$1 == "LOAD" { print $2, $5 }')
fi

symtab=$("$readelf" -sW -C "$linked" | awk '$1 ~ /^[0-9]+:$/ && $4 == "FUNC" && $7 != "UND" { $1 = $2 = $3 = $4 = $5 = $6 = $7 = ""; print }')
for routine in savemat loadmat load_header matc_str_cnv; do
  grep -Eq "^ *${routine}\(" <<<"$symtab" || fail "MAT level-4 routine $routine not in the object"
done
grep -q '_GLOBAL__sub_I' <<<"$symtab" && fail "dynamic initialisation of globals"

if [ "$failures" -ne 0 ]; then
  echo "$so: $failures check(s) failed"
  exit 1
fi
echo "$so: all checks passed"
