#!/usr/bin/env bash
# The tree's style: every C and C++ file as clang-format lays it out
# (.clang-format), and the Python of the package, its tests, benchmarks and
# tools clean under flake8 (.flake8). Build folders are not the tree's.
# Arguments: the source tree, clang-format, the Python interpreter.
set -euo pipefail
root=$1
clang_format=$2
python=$3
cd "$root"
status=0

mapfile -d '' sources < <(find . -path ./build -prune -o -path ./.git -prune -o \
  -type f \( -name '*.c' -o -name '*.cc' -o -name '*.cpp' -o -name '*.h' -o -name '*.hpp' \) -print0 | sort -z)
if [ ${#sources[@]} -eq 0 ]; then
  echo "no C or C++ source found under $root" >&2
  exit 1
fi
"$clang_format" --dry-run -Werror "${sources[@]}" || status=1

"$python" -m flake8 python tests/python bench tools || status=1

if [ $status -eq 0 ]; then
  echo "style: ${#sources[@]} C/C++ files formatted, the Python clean"
else
  echo "style: run clang-format -i on the files above; fix what flake8 names" >&2
fi
exit $status
