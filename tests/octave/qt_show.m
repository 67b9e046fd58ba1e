function s = qt_show (x)
  % A one-line printable form of a value, escapes spelt out for texts; long
  % arrays show their size and first elements.
  if (ischar (x))
    s = ['"' undo_string_escapes(x(:)') '"'];
    if (rows (x) > 1)
      s = sprintf ('%s (%dx%d)', s, rows (x), columns (x));
    end
  elseif (isnumeric (x) || islogical (x))
    if (numel (x) > 24)
      s = sprintf ('%s of size %s, starting %s ...', class (x), mat2str (size (x)), ...
                   mat2str (x(1:12), 17));
    elseif (ndims (x) > 2)
      s = sprintf ('%s of size %s, %s', class (x), mat2str (size (x)), mat2str (x(:)', 17));
    else
      s = sprintf ('%s %s', class (x), mat2str (x, 17));
    end
  elseif (iscell (x))
    s = ['{' strjoin(cellfun (@qt_show, x, 'UniformOutput', false), ', ') '}'];
  else
    s = ['<' class(x) '>'];
  end
end
