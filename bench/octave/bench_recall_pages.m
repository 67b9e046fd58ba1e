## bench_recall_pages (names, warm_name, reps, ways)
## Large recalls as a user meets them: in one process, quivload (name, 1)
## and fread_recall (name) taking turns reps times, each result cleared
## before the next call, so that every recall gets memory that the fread
## before it (or the machine) has just had. Each way in `ways` (a cell of
## {size, threads}, as __quivload_array__ ("__pages__", ...) takes them, or
## {"default"}) is one turn of each round, so that the ways meet the same
## state of the machine. Prints, for each file and way, the mean, median,
## best, worst and standard deviation of both readers' times, the mean time
## each reader's result takes to be given back (clear: a user who assigns
## the next result over it waits for that too), the minor page faults of
## the process during each recall, and both checksums.
function bench_recall_pages (names, warm_name, reps, ways)
  w = quivload (warm_name, 1);
  w = fread_recall (warm_name);
  clear w;
  for i = 1:numel (names)
    name = names{i};
    tq = zeros (reps, numel (ways));
    tf = zeros (reps, numel (ways));
    rq = zeros (reps, numel (ways));
    rf = zeros (reps, numel (ways));
    faults = zeros (reps, numel (ways));
    qsum = zeros (1, numel (ways));
    fsum = 0;
    for r = 1:reps
      for k = 1:numel (ways)
        __quivload_array__ ("__pages__", ways{k}{:});
        before = getrusage ().minflt;
        tic;
        x = quivload (name, 1);
        tq(r, k) = toc;
        faults(r, k) = getrusage ().minflt - before;
        if (r == 1)
          qsum(k) = sum (x(:));
        endif
        tic;
        clear x;
        rq(r, k) = toc;
        tic;
        y = fread_recall (name);
        tf(r, k) = toc;
        if (r == 1 && k == 1)
          fsum = sum (y(:));
          n = numel (y);
        endif
        tic;
        clear y;
        rf(r, k) = toc;
      endfor
    endfor
    __quivload_array__ ("__pages__", "default");
    for k = 1:numel (ways)
      q = tq(:, k);
      f = tf(:, k);
      printf (["file=%s way=%s numel=%d q_mean=%.6f q_median=%.6f q_min=%.6f q_max=%.6f q_sd=%.6f " ...
               "f_mean=%.6f f_median=%.6f f_min=%.6f f_max=%.6f q_release=%.6f f_release=%.6f " ...
               "faults_median=%d faults_max=%d q_checksum=%.17g f_checksum=%.17g\n"], ...
              name, way_name (ways{k}), n, mean (q), median (q), min (q), max (q), std (q), ...
              mean (f), median (f), min (f), max (f), mean (rq(:, k)), mean (rf(:, k)), ...
              round (median (faults(:, k))), max (faults(:, k)), qsum(k), fsum);
      printf ("times file=%s way=%s q=%s\n", name, way_name (ways{k}), sprintf ("%.4f,", q));
    endfor
  endfor
endfunction

function s = way_name (way)
  s = way{1};
  if (numel (way) > 1)
    s = sprintf ("%s/%d", strrep (way{1}, " ", "_"), way{2});
  endif
endfunction
