function qt_cleanup ()
  % Removes the fixture files of the test script, whatever happened.
  global QT
  for i = 1:numel (QT.files)
    if (exist (QT.files{i}, 'file'))
      delete (QT.files{i});
    end
  end
  QT.files = {};
end
