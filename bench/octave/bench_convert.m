## bench_convert (name, out)
## What a user does without qvr2mat: every case of name recalled with
## quivload and saved with save -v4, the variables named and ordered as
## qvr2mat names them (the index, then each case's x, dims for an array
## of three sizes, c, i, dn, cn, ds). Prints the seconds from the first
## call to the end of the save.
function bench_convert (name, out)
  tic;
  [n, comments] = quivload (name, 'q');
  s = struct ('ncases', n, 'comments', comments);
  for k = 1:n
    [x, c, i, dn, cn, ds] = quivload (name, k);
    s.(sprintf ('x%d', k)) = reshape (x, size (x, 1), []);
    if (ndims (x) == 3)
      s.(sprintf ('dims%d', k)) = size (x);
    end
    s.(sprintf ('c%d', k)) = c;
    s.(sprintf ('i%d', k)) = i;
    s.(sprintf ('dn%d', k)) = dn;
    s.(sprintf ('cn%d', k)) = cn;
    s.(sprintf ('ds%d', k)) = ds;
    clear x;
  end
  save ('-v4', out, '-struct', 's');
  printf ('seconds=%.6f cases=%d\n', toc, n);
endfunction
