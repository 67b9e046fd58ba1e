function rows = qt_format_edges ()
  % The format-edge table the core and host tests read too
  % (format_edges.txt, on the path): a struct per case, with what, format,
  % range ([min max]), bytes (uint8) and samples (a column of doubles).
  name = file_in_loadpath ('format_edges.txt');
  if (isempty (name))
    error ('qt_format_edges: format_edges.txt is not on the path');
  end
  rows = struct ('what', {}, 'format', {}, 'range', {}, 'bytes', {}, 'samples', {});
  lines = strsplit (fileread (name), "\n", 'CollapseDelimiters', false);
  for i = 1:numel (lines)
    if (isempty (strtrim (lines{i})) || strtrim (lines{i})(1) == '#')
      continue;
    end
    f = strtrim (strsplit (lines{i}, '|', 'CollapseDelimiters', false));
    if (numel (f) != 5)
      error ('qt_format_edges: line %d: %d fields, not 5', i, numel (f));
    end
    bytes = hex2dec (strsplit (f{4}));
    if (any (isnan (bytes)))
      error ('qt_format_edges: line %d: a byte that is not hex', i);
    end
    rows(end+1) = struct ('what', f{1}, 'format', numbers (f{2}, i), 'range', numbers (f{3}, i)', ...
                          'bytes', uint8 (bytes), 'samples', numbers (f{5}, i));
  end
  if (isempty (rows))
    error ('qt_format_edges: %s holds no cases', name);
  end
end

% str2double gives NaN for what it cannot read, so only "nan" may give one.
function v = numbers (text, line)
  words = strsplit (text);
  v = str2double (words)';
  if (any (isnan (v) & ! strcmpi (words', 'nan')))
    error ('qt_format_edges: line %d: not a number in "%s"', line, text);
  end
end
