% The call forms of quivload as an Octave user meets them: help mode, index
% mode and its options, recall mode and its outputs, the errors, long file
% names, the help file beside the module, and the header reader's messages
% on the process's standard output.
% Arguments: module directory, release, octave-cli to start a child with.
args = argv ();
module_dir = args{1};
release = args{2};
octave_cli = args{3};
qt_init (module_dir, release);
global QT
t = qt_texts (release);
unwind_protect

  c1 = qt_case ('nchan', 3, 'length', 4, 'format', 2, 'comment', 'run a', 'domain', 'Time', ...
                'incr', 0.5, 'start', -2, 'names', {'a', 'b', 'c'}, 'mins', [1 2 3], ...
                'maxs', [4 5 6], 'data', (1:12)');
  c2 = qt_case ('nchan', 1, 'length', 2, 'format', 1, 'comment', '', 'data', [7; -8]);
  c3 = qt_case ('nchan', 2, 'length', 1, 'format', 4, 'comment', 'run c', 'data', [0.25; -1.5]);
  three = {c1, c2, c3};
  f = qt_fixture (three);
  empty = qt_fixture ({});
  missing = [tempname() '.qvr'];
  list3 = '  1: run a|  2: |  3: run c';
  screen = [t.help{:}];

  % Help mode: the screen, whatever the number of outputs, and nothing assigned.
  for nout = [0 1 7]
    r = qt_call (nout);
    what = sprintf ('help mode with %d outputs', nout);
    qt_check ([what ': screen'], r.printed, screen);
    qt_check ([what ': nothing assigned'], [r.has_ans, r.assigned], false (1, 1 + nout));
    if (nout > 0)
      qt_check ([what ': Octave finds output 1 undefined'], r.err, ...
                'element number 1 undefined in return list');
    end
  end

  % Index mode: printed listing and the two outputs, for each option.
  if (t.early)
    brief = ["Case  NChan Length  Comment \n" ...
             "   1    3      4; run a \n" ...
             "   2    1      2;  \n" ...
             "   3    2      1; run c \n"];
  else
    brief = ["Case\tNChan\tLength\tComment \n" ...
             "   1\t    3\t     4;\trun a\n" ...
             "   2\t    1\t     2;\t\n" ...
             "   3\t    2\t     1;\trun c\n"];
  end
  verbose = ["\nCase number = 1; QVR Version: 2; Length: 4; Nchan: 3; Format: 2\n" ...
             "Comment: run a \n" ...
             "Domain Name: Time ; Incr = 0.500000 ; Start= -2.000000 \n" ...
             "Channel 0 : Name = a ; Min = 1.000000 ; max = 4.000000\n" ...
             "Channel 1 : Name = b ; Min = 2.000000 ; max = 5.000000\n" ...
             "Channel 2 : Name = c ; Min = 3.000000 ; max = 6.000000\n" ...
             "\nCase number = 2; QVR Version: 2; Length: 2; Nchan: 1; Format: 1\n" ...
             "Comment:  \n" ...
             "Domain Name:  ; Incr = 0.000000 ; Start= 0.000000 \n" ...
             "Channel 0 : Name =  ; Min = 0.000000 ; max = 0.000000\n" ...
             "\nCase number = 3; QVR Version: 2; Length: 1; Nchan: 2; Format: 4\n" ...
             "Comment: run c \n" ...
             "Domain Name:  ; Incr = 0.000000 ; Start= 0.000000 \n" ...
             "Channel 0 : Name =  ; Min = 0.000000 ; max = 0.000000\n" ...
             "Channel 1 : Name =  ; Min = 0.000000 ; max = 0.000000\n"];
  index_forms = {{},           brief; ...
                 {'v'},        verbose; ...
                 {'verbose'},  verbose; ...
                 {'q'},        ''; ...
                 {'quiet'},    ''};
  for i = 1:rows (index_forms)
    opt = index_forms{i, 1};
    what = ['index ' strjoin([{'file'}, opt], ', ')];
    r = qt_call (2, f, opt{:});
    qt_check ([what ': error'], r.err, '');
    qt_check ([what ': listing'], r.printed, index_forms{i, 2});
    qt_check ([what ': number of cases'], r.out{1}, 3);
    qt_check ([what ': comment list'], r.out{2}, list3);
  end
  r = qt_call (1, f, 'q');
  qt_check ('index q, one output', {r.err, r.printed, r.out{1}}, {'', '', 3});
  r = qt_call (0, f);
  qt_check ('index with no output variable: listing', r.printed, brief);
  qt_check ('index with no output variable: ans', r.ans, 3);
  r = qt_call (3, f);
  qt_check ('index with three outputs leaves output 3 unassigned', r.err, ...
            'element number 3 undefined in return list');
  qt_check ('index with three outputs: listing', r.printed, brief);
  qt_check ('index with three outputs assigns outputs 1 and 2', [{r.assigned}, r.out(1:2)], ...
            {[true true false], 3, list3});
  r = qt_call (2, empty);
  qt_check ('index of an empty file', {r.err, r.printed, r.out{1}}, {'', '', 0});
  qt_check ('comment list of an empty file', r.out{2}, '');

  % Entry prefixes widen from case 1000 on; a comment holding "|" is kept
  % as it is; stray bytes after the last case end the headers quietly.
  one = qt_fixture ({qt_case('comment', 'x')});
  fid = fopen (one);
  bytes = fread (fid, Inf, 'uint8=>uint8');
  fclose (fid);
  many = qt_fixture ({qt_case('comment', 'a|b'), repmat(bytes, 1000, 1), uint8([2 0 0])});
  r = qt_call (2, many, 'q');
  entries = arrayfun (@(k) sprintf ('%3i: x', k), 2:1001, 'UniformOutput', false);
  qt_check ('index of 1001 cases', {r.err, r.printed, r.out{1}}, {'', '', 1001});
  qt_check ('comment list of 1001 cases', r.out{2}, strjoin ([{'  1: a|b'}, entries], '|'));

  % Recall mode.
  r = qt_call (6, f, 1);
  qt_check ('recall case 1 with six outputs', [{r.err, r.printed}, r.out], ...
            {'', '', reshape(1:12, 4, 3), 'run a', 0.5, 'Time', 'a|b|c', -2});
  r = qt_call (1, f, 2.9);
  qt_check ('case 2.9 recalls case 2', {r.err, r.out{1}}, {'', [7; -8]});
  for number = {int32(2), single(2.9), uint8(2), true; [7; -8], [7; -8], [7; -8], reshape(1:12, 4, 3)}
    r = qt_call (1, f, number{1});
    qt_check (['recall with case number ' qt_show(number{1})], {r.err, r.out{1}}, {'', number{2}});
  end
  r = qt_call (0, f, 3);
  qt_check ('recall with no output variable assigns ans', {r.err, r.printed, r.ans}, ...
            {'', '', [0.25 -1.5]});

  % Errors, each with the call that raises it.
  errors = {1, {f, 'V'},             'bad_option'; ...
            1, {f, 'x'},             'bad_option'; ...
            1, {f, ''},              'bad_option'; ...
            2, {f, 'Q'},             'bad_option'; ...
            1, {missing, 'x'},       'opening_file'; ...
            1, {missing},            'opening_file'; ...
            1, {missing, 1},         'opening_file'; ...
            7, {f},                  'too_many_outputs'; ...
            7, {missing},            'too_many_outputs'; ...
            7, {f, 1},               'too_many_outputs'; ...
            1, {f, -1},              'reading_qvr_file'; ...
            1, {f, -2.5},            'reading_qvr_file'; ...
            1, {f, NaN},             'reading_qvr_file'; ...
            1, {f, 1e10},            'reading_qvr_file'; ...
            1, {f, 4},               'reading_qvr_file'; ...
            2, {empty, 1},           'reading_qvr_file'; ...
            1, {f, 1, 1},            'reading_qvr_file'; ...
            1, {f, 'v', 'q'},        'reading_qvr_file'; ...
            0, {f, 0},               'case_zero'; ...
            1, {f, 0.5},             'case_zero'; ...
            1, {42},                 'name_not_text'; ...
            1, {{f}},                'name_not_text'; ...
            1, {42, 'q'},            'name_not_text'};
  for i = 1:rows (errors)
    r = qt_call (errors{i, 1}, errors{i, 2}{:});
    what = sprintf ('%d outputs, inputs %s', errors{i, 1}, qt_show (errors{i, 2}));
    what = strrep (strrep (strrep (what, f, 'f'), missing, 'missing'), empty, 'empty');
    qt_check ([what ': error'], r.err, t.err.(errors{i, 3}));
    qt_check ([what ': nothing printed'], r.printed, '');
  end

  % File names are opened whole: the 79-character name is the leading part
  % of the 200-character one and holds a different file.
  long_name = [tempname() '_long_name_' repmat('n', 1, 200)];
  long_name = long_name(1:200);
  short_name = long_name(1:79);
  qt_fixture ({c1}, 0, short_name);
  qt_fixture (three, 0, long_name);
  for name = {short_name, long_name; 1, 3}
    r = qt_call (1, name{1}, 'q');
    qt_check (sprintf ('index of a %d-character file name', numel (name{1})), ...
              {r.err, r.out{1}}, {'', name{2}});
  end

  % The help file beside the module: "help" shows the screen's lines, and
  % the module, not the file, runs.
  [text, format] = get_help_text ('quivload');
  help_lines = regexprep (strsplit (text, "\n", 'CollapseDelimiters', false), ' +$', '');
  screen_lines = regexprep (strsplit (screen(2:end), "\n", 'CollapseDelimiters', false), ' +$', '');
  qt_check ('help quivload: format', format, 'plain text');
  qt_check ('help quivload: lines', strjoin (help_lines, "\n"), strjoin (screen_lines, "\n"));
  shown = evalc ('help quivload');
  qt_check ('help quivload shows the help file''s text', ! isempty (strfind (shown, text)), true);
  qt_check ('help quivload shows the release', ! isempty (strfind (shown, strtrim (t.help{1}))), true);
  qt_check ('which quivload', which ('quivload'), fullfile (module_dir, 'quivload.mex'));
  lone_dir = tempname ();
  mkdir (lone_dir);
  copyfile (fullfile (module_dir, 'quivload.m'), lone_dir);
  addpath (lone_dir, '-begin');
  r = qt_call (1, f, 'q');
  rmpath (lone_dir);
  confirm_recursive_rmdir (false);
  rmdir (lone_dir, 's');
  qt_check ('the help file alone says the module is missing', r.err, ...
            'quivload: the compiled quivload module was not found beside quivload.m');

  % The header reader's rejections go to the process's standard output, not
  % to the console: a child process runs the calls with nothing else on its
  % standard output. In release V05-04 the version-3 case is the first one
  % rejected; in V05-05 the version word 7.
  v3 = qt_case ('version', 3, 'ndim', 3, 'nrlzns', 2, 'nchan', 1, 'length', 2, 'format', 1, ...
                'comment', 'v3');
  bad = qt_case ('version', 7);
  mixed = qt_fixture ({c1, c2, v3, c3, bad, c1});
  long_domain = qt_fixture ({c1, qt_case('domain', repmat ('d', 1, 64)), c2});
  result = [tempname() '.txt'];
  QT.files{end+1} = result;
  child = sprintf (['addpath (''%s''); n = [quivload(''%s'', ''q''), quivload(''%s'', ''q'')]; ' ...
                    'try, quivload (''%s'', 9); catch e, end; fid = fopen (''%s'', ''w''); ' ...
                    'fprintf (fid, ''%%d %%d\\n%%s'', n, e.message); fclose (fid);'], ...
                   module_dir, mixed, long_domain, mixed, result);
  [status, stdout_text] = system (sprintf ('"%s" --no-gui --norc --no-history --quiet --eval "%s" 2>/dev/null', ...
                                           octave_cli, child));
  qt_check ('child exit status', status, 0);
  qt_check ('header rejections on standard output', stdout_text, ...
            [t.bad_version "Domain name too long: Time\n" t.bad_version]);
  got = qt_file_text (result);
  counts = sprintf ('%d %d\n', 4 - 2 * t.early, 1);
  qt_check ('cases counted before the rejected header, and recall past it', got, ...
            [counts t.err.reading_qvr_file]);

  % A pipe, as a shell's | gives one, read forward through /dev/stdin: a
  % recall of its last case is what the file gives.
  plain = qt_fixture ({c1, c2, c3});
  piped = [tempname() '.txt'];
  QT.files{end+1} = piped;
  child = sprintf (['addpath (''%s''); [x, c] = quivload (''/dev/stdin'', 3); fid = fopen (''%s'', ''w''); ' ...
                    'fprintf (fid, ''%%.17g '', x); fprintf (fid, ''\\n%%s'', c); fclose (fid);'], ...
                   module_dir, piped);
  status = system (sprintf ('cat "%s" | "%s" --no-gui --norc --no-history --quiet --eval "%s" 2>/dev/null', ...
                            plain, octave_cli, child));
  qt_check ('child reading a pipe: exit status', status, 0);
  [x, c] = quivload (plain, 3);
  got = qt_file_text (piped);
  qt_check ('a pipe recalled as its file is', got, [sprintf('%.17g ', x) "\n" c]);

unwind_protect_cleanup
  qt_cleanup ();
end_unwind_protect
qt_done ();
