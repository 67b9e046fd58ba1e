% Files written on VMS systems as an Octave user reads them: version-1
% header blocks among native cases, per-channel runs padded to 512 bytes,
% the formats such cases cannot hold, cut-short runs and bad channel counts.
% Arguments: module directory, release.
args = argv ();
module_dir = args{1};
release = args{2};
qt_init (module_dir, release);
t = qt_texts (release);
unwind_protect

  letters = char ('A' + mod (0:79, 26));   % 80 letters
  vms2 = qt_vms_case ('nchan', 2, 'length', 1000, 'format', 2, 'lengths', [1000 7], ...
                      'formats', [2 4], 'domains', {'TIME    ', 'XXXXXXXX'}, 'incrs', [0.5 9], ...
                      'starts', [1 9], 'names', {'ABCDEFGHIJKLMNOP', 'ch2'}, 'comment', letters, ...
                      'data', [(1:1000)' - 500, -(1:1000)']);
  native = qt_case ('nchan', 1, 'length', 3, 'format', 1, 'comment', 'native', 'names', {'n'}, ...
                    'mins', 1.5, 'maxs', 2.5, 'data', [1; 2; 3]);
  vms4 = qt_vms_case ('nchan', 1, 'length', 128, 'format', 4, 'comment', 'four', 'domain', 'X', ...
                      'names', {'f'}, 'incr', 0.25, 'start', -8, 'data', (1:128)' / 4);
  names9 = arrayfun (@(k) sprintf ('ch%d', k), 1:9, 'UniformOutput', false);
  vms9 = qt_vms_case ('nchan', 9, 'length', 1, 'format', 4, 'comment', 'nine', 'names', names9, ...
                      'data', 1:9);
  last = qt_case ('comment', 'last', 'names', {'z'}, 'data', 42);
  file_cases = {vms2, native, vms4, vms9, last};
  f = qt_fixture (file_cases);

  % What the record holds after each header: a version-1 comment keeps 79
  % of its 80 bytes, and the ranges are those of the last native header.
  seen = file_cases;
  seen{1}.comment = letters(1:79);
  seen{1}.mins = [0 0];
  seen{1}.maxs = [0 0];
  seen{3}.mins = 1.5;
  seen{3}.maxs = 2.5;
  seen{4}.mins = [1.5 zeros(1, 8)];
  seen{4}.maxs = [2.5 zeros(1, 8)];
  verbose = '';
  for k = 1:numel (seen)
    verbose = [verbose qt_verbose(t, k, seen{k})];
  end
  comments = {letters(1:79), 'native', 'four', 'nine', 'last'};
  list = strjoin (arrayfun (@(k) sprintf ('%3i: %s', k, comments{k}), 1:5, 'UniformOutput', false), '|');
  for form = {{}, {'v'}; qt_brief(t, seen), verbose}
    r = qt_call (2, f, form{1}{:});
    what = ['index of VMS and native cases, ' qt_show(form{1})];
    qt_check ([what ': listing'], r.printed, form{2});
    qt_check ([what ': outputs'], {r.err, r.out{:}}, {'', 5, list});
  end

  % Each case recalled; every skip before it must land on the next header.
  recalls = {1, {[(1:1000)' - 500, -(1:1000)'], letters(1:79), 0.5, 'TIME    ', 'ABCDEFGHIJKLMNOP|ch2', 1}; ...
             2, {[1; 2; 3], 'native', 0, '', 'n', 0}; ...
             3, {(1:128)' / 4, 'four', 0.25, 'X', 'f', -8}; ...
             4, {1:9, 'nine', 0, '', strjoin(names9, '|'), 0}; ...
             5, {42, 'last', 0, '', 'z', 0}};
  for i = 1:rows (recalls)
    r = qt_call (6, f, recalls{i, 1});
    qt_check (sprintf ('recall of case %d among VMS cases', recalls{i, 1}), ...
              [{r.err, r.printed}, r.out], [{'', ''}, recalls{i, 2}]);
  end

  % Formats 1, -2 and BITMAP end the call when the scan reaches the case's
  % data, in an index (after the case's own line) as in a recall.
  one = qt_case ('comment', 'one');
  rejected = {1, 'vms_1'; -2, 'vms_m2'; -1, 'vms_bitmap'};
  for i = 1:rows (rejected)
    bad = qt_vms_case ('nchan', 2, 'length', 4, 'format', rejected{i, 1}, 'comment', 'bad');
    g = qt_fixture ({one, bad, one});
    expected = t.err.(rejected{i, 2});
    what = sprintf ('VMS case of format %d', rejected{i, 1});
    r = qt_call (2, g);
    qt_check ([what ', index'], {r.err, r.printed}, {expected, qt_brief(t, {one, bad})});
    r = qt_call (1, g, 'q');
    qt_check ([what ', quiet index'], {r.err, r.printed}, {expected, ''});
    for k = 2:3
      r = qt_call (1, g, k);
      qt_check (sprintf ('%s, recall of case %d', what, k), {r.err, r.printed}, {expected, ''});
    end
    r = qt_call (1, g, 1);
    qt_check ([what ', recall of the case before'], {r.err, r.out{1}}, {'', 0});
  end

  % Runs cut short: one message, the samples read, zeros for the rest.
  cut = qt_vms_case ('nchan', 2, 'length', 300, 'format', 2, 'data', [(1:300)', (1001:1300)']);
  % Each run is 600 bytes and 424 filler bytes.
  short = {'cut in channel 1''s run', 824, [(1:300)', [1001:1100, zeros(1, 200)]']; ...
           'cut in channel 0''s run', 1024 + 424 + 400, [[1:100, zeros(1, 200)]', zeros(300, 1)]};
  for i = 1:rows (short)
    r = qt_call (1, qt_fixture ({one, cut}, short{i, 2}), 2);
    qt_check (['VMS case ' short{i, 1}], {r.err, r.printed, r.out{1}}, {'', t.short_read, short{i, 3}});
  end
  r = qt_call (1, qt_fixture ({one, cut}, 2048), 2);
  qt_check ('VMS case with no data after its block', {r.err, r.printed}, ...
            {t.err.reading_data, t.short_read});

  % A block cannot describe no channel or more than 9: the header is
  % rejected and the headers end there.
  for n = [0 10 -1]
    g = qt_fixture ({one, qt_vms_case('nchan', n, 'length', 1, 'format', 2), one});
    r = qt_call (2, g, 'q');
    qt_check (sprintf ('VMS block of %d channels, index', n), {r.err, r.printed, r.out{:}}, ...
              {'', '', 1, '  1: one'});
    r = qt_call (1, g, 2);
    qt_check (sprintf ('VMS block of %d channels, recall', n), r.err, t.err.error_reading);
  end

unwind_protect_cleanup
  qt_cleanup ();
end_unwind_protect
qt_done ();
