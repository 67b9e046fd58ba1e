function c = qt_vms_case (varargin)
  % A version-1 case (512-byte header block, per-channel runs padded to 512
  % bytes) for qt_fixture, from name/value pairs. Per-channel entries
  % ('lengths', 'formats', 'domains', 'incrs', 'starts', 'names') default to
  % the first channel's, whose entries are the case's length, format,
  % domain, incr and start; 'data' is length-by-nchan, one column per run.
  c = struct ('version', 1, 'nchan', 1, 'length', 1, 'format', 2, 'domain', '', ...
              'incr', 0, 'start', 0, 'comment', '', 'names', [], 'lengths', [], ...
              'formats', [], 'domains', [], 'incrs', [], 'starts', [], 'data', []);
  for i = 1:2:numel (varargin)
    if (! isfield (c, varargin{i}))
      error ('qt_vms_case: unknown field %s', varargin{i});
    end
    c.(varargin{i}) = varargin{i+1};
  end
  n = max (c.nchan, 0);
  defaults = {'lengths', c.length; 'formats', c.format; 'incrs', c.incr; 'starts', c.start};
  for i = 1:rows (defaults)
    if (isempty (c.(defaults{i, 1})))
      c.(defaults{i, 1}) = repmat (defaults{i, 2}, 1, n);
    end
  end
  if (isempty (c.domains))
    c.domains = repmat ({c.domain}, 1, n);
  end
  if (isempty (c.names))
    c.names = repmat ({''}, 1, n);
  end
  % The record takes the first channel's entries.
  if (n > 0)
    c.length = c.lengths(1);
    c.format = c.formats(1);
    c.domain = c.domains{1};
    c.incr = c.incrs(1);
    c.start = c.starts(1);
  end
  if (isempty (c.data))
    c.data = zeros (c.length, n);
  end
end
