## bench_small_recall (name, calls, rounds)
## Recalls of a small case, quivload (name, 1) against fread_recall (name),
## in rounds of `calls` calls of each, the two taking turns. Prints the
## median over the rounds of each one's time per call, and both checksums.
function bench_small_recall (name, calls, rounds)
  q = quivload (name, 1);
  f = fread_recall (name);
  tq = zeros (1, rounds);
  tf = zeros (1, rounds);
  for r = 1:rounds
    tic;
    for k = 1:calls
      q = quivload (name, 1);
    endfor
    tq(r) = toc / calls;
    tic;
    for k = 1:calls
      f = fread_recall (name);
    endfor
    tf(r) = toc / calls;
  endfor
  printf ("quivload=%.9f fread=%.9f numel=%d quivload_checksum=%.17g fread_checksum=%.17g\n", ...
          median (tq), median (tf), numel (q), sum (q(:)), sum (f(:)));
endfunction
