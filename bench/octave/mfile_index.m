## [n, c] = mfile_index (name)
## The index of a QVR file (native versions 2 and 3) as a user would write it
## with fread and fseek, lean: per case one fread of the fixed words, the
## texts that matter read, everything else (channel names, ranges, the data
## block) passed over with relative seeks. With two outputs, c is the comment
## list in quivload's form ('  1: first|  2: second').
function [n, c] = mfile_index (name)
  fid = fopen (name, "r", "ieee-le");
  n = 0;
  want_list = nargout > 1;
  entries = cell (1, 1024);
  while (true)
    w = fread (fid, 5, "int32");             # version and the next four words
    if (numel (w) < 5)
      break;
    endif
    if (w(1) == 3)                           # ndim, nrlzns, nchan, length
      x = fread (fid, 2, "int32");           # format, domain name count
      nrlzns = w(3); nchan = w(4); len = w(5); fmt = x(1); ld = x(2);
    else                                     # nchan, length, format, count
      nrlzns = 1; nchan = w(2); len = w(3); fmt = w(4); ld = w(5);
    endif
    fseek (fid, ld + 8, "cof");              # domain name, increment, start
    comment = fread (fid, [1 fread(fid, 1, "int32")], "char=>char");
    m = nchan;
    if (m > 64)
      m = 1;
    endif
    for k = 1:m
      fseek (fid, fread (fid, 1, "int32"), "cof");   # a channel name
    endfor
    samples = nrlzns * nchan * len;
    if (fmt == -1)
      bytes = ceil (samples / 8);
    else
      bytes = abs (fmt) * samples;
    endif
    fseek (fid, 16 * m + bytes, "cof");      # ranges and the data block
    n++;
    if (want_list)
      if (n > numel (entries))
        entries{2 * numel (entries)} = [];
      endif
      entries{n} = sprintf ("%3i: %s", n, comment);
    endif
  endwhile
  fclose (fid);
  if (want_list)
    c = strjoin (entries(1:n), "|");
  endif
endfunction
