#!/usr/bin/env bash
# quivload against the readers a user would write, on the same files, side by
# side: recall through Octave against fread, the index against a .m reader,
# the growth of the index with the number of cases and of a recall with the
# data before the case, and the recall through the stand-in host against a
# plain C program.
#
#   bench/run.sh            the full run: builds build/bench (Release), writes
#                           its data files (about 1.6 GB, and one output of
#                           up to 800 MB at a time) to bench/data, runs
#                           everything (some minutes), prints the figures and
#                           deletes the data files
#   bench/run.sh --smoke    the same on tiny data in a temporary directory, in
#                           seconds; checks that every pair of readers gives the
#                           same values, and prints the ratios without judging them
#
# Options:
#   --build DIR           build directory (default build/bench)
#   --tools DIR           take the bench programs from DIR and build nothing
#   --octave-module DIR   the directory holding quivload.mex (with --tools)
#   --no-octave           leave out the measurements through Octave
#   --data DIR            where the data files go
#   --keep-data           do not delete the data files at the end
#   --reps N              repetitions of each measurement (default 5; smoke 1)
#   --no-convert          leave out the conversion to MAT files
#   --only-convert        only qvr2mat's own measurements: its types against
#                         each other and against cat of its output (no Octave)
set -euo pipefail

bench=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$bench/.." && pwd)

smoke=0 build="$root/build/bench" tools="" module="" octave=1 data="" keep=0 reps="" convert=1 only_convert=0
while [ $# -gt 0 ]; do
  case "$1" in
    --smoke) smoke=1 ;;
    --build) build=$2; shift ;;
    --tools) tools=$2; shift ;;
    --octave-module) module=$2; shift ;;
    --no-octave) octave=0 ;;
    --data) data=$2; shift ;;
    --keep-data) keep=1 ;;
    --reps) reps=$2; shift ;;
    --no-convert) convert=0 ;;
    --only-convert) only_convert=1 octave=0 ;;
    -h|--help) sed -n '2,30p' "$0"; exit 0 ;;
    *) echo "bench/run.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

# Sizes: one case of 100 million samples (4 channels); 200,000 and 2,000,000
# small cases; a case behind a data block of 4.5 GiB that the file holds as a hole.
if [ $smoke = 1 ]; then
  : "${reps:=1}"
  warm_reps=1 small_length=250 small_calls=5
  recall_nchan=4 recall_length=2500
  index_small=2000 index_big=20000
  last_length=10000
  mfile_reps=1
  convert_cases=20 convert_length=250
else
  : "${reps:=5}"
  warm_reps=4 small_length=2500 small_calls=2000
  recall_nchan=4 recall_length=25000000
  index_small=200000 index_big=2000000
  last_length=1000000
  mfile_reps=3
  convert_cases=1000 convert_length=25000
fi
hole_bytes=$((9 << 29))  # 4.5 GiB

# ---- build ------------------------------------------------------------------
if [ -z "$tools" ]; then
  echo "== building in $build (Release)"
  cmake -S "$bench" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUIVLOAD_TESTS=OFF \
        -DQUIVLOAD_OCTAVE=$([ $octave = 1 ] && echo ON || echo OFF) >/dev/null
  cmake --build "$build" >/dev/null
  tools="$build/bench-tools"
  module="$build/octave/V05-05"
fi
make_sample="$tools/make_sample_qvr"
standin_recall="$tools/bench_standin_recall"
plain_c_recall="$tools/bench_plain_c_recall"
time_command="$tools/bench_time_command"
mat_digest="$tools/bench_mat_digest"
qvr2mat="$tools/qvr2mat"
needed=("$make_sample" "$standin_recall" "$plain_c_recall" "$tools/bench_conversion_threads")
if [ $convert = 1 ]; then needed+=("$time_command" "$mat_digest" "$qvr2mat"); fi
for p in "${needed[@]}"; do
  [ -x "$p" ] || { echo "bench/run.sh: missing $p" >&2; exit 1; }
