% Output 1 however the user's path looks: a zeros.m of the user's that
% shadows the built-in, and functions under the companion's name that give
% anything but the array asked for. Every recall must come back whole and
% right, never crash. Then recalls large enough to be converted on several
% threads, cut short and whole.
% Arguments: module directory, release.
args = argv ();
module_dir = args{1};
release = args{2};
qt_init (module_dir, release);
t = qt_texts (release);
shadows = {};
unwind_protect

  % One case of every format, with the samples each must give.
  u16 = qt_case('format', -2, 'nchan', 2, 'length', 2, 'mins', [0 -4], 'maxs', [65535 131066], ...
                'data', [1; 2; 3; 4]);
  cases = {'format 1', qt_case('nchan', 2, 'length', 2, 'format', 1, 'data', [-1; 127; -128; 5]), [-1 -128; 127 5]; ...
           'format 2', qt_case('nchan', 1, 'length', 3, 'format', 2, 'data', [-32768; 7; 32767]), [-32768; 7; 32767]; ...
           'format 4', qt_case('nchan', 3, 'length', 1, 'format', 4, 'data', [0.5; -Inf; 3]), [0.5 -Inf 3]; ...
           'format -2', u16, [1 2; 2 4]; ...
           'BITMAP', qt_case('nchan', 2, 'length', 3, 'format', -1, 'raw', uint8(37)), [1 0; 0 0; 1 1]};
  if (! t.early)
    cases(end+1, :) = {'version 3', qt_case('version', 3, 'ndim', 3, 'nrlzns', 2, 'nchan', 2, 'length', 2, ...
                                            'format', 2, 'data', (1:8)'), reshape(1:8, 2, 2, 2)};
  end
  f = qt_fixture (cases(:, 2)');
  % An index whose comment list is long enough (75,000 characters) to be
  % made by the companion function too.
  long = arrayfun (@(k) qt_case('comment', repmat (char ('a' + mod (k, 26)), 1, 245)), 1:300, 'UniformOutput', false);
  long_list = strjoin (arrayfun (@(k) sprintf ('%3d: %s', k, long{k}.comment), 1:300, 'UniformOutput', false), '|');
  f_long = qt_fixture (long);

  % Functions a user's folder may hold, each put first on the path in turn.
  impostors = {'zeros', 'function z = zeros (varargin), z = 7; end'; ...
               'zeros', 'function z = zeros (varargin), z = single (zeros (varargin{:})); end'; ...
               '__quivload_array__', 'function z = __quivload_array__ (varargin), z = 7; end'; ...
               '__quivload_array__', 'function z = __quivload_array__ (varargin), z = builtin (''zeros'', 2, 2); end'; ...
               '__quivload_array__', 'function z = __quivload_array__ (varargin), z = complex (builtin (''zeros'', varargin{:})); end'; ...
               '__quivload_array__', 'function z = __quivload_array__ (varargin), z = sparse (builtin (''zeros'', varargin{1:2})); end'; ...
               '__quivload_array__', 'function z = __quivload_array__ (varargin), z = int8 (builtin (''zeros'', varargin{:})); end'; ...
               '__quivload_array__', 'function z = __quivload_array__ (varargin), error (''no array today''); end'; ...
               '__quivload_array__', 'function __quivload_array__ (varargin), end'};
  for i = 0:rows (impostors)
    if (i == 0)
      label = 'the path as installed';
    else
      [fname, body] = impostors{i, :};
      label = ['a user''s ' fname ': ' body];
      d = tempname ();
      mkdir (d);
      shadows{end+1} = d;
      fid = fopen (fullfile (d, [fname '.m']), 'w');
      fputs (fid, [body "\n"]);
      fclose (fid);
      warning ('off', 'Octave:shadowed-function');
      addpath (d, '-begin');
      rehash ();
    end
    for k = 1:rows (cases)
      r = qt_call (1, f, k);
      qt_check ([label ', ' cases{k, 1} ': error'], r.err, '');
      qt_check ([label ', ' cases{k, 1} ': samples'], r.out{1}, cases{k, 3});
    end
    r = qt_call (2, f_long, 'q');
    qt_check ([label ', a long comment list'], r.out, {300, long_list});
    if (i > 0)
      rmpath (d);
      rehash ();
    end
  end

  % A comment list of more than 4 MiB, copied into its output on several
  % threads: 8,300 entries of 511 characters, each comment naming its case,
  % so that a piece copied to the wrong place shows.
  nlong = 8300;
  huge = arrayfun (@(k) qt_case('comment', sprintf ('%-511s', sprintf ('case %d', k))), 1:nlong, 'UniformOutput', false);
  huge_list = strjoin (arrayfun (@(k) sprintf ('%3d: %s', k, huge{k}.comment), 1:nlong, 'UniformOutput', false), '|');
  r = qt_call (2, qt_fixture (huge), 'q');
  qt_check ('a comment list of 4.3 million characters: error', r.err, '');
  qt_check ('a comment list of 4.3 million characters', r.out, {nlong, huge_list});

  % Large enough to be split among threads: 3 channels of 600,001 samples.
  n = 600001;
  k = (0:3 * n - 1)';
  big = {'format 2', qt_case('nchan', 3, 'length', n, 'format', 2, 'data', mod(k * 7, 65536) - 32768), ...
           reshape(mod(k * 7, 65536) - 32768, n, 3); ...
         'format 4', qt_case('nchan', 3, 'length', n, 'format', 4, 'data', k / 8 - 1000), reshape(k / 8 - 1000, n, 3); ...
         'BITMAP', qt_case('nchan', 3, 'length', n, 'format', -1, 'raw', uint8(mod(0:ceil(3 * n / 8) - 1, 251))), []};
  bits = double (dec2bin (mod (0:ceil (3 * n / 8) - 1, 251), 8) == '1')(:, end:-1:1)';
  big{3, 3} = reshape (bits(1:3 * n), n, 3);
  for i = 1:rows (big)
    [what, c, x] = big{i, :};
    r = qt_call (1, qt_fixture ({c}), 1);
    qt_check ([what ' of 1.8 million samples: error'], r.err, '');
    qt_check ([what ' of 1.8 million samples: printed'], r.printed, '');
    qt_check ([what ' of 1.8 million samples'], r.out{1}, x);
    % Cut a little after a third: the samples read, zeros from there on.
    cut = 2 * n;  % samples of format 2, bytes of format 4 (half a channel)
    if (strcmp (what, 'format 4'))
      cut = n / 2 - 0.5;
    elseif (strcmp (what, 'BITMAP'))
      cut = floor (n / 8);
    end
    bytes = [2 4 1](i);
    full = numel (x) * bytes;
    if (bytes == 1)
      full = ceil (numel (x) / 8);
    end
    r = qt_call (1, qt_fixture ({c}, full - cut * bytes), 1);
    expected = x;
    if (bytes == 1)
      expected(8 * cut + 1:end) = 0;
    else
      expected(cut + 1:end) = 0;
    end
    qt_check ([what ' cut short: printed'], r.printed, t.short_read_note);
    qt_check ([what ' cut short'], r.out{1}, expected);
  end

unwind_protect_cleanup
  for i = 1:numel (shadows)
    confirm_recursive_rmdir (false, 'local');
    rmdir (shadows{i}, 's');
  end
  qt_cleanup ();
end_unwind_protect
qt_done ();
