% quivsave as an Octave user meets it: every format from the classes that
% carry it, read back by quivload of the release under test; texts and
% numbers back; refusals that name the sample counted from 1 and leave no
% file, or the file appended to as it was; help quivsave.
% Arguments: module directory, release, octave-cli, quivsave's directory.
args = argv ();
[module_dir, release, octave_cli, quivsave_dir] = args{1:4};
qt_init (module_dir, release);
addpath (quivsave_dir);
global QT
early = strcmp (release, 'V05-04');
scratch = tempname ();
mkdir (scratch);
unwind_protect
  file = fullfile (scratch, 'w.qvr');

  % x, options, the values quivload gives back (scaled: within half a step).
  ramp = reshape (0:11, 4, 3);
  cases = {
    'int16 of its own',  int16(ramp - 6),                   {},                           double(ramp - 6)
    'int8 from double',  ramp - 6,                           {'format', 'int8'},           ramp - 6
    'float32 of single', single([0.1 -2.5; 1e30 NaN]),      {},                           double(single([0.1 -2.5; 1e30 NaN]))
    'float32 of double', [1/3; Inf],                         {'format', 4},                double(single([1/3; Inf]))
    'bitmap of logical', logical([1 0 1; 0 0 1]),           {},                           [1 0 1; 0 0 1]
    'bitmap from uint8', uint8([1; 0; 1; 1; 1; 1; 1; 1; 0]), {'format', 'bitmap'},        [1; 0; 1; 1; 1; 1; 1; 1; 0]
    'scaled from double', [0 0.25; 1 -4],                    {'format', 'scaled'},         [0 0.25; 1 -4]
    'seventy channels',  int16(repmat(1:70, 2, 1)),        {'names', {'bus'}},           repmat(1:70, 2, 1)
  };
  if (! early)
    cases(end+1, :) = {'realisations', int16(reshape(1:12, 2, 3, 2)), {}, reshape(1:12, 2, 3, 2)};
  end
  for k = 1:rows (cases)
    [what, x, opts, want] = cases{k, :};
    quivsave (file, x, 'comment', what, 'domain', 'depth', 'increment', 0.25, 'start', -1, opts{:});
    [y, c, i, dn, cn, ds] = quivload (file, 1);
    if (any (strcmp (opts, 'scaled')))
      step = (max (want) - min (want)) / 65535;
      qt_check ([what ': within half a step'], all (abs (y - want) <= step / 2 * (1 + 1e-9))(:)', true (1, columns (want)));
    else
      qt_check ([what ': values'], y, want);
    end
    qt_check ([what ': texts and numbers'], {c, dn, i, ds}, {what, 'depth', 0.25, -1});
  end

  % An array large enough to be judged and encoded in many pieces, on
  % threads where the build has them: values back, and a refusal deep in it
  % names its own sample.
  big = mod (reshape (0:3999999, 2000000, 2), 65536) - 32768;
  quivsave (file, big, 'format', 'int16');
  qt_check ('a large array: values', isequal (quivload (file, 1), big), true);
  big(1234567, 2) = 0.5;
  big(1234568, 1) = NaN;
  try
    quivsave (file, big, 'format', 'int16');
    QT.failures{end+1} = 'a large array with a fraction was written';
  catch err
    qt_check ('a large array: the first refusal', err.message, ['quivsave: quivsave ERROR: ' file ...
              ': sample 1234567 of channel 2 is 0.5, which int16 (integers from -32768 to 32767) does not hold.']);
  end

  quivsave (file, [1 2; 3 4], 'format', 'int16', 'names', {'left', 'right'});
  [~, ~, ~, dn, cn] = quivload (file, 1);
  qt_check ('names and an empty domain', {cn, dn}, {'left|right', ''});

  % Appending: after the last case; a damaged file is left as it was.
  quivsave (file, int8 ([5; 6]), 'append', true, 'comment', 'second');
  [n, list] = quivload (file, 'q');
  qt_check ('appended', {n, list}, {2, '  1: |  2: second'});
  fid = fopen (file, 'r'); bytes = fread (fid, Inf, 'uint8=>uint8'); fclose (fid);

  % Refusals: the error, then the file as it was and no new file.
  fresh = fullfile (scratch, 'new.qvr');
  refusals = {
    {[1 2; 3 4.5], 'format', 'int16'}, 'sample 2 of channel 2 is 4.5, which int16 (integers from -32768 to 32767) does not hold.'
    {[0 2], 'format', 'bitmap'},       'sample 1 of channel 2 is 2, and a bitmap holds 0 and 1 only.'
    {[NaN 1], 'format', 'scaled'},     'sample 1 of channel 1 is NaN, which the scaled format does not hold (only float32 holds NaN and infinities).'
    {[1 3], 'format', 'scaled', 'min', 0, 'max', 2}, 'sample 1 of channel 2 is 3, outside its channel''s range 0 to 2.'
    {int16(1), 'comment', repmat('c', 1, 512)}, 'the comment is 512 bytes long, and it holds at most 511.'
    {int16([1 2]), 'names', {'a'}},   '1 channel names were given for 2 channels (a case of more than 64 channels stores one).'
    {[1 2]},                           'say which format with ''format'': x of class double has none of its own.'
  };
  for k = 1:rows (refusals)
    [call, text] = refusals{k, :};
    for target = {fresh, file}
      try
        quivsave (target{1}, call{:}, 'append', strcmp (target{1}, file));
        QT.failures{end+1} = sprintf ('refusal %d was written', k);
      catch err
        qt_check (sprintf ('refusal %d', k), err.message, ['quivsave: quivsave ERROR: ' target{1} ': ' text]);
      end
    end
  end
  fid = fopen (file, 'r'); after = fread (fid, Inf, 'uint8=>uint8'); fclose (fid);
  qt_check ('refused appends leave the file as it was', isequal (after, bytes), true);
  qt_check ('refusals leave no new file', exist (fresh, 'file'), 0);
  fid = fopen (fresh, 'w'); fprintf (fid, 'field notes\n'); fclose (fid);
  try
    quivsave (fresh, int16 (1), 'append', true);
  catch err
    qt_check ('no QVR file', err.message, ['quivsave: quivsave ERROR: ' fresh ': is no QVR file, and is left as it was.']);
  end

  help_text = evalc ('help quivsave');
  qt_check ('help quivsave', ! isempty (strfind (help_text, 'QUIVSAVE  Write one case of a QUIVAR (QVR) file.')), true);
unwind_protect_cleanup
  confirm_recursive_rmdir (false, 'local');
  rmdir (scratch, 's');
end_unwind_protect
qt_done ();