done
if [ $octave = 1 ]; then
  [ -n "$module" ] && [ -f "$module/quivload.mex" ] ||
    { echo "bench/run.sh: no quivload.mex (give --octave-module DIR, or --no-octave)" >&2; exit 1; }
  command -v octave-cli >/dev/null || { echo "bench/run.sh: octave-cli not found" >&2; exit 1; }
fi

# ---- data -------------------------------------------------------------------
if [ -z "$data" ]; then
  if [ $smoke = 1 ]; then data=$(mktemp -d); keep=0; else data="$bench/data"; fi
fi
mkdir -p "$data"
data=$(cd "$data" && pwd)
big_files=(recall_f2.qvr recall_f4.qvr recall_f-2.qvr recall_f-1.qvr small.qvr index_small.qvr index_big.qvr
           large.qvr lone.qvr octave.err convert_many.qvr convert_out.mat types_reference.mat types_double.mat
           types_single.mat types_stored.mat types_cat.mat)
cleanup() { [ $keep = 1 ] || rm -f "${big_files[@]/#/$data/}"; [ $smoke = 1 ] && [ $keep = 0 ] && rm -rf "$data"; true; }
trap cleanup EXIT

need_kb=$(( smoke ? 20000 : (only_convert ? 2600000 : (convert ? 4400000 : 1600000)) ))
free_kb=$(df -Pk "$data" | awk 'NR == 2 {print $4}')
if [ "$free_kb" -lt "$need_kb" ]; then
  echo "bench/run.sh: $data has $((free_kb / 1024)) MiB free, the data needs $((need_kb / 1024)) MiB" >&2
  exit 1
fi

value() {  # value KEY TEXT: the value of KEY=... in TEXT
  printf '%s\n' "$2" | tr ' ' '\n' | sed -n "s/^$1=//p" | head -n 1
}
median() {  # median of the numbers on stdin
  sort -g | awk '{v[NR] = $1} END {if (NR % 2) print v[(NR + 1) / 2]; else printf "%.6f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", a / b}'; }
exact() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.9f", a / b}'; }
judge() {  # judge RATIO OP LIMIT: met / NOT met (smoke: not judged)
  if [ $smoke = 1 ]; then echo "(smoke)"; return; fi
  awk -v r="$1" -v l="$3" -v op="$2" 'BEGIN {ok = (op == "<=") ? r <= l : r >= l; print ok ? "met" : "NOT met"}'
}
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

echo "== data in $data"
formats=(2 4 -2 -1)
declare -A offset
# The project's sample maker writes every file: pseudo-random samples, the
# same on every run; --offset gives where the recalled case's block starts.
recall_file() {  # recall_file FORMAT NCHAN LENGTH OUT: one case to recall
  "$make_sample" --format "$1" --channels "$2" --length "$3" --samples random --comment "benchmark recall" \
                 --offset "$4"
}
index_file() {  # index_file CASES OUT: small cases (2 channels of 8 int16 samples), a comment each
  "$make_sample" --cases "$1" --channels 2 --length 8 --samples random --comment "run %k trial %r" "$2"
}
if [ $only_convert = 1 ]; then formats=(2); fi
for f in "${formats[@]}"; do
  out=$(recall_file "$f" "$recall_nchan" "$recall_length" "$data/recall_f$f.qvr")
  offset[$f]=$(value data_offset "$out")
  recall_file "$f" 2 64 "$data/warm_f$f.qvr" >/dev/null
done
if [ $only_convert = 1 ]; then formats=(2 4 -2 -1); fi
if [ $only_convert = 0 ]; then
recall_file 2 4 "$small_length" "$data/small.qvr" >/dev/null
index_file "$index_small" "$data/index_small.qvr"
index_file "$index_big" "$data/index_big.qvr"
index_file 10 "$data/warm_index.qvr"
# large.qvr: a format-4 case of 4 channels whose block (at least hole_bytes)
# is a hole in a sparse file, then the case recalled; lone.qvr: that case alone.
"$make_sample" --format 4 --channels 4 --length $(( (hole_bytes + 15) / 16 )) --samples hole \
               --comment "a case too big to hold" "$data/large.qvr"
