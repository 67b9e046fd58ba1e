% The companion function __quivload_array__ beside the module: a real double
% array of exactly the sizes asked, every element writable, and an error for
% sizes that are not non-negative whole numbers or a wrong number of them.
% Arguments: module directory, release.
args = argv ();
module_dir = args{1};
release = args{2};
qt_init (module_dir, release);

qt_check ('__quivload_array__ found beside the module', which ('__quivload_array__'), ...
          fullfile (module_dir, '__quivload_array__.oct'));

% Sizes asked, size made: trailing singleton sizes go, as zeros() drops them.
% The last case is large enough (4.8 MB) for the block to be given huge pages.
shapes = {{3, 4},      [3 4]; ...
          {2, 3, 4},   [2 3 4]; ...
          {2, 3, 1},   [2 3]; ...
          {1, 1},      [1 1]; ...
          {int32(2), single(5)}, [2 5]; ...
          {0, 5},      [0 5]; ...
          {4, 0},      [4 0]; ...
          {3, 0, 2},   [3 0 2]; ...
          {0, 0},      [0 0]; ...
          {0, 0, 0},   [0 0 0]; ...
          {1000, 600}, [1000 600]};
for i = 1:rows (shapes)
  sizes = shapes{i, 1};
  what = sprintf ('__quivload_array__ (%s)', strjoin (cellfun (@num2str, sizes, 'UniformOutput', false), ', '));
  x = __quivload_array__ (sizes{:});
  qt_check ([what ': class, size'], {class(x), size(x)}, {'double', shapes{i, 2}});
  qt_check ([what ': real, full'], [isreal(x), issparse(x)], [true, false]);
  % Every element is written and read back.
  x(:) = 1:numel (x);
  qt_check ([what ': elements written'], x(:), (1:prod (shapes{i, 2}))');
end

% Each way the benchmark may ask for the pages of large blocks (10 MB here,
% faulted in on up to 7 threads, more than the block has huge pages for):
% the array is whole and writable, and "default" goes back to the module's.
ways = {{'huge', 0}, {'small', 0}, {'small', 3}, {'huge', 7}, {'small', 1}, {'default'}};
for i = 1:numel (ways)
  __quivload_array__ ('__pages__', ways{i}{:});
  what = sprintf ('__quivload_array__ (2500, 500) after "__pages__" way %d', i);
  x = __quivload_array__ (2500, 500);
  qt_check ([what ': size'], size (x), [2500 500]);
  x(:) = 1:numel (x);
  qt_check ([what ': elements written'], [x(1), x(end), sum(x(:))], [1, 1250000, 781250625000]);
end
bad_ways = {{'tiny', 0}, {'huge'}, {'small', -1}, {'small', 1.5}, {'huge', 300}, {'default', 1}};
for i = 1:numel (bad_ways)
  msg = '';
  try
    __quivload_array__ ('__pages__', bad_ways{i}{:});
  catch err
    msg = err.message;
  end
  qt_check (sprintf ('__quivload_array__ "__pages__" refuses way %d', i), strncmp (msg, '__quivload_array__: ', 20), true);
end

% Refused sizes, with the message the caller sees.
not_whole = '__quivload_array__: sizes must be non-negative integers';
not_number = '__quivload_array__: sizes must be numbers';
too_large = 'out of memory or dimension too large for Octave''s index type';
bad = {{-1, 2},        not_whole; ...
       {2, 3, -1},     not_whole; ...
       {2.5, 1},       not_whole; ...
       {1, 1e-300},    not_whole; ...
       {NaN, 1},       not_whole; ...
       {Inf, 1},       not_whole; ...
       {1, 2, -Inf},   not_whole; ...
       {1e300, 1},     not_whole; ...
       {2^63, 1},      not_whole; ...
       {'a', 1},       not_number; ...
       {1, []},        not_number; ...
       {{}, 1},        not_number; ...
       {struct(), 1},  not_number; ...
       {2^40, 2^40},   too_large};
for i = 1:rows (bad)
  sizes = bad{i, 1};
  what = sprintf ('__quivload_array__ with bad size %d', i);
  msg = '';
  try
    __quivload_array__ (sizes{:});
  catch err
    msg = err.message;
  end
  qt_check (what, msg, bad{i, 2});
end

% Two or three sizes, no other number of arguments.
for n = [0 1 4]
  msg = '';
  try
    sizes = num2cell (ones (1, n));
    __quivload_array__ (sizes{:});
  catch err
    msg = err.message;
  end
  qt_check (sprintf ('__quivload_array__ with %d arguments: usage', n), ...
            strncmp (msg, 'Invalid call to __quivload_array__', 34), true);
end

% With the class "char": a char array of the sizes asked, written and read
% back; any other class is refused.
for sizes = {{1, 5}, {2, 3}, {1, 0}, {1, 70000}}
  what = sprintf ('__quivload_array__ (%d, %d, "char")', sizes{1}{:});
  x = __quivload_array__ (sizes{1}{:}, 'char');
  qt_check ([what ': class, size'], {class(x), size(x)}, {'char', [sizes{1}{:}]});
  x(:) = 'a';
  qt_check ([what ': elements written'], all (x(:) == 'a'), true);
end
msg = '';
try
  __quivload_array__ (1, 2, 'int8');
catch err
  msg = err.message;
end
qt_check ('__quivload_array__ with the class "int8"', msg, '__quivload_array__: the class must be "char"');

qt_done ();
