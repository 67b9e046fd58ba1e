function qt_done ()
  % Ends a test script that ran to its end: reports every failure and exits
  % with status 1 when there was one.
  global QT
  if (isempty (QT.failures))
    printf ('all checks passed (%s)\n', QT.release);
    return;
  end
  for i = 1:numel (QT.failures)
    fprintf (stderr, 'FAILED: %s\n', QT.failures{i});
  end
  fflush (stderr);
  exit (1);
end
