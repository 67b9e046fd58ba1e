% qvr2mat against the module in Octave, on every fixture of q2m_fixtures:
% the index listing byte for byte (brief and verbose), the exit status, and
% every variable of the MAT files (one file, --split, and one file of each
% --type) loaded with Octave's load and compared in class, size and value
% with what quivload returns for the same case: with --type single each
% value rounded once, with --type stored each format's stored values, the
% scaled codes through their ranges giving the module's values bit for bit.
% For the other readers (scipy, loadmat) it leaves, beside each fixture,
% NAME.expected: every variable of each output file as it must hold it, in
% the type it is stored in.
% Arguments: qvr2mat, module directory, release, work folder.
args = argv ();
[qvr2mat, module_dir, release, work] = args{1:4};
qt_init (module_dir, release);
t = qt_texts (release);
% The two releases' runs may make the folder above theirs at the same moment:
% one of them finds it made, which is no failure.
[~, msg] = mkdir (work);
if (! exist (work, 'dir'))
  error ('compare_with_module: cannot make %s: %s', work, msg);
end
release_option = ['--release ' release];

function ok = same (what, got, expected)
  % Class, size and value (NaN equal to NaN), empty texts included.
  ok = strcmp (class (got), class (expected)) && isequal (size (got), size (expected)) ...
       && isequaln (got, expected);
  if (! ok)
    qt_check (what, got, expected);  % records the failure with both values
    global QT
    if (isempty (QT.failures) || ! strncmp (QT.failures{end}, what, numel (what)))
      QT.failures{end+1} = [what ': empty texts of different shapes'];
    end
  end
end

function [status, err] = run (command)
  % The status and standard error of a qvr2mat command.
  errfile = [tempname() '.err'];
  status = system ([command ' 2>' errfile]);
  err = fileread (errfile);
  delete (errfile);
end

function names_the_file (what, err, f)
  % Every message of qvr2mat names the program and the input or output.
  lines = strsplit (err, "\n");
  for k = 1:numel (lines) - 1
    if (! strncmp (lines{k}, ['qvr2mat: ' f], numel (f) + 9) && ! strncmp (lines{k}, 'qvr2mat: /', 10))
      qt_check ([what ': message names the file'], lines{k}, ['qvr2mat: ' f ': ...']);
    end
  end
end

function dump (fid, name, value, stored)
  % One variable as the other readers must find it: the class it is stored
  % in, its shape and every element (the bits of each double or single, in
  % hex; character codes and integers in decimal).
  if (ischar (value))
    fprintf (fid, 'var %s char %d %d', name, rows (value), columns (value));
    fprintf (fid, ' %d', double (value(:)));
  else
    v = reshape (value, size (value, 1), []);
    fprintf (fid, 'var %s %s %d %d', name, stored, rows (v), columns (v));
    for e = v(:)'
      switch (stored)
        case 'double'
          fprintf (fid, ' %s', num2hex (e));
        case 'single'
          fprintf (fid, ' %s', num2hex (single (e)));
        otherwise
          fprintf (fid, ' %d', e);
      end
    end
  end
  fprintf (fid, '\n');
end

function expected = case_variables (r, suffix)
  % The variables of one recalled case, named as qvr2mat names them: name,
  % value as Octave's load gives it, the type it is stored in.
  x = r.out{1};
  expected = {['x' suffix], reshape(x, size (x, 1), []), 'double'};
  if (ndims (x) == 3 || r.three_sizes)
    expected(end+1, :) = {['dims' suffix], [size(x, 1) size(x, 2) size(x, 3)], 'double'};
  end
  labels = {'c', 'i', 'dn', 'cn', 'ds'};
  for k = 1:5
    expected(end+1, :) = {[labels{k} suffix], r.out{k + 1}, 'double'};
  end
end

