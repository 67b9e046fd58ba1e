function qt_init (module_dir, release)
  % Starts a test script: puts the module of RELEASE first on the path and
  % resets the record of failures and fixture files.
  global QT
  QT = struct ('release', release, 'failures', {{}}, 'files', {{}});
  addpath (module_dir, '-begin');
  found = which ('quivload');
  if (! strcmp (found, fullfile (module_dir, 'quivload.mex')))
    error ('quivload resolves to "%s", not to the module in %s', found, module_dir);
  end
end
