function f = qt_fixture (cases, drop, name)
  % Writes CASES (a cell of qt_case / qt_vms_case structs and uint8 byte
  % vectors, in file order) little-endian into a new file in tempdir, or into
  % NAME, and returns its name. DROP bytes are cut off the end of the file.
  % The file is removed by qt_done.
  global QT
  if (nargin < 2)
    drop = 0;
  end
  if (nargin < 3)
    f = [tempname() '.qvr'];
  else
    f = name;
  end
  fid = fopen (f, 'w', 'ieee-le');
  if (fid < 0)
    error ('qt_fixture: cannot create %s', f);
  end
  QT.files{end+1} = f;
  for i = 1:numel (cases)
    c = cases{i};
    if (isnumeric (c))
      fwrite (fid, c, 'uint8');
    elseif (c.version == 1)
      put_vms (fid, c);
    else
      put_native (fid, c);
    end
  end
  fclose (fid);
  if (drop > 0)
    fid = fopen (f, 'r');
    bytes = fread (fid, Inf, 'uint8=>uint8');
    fclose (fid);
    fid = fopen (f, 'w');
    fwrite (fid, bytes(1:end-drop), 'uint8');
    fclose (fid);
  end
end

function p = precision (format)
  switch (format)
    case 1
      p = 'int8';
    case 2
      p = 'int16';
    case 4
      p = 'float32';
    case -2
      p = 'uint16';
    otherwise
      p = 'uint8';
  end
end

function put_text (fid, text)
  fwrite (fid, numel (text), 'int32');
  fwrite (fid, double (text), 'uint8');
end

function put_native (fid, c)
  fwrite (fid, c.version, 'int32');
  if (c.version == 3)
    fwrite (fid, [c.ndim c.nrlzns], 'int32');
  end
  fwrite (fid, [c.nchan c.length c.format], 'int32');
  put_text (fid, c.domain);
  fwrite (fid, [c.incr c.start], 'float32');
  put_text (fid, c.comment);
  for k = 1:numel (c.names)
    put_text (fid, c.names{k});
  end
  fwrite (fid, c.mins, 'float64');
  fwrite (fid, c.maxs, 'float64');
  if (! isempty (c.raw))
    fwrite (fid, c.raw, 'uint8');
  else
    fwrite (fid, c.data, precision (c.format));
  end
end

function put_field (fid, text, width)
  bytes = zeros (1, width);
  bytes(1:numel (text)) = double (text);
  fwrite (fid, bytes, 'uint8');
end

function put_vms (fid, c)
  n = c.nchan;
  fwrite (fid, [1 n], 'int32');
  fwrite (fid, c.lengths, 'int32');
  fwrite (fid, c.formats, 'int32');
  for k = 1:numel (c.domains)
    put_field (fid, c.domains{k}, 8);
  end
  fwrite (fid, c.incrs, 'float32');
  fwrite (fid, c.starts, 'float32');
  fwrite (fid, 1000 + (1:max (n, 0)), 'int32');   % the unused 4-byte entries
  for k = 1:numel (c.names)
    put_field (fid, c.names{k}, 16);
  end
  put_field (fid, c.comment, 80);
  fwrite (fid, zeros (1, max (0, 424 - 44 * n)), 'uint8');
  s = abs (c.format);
  run = s * c.length;
  pad = mod (-run, 512);
  for k = 1:columns (c.data)
    fwrite (fid, c.data(:, k), precision (c.format));
    fwrite (fid, zeros (1, pad), 'uint8');
  end
end