function expected = typed_case_variables (r, suffix, type, c, codes)
  % The same with --type single or stored: x in its type, and for scaled
  % codes stored the channels' ranges beside it. codes: the scaled codes the
  % file holds for the case (zeros where it ends inside the block).
  expected = case_variables (r, suffix);
  x = expected{1, 2};
  if (strcmp (type, 'single'))
    expected(1, 2:3) = {double(single (x)), 'single'};
    return;
  end
  switch (c.format)
    case {1, 2}
      expected{1, 3} = 'int16';
    case 4
      expected{1, 3} = 'single';
    case -1
      expected{1, 3} = 'uint8';
    case -2
      expected(1, 2:3) = {reshape(codes, size (x)), 'uint16'};
      at = 1 + (ndims (r.out{1}) == 3 || r.three_sizes);
      expected = [expected(1:at, :); {['xmin' suffix], c.mins(:)', 'double'; ...
                                      ['xmax' suffix], c.maxs(:)', 'double'}; expected(at+1:end, :)];
  end
end

function x = scaled_by_ranges (codes, xmin, xmax, nchan)
  % The values of scaled codes from the ranges stored beside them, worked
  % out as the module works them out: (max - min) / 65535 * code + min.
  ch = mod ((1:columns (codes)) - 1, max (nchan, 1)) + 1;
  if (numel (xmin) == 1)
    ch(:) = 1;
  end
  x = (xmax(ch) - xmin(ch)) / 65535 .* codes + xmin(ch);
end

function compare_file (what, matfile, expected, fid)
  % Every variable of a MAT file loaded by Octave against the module's.
  S = load (matfile);
  names = fieldnames (S);
  same ([what ': variable names'], sort (names), sort (expected(:, 1)));
  fprintf (fid, 'file %s\n', matfile);
  for k = 1:rows (expected)
    [name, value, stored] = expected{k, :};
    dump (fid, name, value, stored);
    if (isfield (S, name))
      got = S.(name);
      if (strncmp (name, 'x', 1) && isfield (S, ['dims' name(2:end)]))
        same ([what ': ' name ' reshaped by dims'], reshape (got, S.(['dims' name(2:end)])), ...
              reshape (value, S.(['dims' name(2:end)])));
      end
      same ([what ': ' name], got, value);
    end
  end
end

fixtures = q2m_fixtures (t.early);
unwind_protect
  for i = 1:rows (fixtures)
    [name, cases, drop, loses] = fixtures{i, :};
    f = fullfile (work, [name '.qvr']);
    qt_fixture (cases, drop, f);

    % The module: the index, each case, and the listings.
    index = qt_call (2, f, 'q');
    same ([name ': index error'], index.err, '');
    n = index.out{1};
    recalls = cell (1, n);
    for k = 1:n
      r = qt_call (6, f, k);
      % The module gives three sizes to every version-3 case but the plain
      % matrix, also where Octave drops a last size of 1.
      c = cases{k};
      r.three_sizes = isstruct (c) && c.version == 3 && ! (c.ndim == 2 && c.nrlzns <= 1);
      recalls{k} = r;
    end
    converts = cellfun (@(r) isempty (r.err), recalls);
    wanted_all_ok = all (converts);
    lossless = wanted_all_ok && ! loses && n > 0;
    % An output holds every case that converts, none when none does, and
    % nothing for a file without one sound header.
    written = n > 0 && any (converts);

    % A listing ends with status 1 where the headers end in damage (the
    % release knowing no version 3 counts those as damage) or where there is
    % no sound header at all.
    headers_damaged = isempty (cases) || ! isstruct (cases{end}) ...
                      || (t.early && any (cellfun (@(c) isstruct (c) && c.version == 3, cases)));
    for form = {{}, {'v'}}
      listing = qt_call (0, f, form{1}{:});
      option = '';
      if (! isempty (form{1}))
        option = ' -v';
      end
      listfile = [tempname() '.txt'];
      [status, err] = run (sprintf ('"%s" %s --list%s "%s" >"%s"', qvr2mat, release_option, option, f, listfile));
      % As rows: an empty listing is empty however it is shaped.
      same (sprintf ('%s: --list%s output', name, option), fileread (listfile)(:)', listing.printed(:)');
      same (sprintf ('%s: --list%s status', name, option), status, double (headers_damaged));
      delete (listfile);
    end

    % One file.
    fid = fopen (fullfile (work, [name '.expected']), 'w');
    matfile = fullfile (work, [name '.mat']);
    [status, err] = run (sprintf ('"%s" %s -q -f "%s" -o "%s"', qvr2mat, release_option, f, matfile));
    same ([name ': status'], status, double (! lossless));
    names_the_file (name, err, f);
    same ([name ': output exists'], exist (matfile, 'file') == 2, written);
    index_vars = {'ncases', n, 'double'; 'comments', index.out{2}, 'double'};
    if (! wanted_all_ok)
      index_vars = [index_vars; {'unconverted', find(! converts), 'double'}];
    end
    if (written && exist (matfile, 'file') == 2)
      expected = index_vars;
      for k = find (converts)
        expected = [expected; case_variables(recalls{k}, sprintf ('%d', k))];
      end
      compare_file (name, matfile, expected, fid);
    end

    % One file of each other type.
    for type = {'single', 'stored'}
      typed = fullfile (work, [name '-' type{1} '.mat']);
      [status, err] = run (sprintf ('"%s" %s -q -f --type %s "%s" -o "%s"', qvr2mat, release_option, type{1}, f, ...
                                    typed));
      what = [name ' --type ' type{1}];
      same ([what ': status'], status, double (! lossless));
      names_the_file (what, err, f);
      same ([what ': output exists'], exist (typed, 'file') == 2, written);
      if (written && exist (typed, 'file') == 2)
        expected = index_vars;
        S = load (typed);
        for k = find (converts)
          c = cases{k};
          suffix = sprintf ('%d', k);
          codes = [];
          if (c.format == -2)
            codes = c.data(:);
            if (k == n && drop > 0)
              codes(end - ceil (drop / 2) + 1:end) = 0;  % the module's zeros where the file ends
            end
            if (strcmp (type{1}, 'stored') && isfield (S, ['x' suffix]))
              got = S.(['x' suffix]);
              same ([what ': x' suffix ' scaled by xmin, xmax'], ...
                    scaled_by_ranges (got, S.(['xmin' suffix]), S.(['xmax' suffix]), c.nchan), ...
                    reshape (recalls{k}.out{1}, rows (got), []));
            end
          end
          expected = [expected; typed_case_variables(recalls{k}, suffix, type{1}, c, codes)];
        end
        compare_file (what, typed, expected, fid);
      end
    end

    % One file per case: the cases the module recalls, and the index.
    base = fullfile (work, [name '-split']);
    [status, err] = run (sprintf ('"%s" %s -q -f --split "%s" -o "%s.mat"', qvr2mat, release_option, f, base));
    same ([name ': --split status'], status, double (! lossless));
    same ([name ': --split index exists'], exist ([base '-index.mat'], 'file') == 2, written);
    if (written)
      compare_file ([name ' --split index'], [base '-index.mat'], index_vars, fid);
    end
    width = numel (sprintf ('%d', n));
    for k = 1:n
      casefile = sprintf ('%s-%0*d.mat', base, width, k);
      ok = isempty (recalls{k}.err);
      same (sprintf ('%s --split: case %d file exists', name, k), exist (casefile, 'file') == 2, ok);
      if (ok && exist (casefile, 'file') == 2)
        compare_file (sprintf ('%s --split case %d', name, k), casefile, case_variables (recalls{k}, ''), fid);
      end
    end
    fclose (fid);
  end
unwind_protect_cleanup
  qt_done ();
end_unwind_protect
