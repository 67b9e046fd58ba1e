function t = qt_texts (release)
  % What a user of RELEASE ('V05-05' or 'V05-04') sees, as the host tests'
  % table has it (qt_texts_table, written at build time): t.help, the help
  % screen's texts; t.err, the raised errors as Octave reports them; and the
  % texts printed on the console or on standard output, by their names.
  table = qt_texts_table (release);
  t.early = strcmp (release, 'V05-04');
  t.help = table.help;
  % Octave puts the function's name before a MEX module's error and drops
  % one final line feed.
  for [text, name] = table.raised
    t.err.(name) = ['quivload: ' regexprep(text, '\n$', '')];
  end
  for [text, name] = table.console
    t.(name) = text;
  end
  for [text, name] = table.standard_output
    t.(name) = text;
  end
end