"$make_sample" --append --format 2 --length "$last_length" --samples random --comment "the last case" \
               "$data/large.qvr"
"$make_sample" --format 2 --length "$last_length" --samples random --comment "the last case" "$data/lone.qvr"
if [ $convert = 1 ]; then
  "$make_sample" --cases "$convert_cases" --format 2 --channels "$recall_nchan" --length "$convert_length" \
                 --samples random "$data/convert_many.qvr"
fi
large_apparent=$(stat -c %s "$data/large.qvr")
large_allocated=$(( $(stat -c %b "$data/large.qvr") * $(stat -c %B "$data/large.qvr") ))
echo "   large.qvr: $large_apparent bytes, $large_allocated allocated on disk"
fi
# Page cache warm. The big case of large.qvr is never read, by anyone.
for f in "$data"/recall_f*.qvr "$data"/small.qvr "$data"/index_*.qvr "$data"/lone.qvr "$data"/convert_*.qvr; do
  if [ -f "$f" ]; then cat "$f" >/dev/null; fi
done

octave_run() {  # octave_run COMMAND: runs COMMAND in a fresh octave-cli
  octave-cli --norc --no-history --quiet \
    --eval "addpath('$bench/octave'); addpath('$module'); $1" 2>"$data/octave.err" ||
    { cat "$data/octave.err" >&2; return 1; }
}

declare -a report=()
line() { report+=("$(printf "$@")"); }

cores=$(nproc)
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
echo "== $(date -u '+%Y-%m-%d %H:%M UTC'), $cores cores, load average $load_before, $( [ $octave = 1 ] && octave-cli --version | head -n 1 )"
echo "   (each figure a median of $reps runs; smoke=$smoke)"

