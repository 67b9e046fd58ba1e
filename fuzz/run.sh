#!/bin/sh
# Runs a fuzzing campaign on one target.
#
#   fuzz/run.sh TARGET LIMIT [JOBS]
#
# TARGET  call_v05_05, call_v05_04, read_details, indexed, loadmat or qvr2mat
# LIMIT   a duration (1800s, 30m, 2h) or a number of executions (10000000)
# JOBS    parallel fuzzing processes sharing one corpus (default 1); a count
#         of executions is shared out among them
#
# The targets are built with clang in build/fuzz (FUZZ_BUILD to choose
# another directory); seeds, the working corpus, logs and findings live there
# too, out of git. The whole regression corpus (tests/fuzz_regression/corpus)
# is read as extra seeds; a finding's input belongs there once it is fixed.
# At the end the executions and seconds of every job are summed, and any
# finding of this campaign is listed; the script then fails. Files that
# earlier campaigns left in the artifacts folder are counted apart.
set -eu

if [ $# -lt 2 ] || [ $# -gt 3 ]; then
  sed -n '4,17p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
fi
target=$1
limit=$2
jobs=${3:-1}

root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD:-$root/build/fuzz}

# The module's messages go to stdout, closed (-close_fd_mask=1).
case $target in
  call_v05_05|call_v05_04) dict=$root/fuzz/qvr.dict; max_len=8192; quiet=1 ;;
  read_details) dict=$root/fuzz/qvr.dict; max_len=4096; quiet=1 ;;
  indexed) dict=$root/fuzz/qvr.dict; max_len=8192; quiet=1 ;;
  loadmat) dict=$root/fuzz/mat4.dict; max_len=4096; quiet=1 ;;
  qvr2mat) dict=$root/fuzz/qvr.dict; max_len=8192; quiet=1 ;;
  *) echo "unknown target: $target" >&2; exit 2 ;;
esac

case $limit in
  *s) budget="-max_total_time=${limit%s}" ;;
  *m) budget="-max_total_time=$(( ${limit%m} * 60 ))" ;;
  *h) budget="-max_total_time=$(( ${limit%h} * 3600 ))" ;;
  *[!0-9]*|'') echo "bad limit: $limit" >&2; exit 2 ;;
  *) budget="-runs=$(( (limit + jobs - 1) / jobs ))" ;;
esac

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root/fuzz" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
fi
cmake --build "$build" >/dev/null

# Seeds of this target only, so that campaigns of several targets can run at once.
seeds=$build/seeds/$target
rm -rf "$seeds.all"
"$build/make_seeds" "$seeds.all"
rm -rf "$seeds"
mv "$seeds.all/$target" "$seeds"
rm -rf "$seeds.all"
corpus=$build/corpus/$target
artifacts=$build/artifacts/$target
logs=$build/logs/$target
mkdir -p "$corpus" "$artifacts" "$logs"
rm -f "$logs"/*.log
# What this campaign finds is what appears after this mark; anything older
# in the artifacts folder is an earlier campaign's, listed apart.
started=$logs/started
: >"$started"
regression=$root/tests/fuzz_regression/corpus

cd "$logs"
set -- -close_fd_mask=$quiet -timeout=10 -rss_limit_mb=2048 -max_len=$max_len -dict="$dict" \
       -artifact_prefix="$artifacts/" -print_final_stats=1 $budget
if [ "$jobs" -gt 1 ]; then
  "$build/fuzz_$target" "$@" -jobs="$jobs" -workers="$jobs" "$corpus" "$seeds" "$regression" \
    >"$logs/main.log" 2>&1 || true
else
  "$build/fuzz_$target" "$@" "$corpus" "$seeds" "$regression" >"$logs/fuzz-0.log" 2>&1 || true
fi

runs=0
seconds=0
for log in "$logs"/fuzz-*.log; do
  done_line=$(grep -E '^Done [0-9]+ runs in [0-9]+ second' "$log" | tail -n 1 || true)
  if [ -n "$done_line" ]; then
    runs=$(( runs + $(echo "$done_line" | awk '{print $2}') ))
    s=$(echo "$done_line" | awk '{print $5}')
    [ "$s" -gt "$seconds" ] && seconds=$s
  fi
done
findings=$(find "$artifacts" -type f -newer "$started" | wc -l)
echo "$target: $runs executions in $seconds s over $jobs job(s), $findings finding(s)"
earlier=$(find "$artifacts" -type f ! -newer "$started" | wc -l)
if [ "$earlier" -gt 0 ]; then
  echo "in $artifacts from earlier campaigns: $earlier (move them on once their faults are mended)"
fi
if [ "$findings" -gt 0 ]; then
  find "$artifacts" -type f -newer "$started"
  exit 1
fi
