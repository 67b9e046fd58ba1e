## bench_last_case (big, big_case, lone, reps)
## Recalls the last case of a big file and the same case from a file of its
## own, taking turns, reps rounds; prints both medians and checksums.
function bench_last_case (big, big_case, lone, reps)
  quivload (lone, 1);
  tb = zeros (1, reps);
  tl = zeros (1, reps);
  for r = 1:reps
    tic; xb = quivload (big, big_case); tb(r) = toc;
    tic; xl = quivload (lone, 1); tl(r) = toc;
  endfor
  printf ("big=%.6f lone=%.6f big_checksum=%.17g lone_checksum=%.17g numel=%d\n", ...
          median (tb), median (tl), sum (xb(:)), sum (xl(:)), numel (xl));
endfunction
