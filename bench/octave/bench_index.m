## bench_index (reader, names, reps, warm_name)
## Times an index of each file in names (a cell), quiet (one output) and with
## the comment list (two outputs), by "quivload" (option 'q') or
## "mfile" (mfile_index). The files and modes take turns, reps rounds; prints
## the median per file and mode, the case count and a digest of the list.
function bench_index (reader, names, reps, warm_name)
  switch (reader)
    case "quivload"
      index = @(f) quivload (f, "q");
    case "mfile"
      index = @(f) mfile_index (f);
    otherwise
      error ("bench_index: reader %s", reader);
  endswitch
  n = index (warm_name);
  [n, c] = index (warm_name);
  tq = zeros (reps, numel (names));
  tl = zeros (reps, numel (names));
  for r = 1:reps
    for k = 1:numel (names)
      tic; n = index (names{k}); tq(r,k) = toc;
      tic; [nl, c] = index (names{k}); tl(r,k) = toc;
      if (r == reps)
        digest{k} = sprintf ("n=%d list_n=%d list_chars=%d list_digest=%d", n, nl, numel (c), ...
                             sum (double (c) .* mod (1:numel (c), 1009)));
      endif
      clear c;
    endfor
  endfor
  for k = 1:numel (names)
    printf ("file=%s quiet=%.6f list=%.6f %s\n", names{k}, median (tq(:,k)), median (tl(:,k)), digest{k});
  endfor
endfunction

