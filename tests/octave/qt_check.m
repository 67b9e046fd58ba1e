function ok = qt_check (what, got, expected)
  % Records a failure unless GOT equals EXPECTED in class, size and value
  % (NaN equal to NaN). An empty text matches any empty text.
  global QT
  if (ischar (expected) && isempty (expected))
    ok = ischar (got) && isempty (got);
  else
    ok = strcmp (class (got), class (expected)) && isequal (size (got), size (expected)) ...
         && isequaln (got, expected);
  end
  if (! ok)
    QT.failures{end+1} = sprintf ('%s\n    expected: %s\n    got:      %s%s', what, ...
                                  qt_show (expected), qt_show (got), first_difference (got, expected));
  end
end

function s = first_difference (got, expected)
  s = '';
  if (iscell (got) && iscell (expected) && isequal (size (got), size (expected)))
    for k = 1:numel (got)
      s = first_difference (got{k}, expected{k});
      if (! isempty (s))
        return;
      end
    end
  elseif (isnumeric (got) && isnumeric (expected) && isequal (size (got), size (expected)) ...
          && numel (got) > 24)
    k = find (! (got(:) == expected(:) | (isnan (got(:)) & isnan (expected(:)))), 1);
    if (! isempty (k))
      s = sprintf ('\n    first difference at element %d: expected %.17g, got %.17g', ...
                   k, expected(k), got(k));
    end
  end
end
