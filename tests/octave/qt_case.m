function c = qt_case (varargin)
  % A native case (version 2 unless 'version' says otherwise) for
  % qt_fixture, from name/value pairs. 'data' holds the sample values in
  % block order, written in the format's own type; 'raw' (bytes) replaces
  % the whole data block. Names, minima and maxima default to empty and 0
  % for each stored channel; 'ncount' overrides the stored-channel count.
  c = struct ('version', 2, 'ndim', 3, 'nrlzns', 1, 'nchan', 1, 'length', 1, ...
              'format', 1, 'domain', '', 'incr', 0, 'start', 0, 'comment', '', ...
              'names', [], 'mins', [], 'maxs', [], 'data', [], 'raw', []);
  for i = 1:2:numel (varargin)
    if (! isfield (c, varargin{i}))
      error ('qt_case: unknown field %s', varargin{i});
    end
    c.(varargin{i}) = varargin{i+1};
  end
  m = c.nchan;
  if (m > 64)
    m = 1;
  end
  m = max (m, 0);
  if (isempty (c.names))
    c.names = repmat ({''}, 1, m);
  end
  if (isempty (c.mins))
    c.mins = zeros (1, m);
  end
  if (isempty (c.maxs))
    c.maxs = zeros (1, m);
  end
  if (isempty (c.data) && isempty (c.raw))
    n = c.nchan * c.length;
    if (c.version == 3)
      n = n * c.nrlzns;
    end
    if (c.format == -1)
      n = ceil (n / 8);
    end
    c.data = zeros (max (n, 0), 1);
  end
end
