function ok = qt_check_close (what, got, expected, tol)
  % Like qt_check for double arrays, allowing an absolute difference of TOL.
  global QT
  ok = isa (got, 'double') && isequal (size (got), size (expected)) ...
       && all (abs (got(:) - expected(:)) <= tol);
  if (! ok)
    QT.failures{end+1} = sprintf ('%s (within %g)\n    expected: %s\n    got:      %s', ...
                                  what, tol, qt_show (expected), qt_show (got));
  end
end
