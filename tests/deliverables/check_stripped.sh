#!/usr/bin/env bash
# Checks that a shipped deliverable carries only what its loader maps: no
# symbol table, no debugging information, no compiler notes.
#   ELF: every section is one the loader maps (SHF_ALLOC), besides the
#        section name table;
#   PE:  no COFF symbol table, and every section is one the loader maps.
# Usage: check_stripped.sh elf <readelf> <file>
#        check_stripped.sh pe <objdump> <file>
set -uo pipefail
kind=$1
tool=$2
file=$3

[ -f "$file" ] || { echo "FAIL: no file $file"; exit 1; }
case "$kind" in
  elf)
    # After the "[Nr]" column: Name Type Address Off Size ES [Flg] Lk Inf Al
    # (section 0 has no name).
    unmapped=$("$tool" -SW "$file" | sed -n 's/^ *\[ *[0-9]*\] //p' |
      awk '$1 != "NULL" { flags = (NF == 10) ? $7 : ""; if (flags !~ /A/ && $1 != ".shstrtab") print $1 }')
    symbols=""
    ;;
  pe)
    unmapped=$("$tool" -h "$file" | awk '
      $1 ~ /^[0-9]+$/ && NF >= 7 { name = $2; next }
      name != "" { if (!/ALLOC/) print name; name = "" }')
    symbols=$("$tool" -f "$file" | grep -o 'HAS_SYMS')
    ;;
  *) echo "check_stripped.sh: unknown kind $kind" >&2; exit 2 ;;
esac

failures=0
[ -z "$unmapped" ] || { echo "FAIL: sections the loader does not map: $(echo $unmapped)"; failures=1; }
[ -z "$symbols" ] || { echo "FAIL: a COFF symbol table"; failures=1; }
[ "$failures" -eq 0 ] || exit 1
echo "$file: stripped"
