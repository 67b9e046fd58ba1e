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
    QT.failures{end+1} = sprintf ('%s\n    expected: %s\n    got:      %s', what, ...
                                  qt_show (expected), qt_show (got));
  end
end