# ---- recall through Octave --------------------------------------------------
if [ $octave = 1 ]; then
  echo "== recall of one case of $((recall_nchan * recall_length)) samples in Octave, each run in its own octave-cli"
  line "Recall of one case of %d samples in Octave (median of %d runs, each in its own octave-cli; first: the" \
       $((recall_nchan * recall_length)) "$reps"
  line "first large call of the fresh process; warm: the median of %d calls after it):" "$warm_reps"
  line "  %-7s %11s %9s %7s %10s %9s %7s %-8s %12s %12s %7s %-8s" format "quivload s" "fread s" ratio \
       "warm q s" "warm f s" ratio "(<=0.15)" "quivload kB" "fread kB" ratio "(<=0.85)"
  for f in "${formats[@]}"; do
    qs=() fs=() qw=() fw=() qm=() fm=() qsum="" fsum=""
    for ((r = 0; r < reps; r++)); do
      for reader in quivload fread; do
        out=$(octave_run "bench_recall('$reader', '$data/recall_f$f.qvr', '$data/warm_f$f.qvr', $warm_reps)")
        s=$(value seconds "$out") w=$(value warm_seconds "$out") m=$(value hwm_kb "$out")
        sum=$(value checksum "$out") n=$(value numel "$out")
        [ "$n" = $((recall_nchan * recall_length)) ] || fail "format $f: $reader gave $n elements"
        if [ $reader = quivload ]; then
          qs+=("$s"); qw+=("$w"); qm+=("$m"); qsum=$sum
        else
          fs+=("$s"); fw+=("$w"); fm+=("$m"); fsum=$sum
        fi
      done
    done
    [ "$qsum" = "$fsum" ] || fail "format $f: quivload and fread give different values ($qsum, $fsum)"
    q=$(printf '%s\n' "${qs[@]}" | median) fr=$(printf '%s\n' "${fs[@]}" | median)
    qwm=$(printf '%s\n' "${qw[@]}" | median) fwm=$(printf '%s\n' "${fw[@]}" | median)
    qmb=$(printf '%s\n' "${qm[@]}" | median) fmb=$(printf '%s\n' "${fm[@]}" | median)
    name=$f; [ "$f" = -1 ] && name=BITMAP
    line "  %-7s %11.4f %9.4f %7s %10.4f %9.4f %7s %-8s %12d %12d %7s %-8s" "$name" "$q" "$fr" "$(ratio "$q" "$fr")" \
         "$qwm" "$fwm" "$(ratio "$qwm" "$fwm")" "$(judge "$(exact "$qwm" "$fwm")" "<=" 0.15)" "$qmb" "$fmb" \
         "$(ratio "$qmb" "$fmb")" "$(judge "$(exact "$qmb" "$fmb")" "<=" 0.85)"
    echo "   format $name: quivload ${qs[*]} s (warm ${qw[*]}), fread ${fs[*]} s (warm ${fw[*]}); peak kB ${qm[*]} / ${fm[*]}"
  done
  line "  (the time limit is judged on warm calls: a fresh process's first large call waits on the machine's"
  line "  memory, which after an idle pause is several times slower to hand out huge pages;"
  line "  ratios against fread_recall.m, which reads the block with one fread: 'int16=>double',"
  line "  'float32=>double', 'uint16=>double' and the scaling; for BITMAP, which fread cannot read as bits,"
  line "  'uint8=>double' spread by table. kB: peak resident size (VmHWM) of the octave-cli process after the"
  line "  first call, Octave itself included.)"

  # ---- ways of giving the output its pages (bench/octave/bench_recall_pages.m) ----
  echo "== recall of $((recall_nchan * recall_length)) samples alternating with fread, each way of making its pages"
  page_reps=$(( smoke ? 2 : 20 ))
  line ""
  line "Recall of %d samples alternating with fread, %d of each in one octave-cli, each way in turn (%d cores," \
       $((recall_nchan * recall_length)) "$page_reps" "$cores"
  line "page_reporting_order %s; ratios of means and of best calls against the same turns' fread):" \
       "$(cat /sys/module/page_reporting/parameters/page_reporting_order 2>/dev/null || echo absent)"
  line "  %-7s %-20s %8s %8s %8s %8s %8s %8s %7s %-8s %7s %9s" format way "mean s" "median s" "best s" "worst s" \
       "sd s" "fread s" ratio "(<=0.15)" best faults
  out=$(octave_run "bench_recall_pages({'$data/recall_f2.qvr', '$data/recall_f4.qvr'}, '$data/warm_f2.qvr', $page_reps, \
                    {{'default'}, {'huge', 0}, {'small', 0}, {'small', 8}})")
  while IFS= read -r l; do
    case "$l" in file=*) ;; *) continue ;; esac
    [ "$(value q_checksum "$l")" = "$(value f_checksum "$l")" ] || fail "page ways: $(value way "$l") gives other values"
    [ "$(value numel "$l")" = $((recall_nchan * recall_length)) ] || fail "page ways: $(value numel "$l") elements"
    qm=$(value q_mean "$l") fm=$(value f_mean "$l")
    name=$(basename "$(value file "$l")" .qvr); name=${name#recall_f}
    line "  %-7s %-20s %8.4f %8.4f %8.4f %8.4f %8.4f %8.4f %7s %-8s %7s %9d" "$name" "$(value way "$l")" "$qm" \
         "$(value q_median "$l")" "$(value q_min "$l")" "$(value q_max "$l")" "$(value q_sd "$l")" "$fm" \
         "$(ratio "$qm" "$fm")" "$(judge "$(exact "$qm" "$fm")" "<=" 0.15)" \
         "$(ratio "$(value q_min "$l")" "$(value f_min "$l")")" "$(value faults_median "$l")"
  done <<<"$out"
  line "  (default: the module's own way; huge / small: the pages asked for, then the number of threads that"
  line "  fault them in before the conversion starts, 0: the conversion's writes do; faults: median minor page"
  line "  faults of the process during one recall.)"
  line ""
  line "The same turns with the giving back of each result counted (clear: what assigning the next result over"
  line "it costs too), means; shown, not judged (the target is the recall's own time):"
  line "  %-7s %-20s %10s %10s %12s %10s %10s %12s %9s" format way "recall s" "clear s" "recall+cl s" \
       "fread s" "clear s" "fread+cl s" ratio
  while IFS= read -r l; do
    case "$l" in file=*) ;; *) continue ;; esac
    qm=$(value q_mean "$l") fm=$(value f_mean "$l") qr=$(value q_release "$l") fr=$(value f_release "$l")
    qt=$(awk -v a="$qm" -v b="$qr" 'BEGIN {printf "%.6f", a + b}')
    ft=$(awk -v a="$fm" -v b="$fr" 'BEGIN {printf "%.6f", a + b}')
    name=$(basename "$(value file "$l")" .qvr); name=${name#recall_f}
    line "  %-7s %-20s %10.4f %10.4f %12.4f %10.4f %10.4f %12.4f %9s" "$name" "$(value way "$l")" "$qm" "$qr" \
         "$qt" "$fm" "$fr" "$ft" "$(ratio "$qt" "$ft")"
  done <<<"$out"

  # ---- a small case ------------------------------------------------------------
  echo "== recall of a case of $((4 * small_length)) samples"
  out=$(octave_run "bench_small_recall('$data/small.qvr', $small_calls, $((reps * 2 + 1)))")
  [ "$(value quivload_checksum "$out")" = "$(value fread_checksum "$out")" ] || fail "small case: values differ"
  [ "$(value numel "$out")" = $((4 * small_length)) ] || fail "small case: $(value numel "$out") elements"
  a=$(value fread "$out") b=$(value quivload "$out")
  line ""
  line "Recall of a case of %d samples in Octave, %d calls in a row (median of %d rounds):" \
       $((4 * small_length)) "$small_calls" $((reps * 2 + 1))
  line "  %-26s %12s %12s %9s %-10s" "" "fread us" "quivload us" ratio "(<= 1)"
  line "  %-26s %12.1f %12.1f %9s %-10s" "quivload(f, 1)" "$(awk -v x="$a" 'BEGIN {print x * 1e6}')" \
       "$(awk -v x="$b" 'BEGIN {print x * 1e6}')" "$(ratio "$b" "$a")" "$(judge "$(exact "$b" "$a")" "<=" 1)"

  # ---- index ------------------------------------------------------------------
  echo "== index of $index_small and $index_big small cases"
  index_reps=$((reps * 2 + 1))
  qout=$(octave_run "bench_index('quivload', {'$data/index_small.qvr', '$data/index_big.qvr'}, $index_reps, '$data/warm_index.qvr')")
  mout=$(octave_run "bench_index('mfile', {'$data/index_small.qvr'}, $mfile_reps, '$data/warm_index.qvr')")
  q_small=$(printf '%s\n' "$qout" | grep "index_small") q_big=$(printf '%s\n' "$qout" | grep "index_big")
  m_small=$(printf '%s\n' "$mout" | grep "index_small")
  for k in n list_n list_chars list_digest; do
    [ "$(value $k "$q_small")" = "$(value $k "$m_small")" ] || fail "index: quivload and the .m reader differ in $k"
  done
  [ "$(value n "$q_small")" = "$index_small" ] || fail "index: $(value n "$q_small") cases, not $index_small"
  [ "$(value n "$q_big")" = "$index_big" ] || fail "index: $(value n "$q_big") cases, not $index_big"
  line ""
  line "Index of %d small cases in Octave (quivload: median of %d, .m reader: median of %d):" "$index_small" "$index_reps" "$mfile_reps"
  line "  %-26s %12s %12s %9s %-10s" mode "quivload s" ".m reader s" speedup "(>= 100)"
  for mode in quiet list; do
    a=$(value $mode "$q_small") b=$(value $mode "$m_small") s=$(ratio "$b" "$a")
    label=$([ $mode = quiet ] && echo "quiet  n = f(file,'q')" || echo "list [n,c] = f(file,'q')")
    line "  %-26s %12.4f %12.3f %9s %-10s" "$label" "$a" "$b" "${s}x" "$(judge "$(exact "$b" "$a")" ">=" 100)"
  done
  line ""
  line "Growth, %d cases against %d (median of %d, the sizes taking turns):" "$index_big" "$index_small" "$index_reps"
  line "  %-26s %12s %12s %9s %-10s" mode "small s" "big s" ratio "(<= 10.5)"
  for mode in quiet list; do
    a=$(value $mode "$q_small") b=$(value $mode "$q_big") s=$(ratio "$b" "$a")
    line "  %-26s %12.4f %12.4f %9s %-10s" "$mode" "$a" "$b" "${s}x" "$(judge "$(exact "$b" "$a")" "<=" 10.5)"
  done

  # ---- the last case of a file larger than 4 GiB -----------------------------
  echo "== last case of a $large_apparent-byte file"
  lreps=$(( reps * 3 ))
  out=$(octave_run "bench_last_case('$data/large.qvr', 2, '$data/lone.qvr', $lreps)")
  [ "$(value big_checksum "$out")" = "$(value lone_checksum "$out")" ] || fail "last case: values differ"
  [ "$(value numel "$out")" = "$last_length" ] || fail "last case: $(value numel "$out") elements"
  a=$(value lone "$out") b=$(value big "$out") s=$(ratio "$b" "$a")
  line ""
  line "Recall of a case of %d samples behind %d bytes of data, against the case alone (median of %d):" \
       "$last_length" "$large_apparent" "$lreps"
  line "  %-26s %12s %12s %9s %-10s" "" "alone s" "last s" ratio "(<= 1.5)"
  line "  %-26s %12.5f %12.5f %9s %-10s" "quivload(f, 2)" "$a" "$b" "${s}x" "$(judge "$(exact "$b" "$a")" "<=" 1.5)"
fi

# ---- where threads start to pay ---------------------------------------------------
if [ $only_convert = 0 ]; then
echo "== conversion on one thread and on several"
threads_out=$("$tools/bench_conversion_threads" "$data" $([ $smoke = 1 ] && echo 3))
line ""
line "Conversion of one case of 16-bit samples into a fresh array, the core alone (median; 'module' is the"
line "module's own plan: one thread below %s samples, every worker from there):" \
     "$(printf '%s\n' "$threads_out" | sed -n 's/.*default_threaded_from=\([0-9]*\).*/\1/p')"
while IFS= read -r l; do line "  %s" "$l"; done <<<"$threads_out"

# ---- stand-in host against plain C ---------------------------------------------
echo "== recall through the stand-in host against plain C"
line ""
line "Recall of one case of %d samples through the stand-in host, against plain C (median of %d):" \
     $((recall_nchan * recall_length)) "$reps"
line "  %-8s %12s %12s %9s %-10s" format "stand-in s" "plain C s" ratio "(<= 1.2)"
for f in "${formats[@]}"; do
  c_out=$("$plain_c_recall" "$data/recall_f$f.qvr" "${offset[$f]}" "$f" "$recall_nchan" "$recall_length" "$reps")
  h_out=$("$standin_recall" "$data/recall_f$f.qvr" 1 "$reps")
  [ "$(value checksum "$c_out")" = "$(value checksum "$h_out")" ] || fail "format $f: host and plain C differ"
  a=$(value median_seconds "$c_out") b=$(value median_seconds "$h_out") s=$(ratio "$b" "$a")
  name=$f; [ "$f" = -1 ] && name=BITMAP
  line "  %-8s %12.4f %12.4f %9s %-10s" "$name" "$b" "$a" "$s" "$(judge "$(exact "$b" "$a")" "<=" 1.2)"
done
fi

# ---- conversion to MAT files: qvr2mat against Octave ---------------------------
# Each run writes a new file (removed, and the disk's writeback settled with
# sync, before every run of either side). Octave: a fresh octave-cli doing what
# a user does without qvr2mat (octave/bench_convert.m: quivload for the index
# and for every case, then save -v4); its time is the whole command's, as for
# qvr2mat, with the time inside Octave beside it. Both outputs must hold the
# same variables with the same bytes (bench_mat_digest, sorted by name).
if [ $convert = 1 ] && [ $octave = 1 ]; then
  echo "== conversion to MAT files: qvr2mat against quivload and save -v4 in Octave"
  out="$data/convert_out.mat"
  line ""
  line "Conversion of a QVR file to a MAT level-4 file (median of %d runs, each a fresh process, a new output):" "$reps"
  line "  %-22s %11s %11s %11s %9s %-10s %9s %-10s %10s" file "qvr2mat s" "Octave s" "(inside s)" ratio "(>= 2)" \
       "qvr2mat MiB" "(< 64)" "Octave MiB"
  for entry in "recall_f2.qvr:1 case, format 2" "recall_f4.qvr:1 case, format 4" \
              "convert_many.qvr:$convert_cases cases, format 2"; do
    file=${entry%%:*} label=${entry#*:}
    qs=() os=() is=() qm=() om=() qdigest="" odigest=""
    for ((r = 0; r < reps; r++)); do
      rm -f "$out"; sync
      got=$("$time_command" "$qvr2mat" -q -o "$out" "$data/$file")
      [ "$(value exit_status "$got")" = 0 ] || fail "qvr2mat $file: exit status $(value exit_status "$got")"
      qs+=("$(value wall_seconds "$got")") qm+=("$(value peak_kb "$got")")
      if [ $r = 0 ]; then qdigest=$("$mat_digest" "$out"); fi
      rm -f "$out"; sync
      got=$("$time_command" octave-cli --norc --no-history --quiet \
              --eval "addpath('$bench/octave'); addpath('$module'); bench_convert('$data/$file', '$out')" 2>"$data/octave.err")
      [ "$(value exit_status "$got")" = 0 ] || { cat "$data/octave.err" >&2; fail "Octave $file: exit status $(value exit_status "$got")"; }
      os+=("$(value wall_seconds "$got")") is+=("$(value seconds "$got")") om+=("$(value peak_kb "$got")")
      if [ $r = 0 ]; then odigest=$("$mat_digest" "$out"); fi
    done
    rm -f "$out"
    [ -n "$qdigest" ] && [ "$qdigest" = "$odigest" ] || fail "$file: qvr2mat and Octave wrote different variables"
    q=$(printf '%s\n' "${qs[@]}" | median) o=$(printf '%s\n' "${os[@]}" | median) i=$(printf '%s\n' "${is[@]}" | median)
    qk=$(printf '%s\n' "${qm[@]}" | median) ok=$(printf '%s\n' "${om[@]}" | median)
    s=$(ratio "$o" "$q")
    line "  %-22s %11.4f %11.4f %11.4f %9s %-10s %9.1f %-10s %10.1f" "$label" "$q" "$o" "$i" "${s}x" \
         "$(judge "$(exact "$o" "$q")" ">=" 2)" "$(awk -v k="$qk" 'BEGIN {print k / 1024}')" \
         "$(judge "$(awk -v k="$qk" 'BEGIN {print k / 1024}')" "<=" 64)" "$(awk -v k="$ok" 'BEGIN {print k / 1024}')"
    echo "   $label: qvr2mat ${qs[*]} s, Octave ${os[*]} s (inside ${is[*]} s); peak kB ${qm[*]} / ${om[*]}"
  done
  line "  (ratio: Octave's whole command against qvr2mat's; inside: from Octave's first quivload call to the"
  line "  end of its save, without starting Octave. MiB: peak resident size of each process.)"
fi

# ---- qvr2mat's types: against each other and against cat of the output ---------
# One case of 100 million 16-bit samples (recall_f2.qvr) converted by qvr2mat
# --type double, single and stored, and the double output copied by cat into
# a new file (the most a writer of those bytes can be held to); the four take
# turns in each round, each a fresh process writing a new file, removed and
# the disk's writeback settled with sync before every run, after one round
# that is not counted (the first writes of 800 MB into memory the machine
# has not used for a while take several times as long). The outputs of
# every type must hold the values of --type double (bench_mat_digest
# --as-doubles), and cat's copy its bytes.
if [ $convert = 1 ]; then
  echo "== qvr2mat --type double, single and stored, and cat of the double output"
  source_f2="$data/recall_f2.qvr" reference="$data/types_reference.mat" copy="$data/types_cat.mat"
  "$qvr2mat" -q -f -o "$reference" "$source_f2"
  sync
  declare -A type_times=()
  cat_times=()
  for ((r = -1; r < reps; r++)); do
    for type in double single stored; do
      out="$data/types_$type.mat"
      rm -f "$out"; sync
      got=$("$time_command" "$qvr2mat" -q --type "$type" -o "$out" "$source_f2")
      [ "$(value exit_status "$got")" = 0 ] || fail "qvr2mat --type $type: exit status $(value exit_status "$got")"
      [ $r -ge 0 ] && type_times[$type]+="$(value wall_seconds "$got") "
    done
    rm -f "$copy"; sync
    got=$("$time_command" --stdout "$copy" cat "$reference")
    [ "$(value exit_status "$got")" = 0 ] || fail "cat: exit status $(value exit_status "$got")"
    [ $r -ge 0 ] && cat_times+=("$(value wall_seconds "$got")")
  done
  cmp -s "$copy" "$reference" || fail "cat's copy differs from the output it copied"
  cmp -s "$data/types_double.mat" "$reference" || fail "qvr2mat --type double wrote another file than qvr2mat"
  reference_digest=$("$mat_digest" --as-doubles "$reference")
  for type in single stored; do
    [ "$("$mat_digest" --as-doubles "$data/types_$type.mat")" = "$reference_digest" ] ||
      fail "qvr2mat --type $type holds other values than --type double"
  done
  c=$(printf '%s\n' "${cat_times[@]}" | median)
  d=$(printf '%s\n' ${type_times[double]} | median)
  line ""
  line "qvr2mat's types on one case of %d 16-bit samples, and cat of the double output into a new file" \
       $((recall_nchan * recall_length))
  line "(median of %d rounds after one not counted, the four in turn in each, each a fresh process writing a new" "$reps"
  line "file; %d cores):" "$cores"
  line "  %-16s %12s %9s %10s %-10s %9s %-10s" command "output MB" "s" "/ cat" "(<= 1.1)" "/ double" "(<= 0.4)"
  line "  %-16s %12.1f %9.4f %10s %-10s %9s %-10s" "cat" "$(awk -v b="$(stat -c %s "$copy")" 'BEGIN {print b / 1e6}')" \
       "$c" "1.000" "" "" ""
  for type in double single stored; do
    t=$(printf '%s\n' ${type_times[$type]} | median)
    bytes=$(stat -c %s "$data/types_$type.mat")
    to_cat=$(ratio "$t" "$c") to_double=$(ratio "$t" "$d")
    cat_judge="" double_judge=""
    [ $type = double ] && cat_judge=$(judge "$(exact "$t" "$c")" "<=" 1.1)
    [ $type = stored ] && double_judge=$(judge "$(exact "$t" "$d")" "<=" 0.4)
    line "  %-16s %12.1f %9.4f %10s %-10s %9s %-10s" "--type $type" "$(awk -v b="$bytes" 'BEGIN {print b / 1e6}')" \
         "$t" "$to_cat" "$cat_judge" "$to_double" "$double_judge"
    echo "   --type $type: ${type_times[$type]}s"
  done
  echo "   cat: ${cat_times[*]} s"
  line "  (output MB: the file's size; --type stored writes each 16-bit sample in 2 bytes, double in 8.)"
  rm -f "$reference" "$copy" "$data"/types_*.mat
fi

echo
echo "quivload bench, $(date -u '+%Y-%m-%d'), $cores cores (nproc), load average $load_before at the start," \
     "$(cut -d' ' -f1-3 /proc/loadavg) at the end$([ $smoke = 1 ] && echo '; SMOKE: tiny data, ratios not judged')"
echo
printf '%s\n' "${report[@]}"
echo
if [ $failures -gt 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "every pair of readers gave the same values"
