## bench_recall (reader, name, warm_name)
## One timed recall of case 1 of name, by "quivload" or by "fread"
## (fread_recall), after the same reader has read warm_name once (module
## loaded, function parsed). Prints the time, the process's peak resident
## size (VmHWM) and its resident size before the call, and a checksum.
function bench_recall (reader, name, warm_name)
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
  seconds = toc;
  peak = status_kb ("VmHWM");
  printf ("seconds=%.6f hwm_kb=%d rss_before_kb=%d checksum=%.17g numel=%d\n", ...
          seconds, peak, before, sum (x(:)), numel (x));
endfunction

function kb = status_kb (field)
  s = fileread ("/proc/self/status");
  kb = str2double (regexp (s, [field ":\\s*(\\d+)"], "tokens", "once"){1});
endfunction
