## x = fread_recall (name)
## Case 1 of a QVR file (native header) read as a user would write it with
## fread: the header field by field, then the data block in one fread with
## the conversion to double, and for format -2 the scaling into each
## channel's range. Octave's fread has no 'ubit1' precision, so a BITMAP
## block is read as bytes and its bits spread with a lookup table.
function x = fread_recall (name)
  fid = fopen (name, "r", "ieee-le");
  version = fread (fid, 1, "int32");
  nrlzns = 1;
  if (version == 3)
    nrlzns = fread (fid, 2, "int32")(2);
  endif
  w = fread (fid, 4, "int32");               # nchan, length, format, domain name count
  nchan = w(1); len = w(2); fmt = w(3);
  fseek (fid, w(4) + 8, "cof");              # domain name, increment, start
  fseek (fid, fread (fid, 1, "int32"), "cof");          # comment
  m = nchan;
  if (m > 64)
    m = 1;
  endif
  for k = 1:m
    fseek (fid, fread (fid, 1, "int32"), "cof");        # channel name
  endfor
  range = fread (fid, 2 * m, "float64");
  lo = range(1:m); hi = range(m+1:end);
  cols = nchan * nrlzns;
  switch (fmt)
    case 2
      x = fread (fid, [len cols], "int16=>double");
    case 4
      x = fread (fid, [len cols], "float32=>double");
    case -2
      x = fread (fid, [len cols], "uint16=>double");
      for c = 1:cols
        ch = mod (c - 1, nchan) + 1;
        if (nchan > 64)
          ch = 1;
        endif
        x(:,c) = ((hi(ch) - lo(ch)) / 65535) * x(:,c) + lo(ch);
      endfor
    case -1
      n = len * cols;
      bytes = fread (fid, ceil (n / 8), "uint8=>double");
      lut = fliplr (double (dec2bin (0:255, 8) == "1")).';   # 8 by 256, lowest bit first
      x = lut(:, bytes + 1);
      x = reshape (x(1:n), len, cols);
    otherwise
      error ("fread_recall: format %d", fmt);
  endswitch
  fclose (fid);
  if (nrlzns > 1)
    x = reshape (x, len, nchan, nrlzns);
  endif
endfunction
