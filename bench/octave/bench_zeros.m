## bench_zeros (rows, cols)
## Times Octave's zeros (rows, cols): the array a recall in Octave is given
## to fill (made by Octave, so that it is handed back without a copy).
function bench_zeros (rows, cols)
  w = zeros (2, 2);
  tic;
  x = zeros (rows, cols);
  seconds = toc;
  printf ("seconds=%.6f numel=%d\n", seconds, numel (x));
endfunction
