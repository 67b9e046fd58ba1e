## bench_recall (reader, name, warm_name, warm_reps)
## Timed recalls of case 1 of name, by "quivload" or by "fread"
## (fread_recall), after the same reader has read warm_name once (module
## loaded, function parsed). The first recall of name is the first large
## one of this fresh process; warm_reps more follow, each after the last
## result was cleared. Prints the first time, the median of the warm ones,
## the process's peak resident size (VmHWM) after the first and its resident
## size before it, and a checksum.
function bench_recall (reader, name, warm_name, warm_reps)
  switch (reader)
    case "quivload"
      read = @(f) quivload (f, 1);
    case "fread"
      read = @(f) fread_recall (f);
    otherwise
      error ("bench_recall: reader %s", reader);
  endswitch
  w = read (warm_name);
  clear w;
  before = status_kb ("VmRSS");
  tic;
  x = read (name);
  first = toc;
  peak = status_kb ("VmHWM");
  checksum = sum (x(:));
  n = numel (x);
  warm = zeros (1, warm_reps);
  for r = 1:warm_reps
    clear x;
    tic;
    x = read (name);
    warm(r) = toc;
  endfor
  warm_median = first;
  if (warm_reps > 0)
    warm_median = median (warm);
  endif
  printf ("seconds=%.6f warm_seconds=%.6f hwm_kb=%d rss_before_kb=%d checksum=%.17g numel=%d\n", ...
          first, warm_median, peak, before, checksum, n);
endfunction

function kb = status_kb (field)
  s = fileread ("/proc/self/status");
  kb = str2double (regexp (s, [field ":\\s*(\\d+)"], "tokens", "once"){1});
endfunction
