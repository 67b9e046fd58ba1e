function [sources, writer_sources] = build_quivload (query, host, platform)
%BUILD_QUIVLOAD  Build quivload and quivsave for MATLAB or GNU Octave with mex.
%
%  Run build_quivload from the folder it is in: the unpacked Octave package
%  (quivload-5.5.0) or the top of the quivload source tree. It compiles the
%  module's C++ sources with mex, writes quivload.<mexext> beside quivload.m,
%  the help file, and quivsave.<mexext>, the function that writes QVR files,
%  beside its own help file quivsave.m, and prints that folder; add it to
%  the path with addpath, then "help quivload", quivload(...), "help
%  quivsave" and quivsave(...) work.
%    - In the unpacked package that folder is inst/.
%    - In the source tree it is build/mex/, where the help files are written too.
%  Under Octave it also builds __quivload_array__.oct there, a function the
%  Octave module calls to make its output arrays.
%
%  It needs mex with a C++17 compiler of the GCC or Clang kind: g++ or
%  clang++ on Linux and macOS, MinGW-w64 on Windows (for MATLAB, its MinGW-w64
%  add-on, chosen with "mex -setup C++"); Microsoft Visual C++ will not do.
%  Under Octave, mex is Octave's mkoctfile, which comes with Octave's
%  development files (the octave-dev package on Debian and Ubuntu).
%
%  When mex or its compiler is missing, or the build fails, build_quivload
%  stops with an error that says so and leaves neither quivload.<mexext> nor
%  quivsave.<mexext> in that folder, so that no stale or half-built module
%  can be picked up.
%
%  [SOURCES, WRITER_SOURCES] = build_quivload ('sources') builds nothing: it
%  gives the sources the build would compile here for quivload and for
%  quivsave, from source_lists.txt beside them.
%  build_quivload ('sources', HOST, PLATFORM) gives them for HOST ('matlab' or
%  'octave') on PLATFORM ('linux', 'mac' or 'windows').

  % The release this script builds, as the module's help screen names it.
  release = 'V05-05';
  release_code = '505';

  here = fileparts (mfilename ('fullpath'));
  if (exist (fullfile (here, 'src', 'converter'), 'dir') == 7)
    src = fullfile (here, 'src');
    out = fullfile (here, 'inst');
    help_template = '';
    writer_help = '';
  else
    src = here;
    out = fullfile (here, 'build', 'mex');
    help_template = fullfile (here, 'octave', 'quivload.m.in');
    writer_help = fullfile (here, 'quivsave', 'quivsave.m');
  end
  on_octave = exist ('OCTAVE_VERSION', 'builtin') ~= 0;

  if (nargin > 0)
    if (~strcmp (query, 'sources') || nargin == 2)
      error ('build_quivload:usage', 'build_quivload: use build_quivload, build_quivload (''sources'') or build_quivload (''sources'', HOST, PLATFORM)');
    end
    if (nargin < 2)
      [host, platform] = this_host (on_octave);
    end
    sources = module_sources (src, host, platform);
    writer_sources = quivsave_sources (src, platform);
    return;
  end

  module = fullfile (out, ['quivload.' mexext()]);
  companion = fullfile (out, '__quivload_array__.oct');
  writer = fullfile (out, ['quivsave.' mexext()]);
  built = {module};
  if (on_octave)
    built{end+1} = companion;
  end
  built{end+1} = writer;

  % Whatever happens next, the modules of an earlier build are gone first;
  % unloaded before, as Windows keeps a loaded module's file from removal.
  clear ('quivload', '__quivload_array__', 'quivsave');
  for k = 1:numel (built)
    remove_file (built{k});
  end
  rehash ();

  check_tools (on_octave);
  [host, platform] = this_host (on_octave);
  module_files = module_sources (src, host, platform);
  writer_files = quivsave_sources (src, platform);

  if (exist (out, 'dir') ~= 7)
    [ok, msg] = mkdir (out);
    if (~ok)
      error ('build_quivload:output', 'build_quivload: cannot make the folder %s: %s', out, msg);
    end
  end
  % Built in a folder of its own beside the target and moved into place
  % only when complete.
  work = tempname (out);
  [ok, msg] = mkdir (work);
  if (~ok)
    error ('build_quivload:output', 'build_quivload: cannot make the folder %s: %s', work, msg);
  end
  cleanup = onCleanup (@() remove_folder (work, on_octave));

  try
    if (on_octave)
      build_for_octave (src, work, module_files, writer_files, release_code);
    else
      build_for_matlab (src, work, module_files, writer_files, release_code);
    end
  catch err
    error ('build_quivload:failed', 'build_quivload: the build failed; no module was written.\n%s', err.message);
  end

  if (~isempty (help_template))
    write_help_file (help_template, fullfile (out, 'quivload.m'), release);
    copy_help_file (writer_help, fullfile (out, 'quivsave.m'));
  end
  for k = 1:numel (built)
    [~, name, ext] = fileparts (built{k});
    [ok, msg] = movefile (fullfile (work, [name ext]), built{k}, 'f');
    if (~ok)
      for j = 1:numel (built)
        remove_file (built{j});
      end
      error ('build_quivload:output', 'build_quivload: cannot write %s: %s', built{k}, msg);
    end
  end
  rehash ();

  for k = 1:numel (built)
    fprintf ('build_quivload: wrote %s\n', built{k});
  end
  fprintf ('build_quivload: to use quivload:  addpath (''%s'')\n', out);
end

function check_tools (on_octave)
  % Stops when mex, or the compiler it would call, is missing.
  if (~any (exist ('mex') == [2 3 5 6]))
    error ('build_quivload:noMex', 'build_quivload: mex is not available here');
  end
  if (on_octave)
    try
      cxx = mkoctfile ('-p', 'CXX');
    catch err
      error ('build_quivload:noMex', ['build_quivload: mex needs Octave''s mkoctfile program, which ' ...
             'is missing; it comes with Octave''s development files (octave-dev on Debian ' ...
             'and Ubuntu).\n%s'], err.message);
    end
    compiler = strtok (strtrim (cxx));
    if (isempty (compiler) || ~program_exists (compiler))
      error ('build_quivload:noCompiler', ['build_quivload: mex has no C++ compiler: mkoctfile''s ' ...
             'compiler "%s" (CXX) was not found'], compiler);
    end
  else
    compilers = mex.getCompilerConfigurations ('C++', 'Selected');
    if (isempty (compilers))
      error ('build_quivload:noCompiler', ['build_quivload: no C++ compiler is set up for mex; ' ...
             'choose one with  mex -setup C++  (MinGW-w64 on Windows)']);
    end
    if (strcmpi (compilers(1).Manufacturer, 'Microsoft'))
      error ('build_quivload:noCompiler', ['build_quivload: mex is set up for %s; quivload needs ' ...
             'a C++17 compiler of the GCC or Clang kind (MinGW-w64 on Windows), chosen with  ' ...
             'mex -setup C++'], compilers(1).Name);
    end
  end
end

function found = program_exists (name)
  % NAME as a path, or as a program on the PATH (Octave only).
  if (exist (name, 'file') == 2)
    found = true;
    return;
  end
  candidates = {name};
  if (ispc ())
    candidates{end+1} = [name '.exe'];
  end
  found = false;
  for k = 1:numel (candidates)
    found = found || ~isempty (file_in_path (getenv ('PATH'), candidates{k}));
  end
end

function [host, platform] = this_host (on_octave)
  if (on_octave)
    host = 'octave';
  else
    host = 'matlab';
  end
  if (ispc ())
    platform = 'windows';
  elseif (ismac ())
    platform = 'mac';
  else
    platform = 'linux';
  end
end

function sources = module_sources (src, host, platform)
  % The sources of HOST's build on PLATFORM, as source_lists.txt lists them
  % for every build of the module. The MinGW-w64 of a Windows MATLAB or
  % Octave may lack POSIX threads, so a case is converted on one thread
  % there.
  if (~any (strcmp (host, {'matlab', 'octave'})) || ~any (strcmp (platform, {'linux', 'mac', 'windows'})))
    error ('build_quivload:usage', 'build_quivload: no build for host "%s" on platform "%s"', host, platform);
  end
  list = ['host_' host];
  if (strcmp (platform, 'windows'))
    list = [list '_one_thread'];
  end
  sources = listed_sources (src, list);
end

function sources = quivsave_sources (src, platform)
  % quivsave's sources for PLATFORM, the same for either host; threads as
  % for the module.
  if (strcmp (platform, 'windows'))
    list = 'quivsave_one_thread';
  else
    list = 'quivsave_threads';
  end
  sources = listed_sources (src, list);
end

function sources = listed_sources (src, list)
  lists_file = fullfile (src, 'source_lists.txt');
  names = expand_list (read_source_lists (lists_file), list, {}, lists_file);
  sources = cell (1, numel (names));
  for k = 1:numel (names)
    parts = strsplit (names{k}, '/');
    sources{k} = fullfile (src, parts{:});
  end
end

function lists = read_source_lists (file)
  % Each list of the file, by name: its lines, a source or "@other list".
  [fid, msg] = fopen (file, 'r');
  if (fid < 0)
    error ('build_quivload:lists', 'build_quivload: cannot read %s: %s', file, msg);
  end
  text = fread (fid, Inf, '*char')';
  fclose (fid);
  lists = struct ();
  current = '';
  lines = regexp (text, '\r?\n', 'split');
  for k = 1:numel (lines)
    line = strtrim (lines{k});
    if (isempty (line) || line(1) == '#')
      continue;
    end
    name = regexp (line, '^\[([a-z0-9_]+)\]$', 'tokens', 'once');
    if (~isempty (name))
      current = name{1};
      lists.(current) = {};
    elseif (isempty (current))
      error ('build_quivload:lists', 'build_quivload: %s: "%s" comes before the first list', file, line);
    else
      lists.(current){end+1} = line;
    end
  end
end

function names = expand_list (lists, name, seen, file)
  % The list's sources in its order, each once, its @lists spelled out.
  if (~isfield (lists, name))
    error ('build_quivload:lists', 'build_quivload: %s has no list [%s]', file, name);
  end
  if (any (strcmp (seen, name)))
    error ('build_quivload:lists', 'build_quivload: %s: list [%s] includes itself', file, name);
  end
  names = {};
  entries = lists.(name);
  for k = 1:numel (entries)
    if (entries{k}(1) == '@')
      names = [names, expand_list(lists, entries{k}(2:end), [seen, {name}], file)];
    else
      names{end+1} = entries{k};
    end
  end
  [~, first] = unique (names, 'first');
  names = names(sort (first));
end

function build_for_octave (src, work, sources, writer_sources, release_code)
  flags = {'-std=c++17', '-fno-exceptions', '-fno-rtti', '-funwind-tables', ...
           ['-DQUIVLOAD_RELEASE=' release_code], '-D_FILE_OFFSET_BITS=64', ...
           ['-I' fullfile(src, 'converter')], ['-I' fullfile(src, 'qvr_io')], ['-I' fullfile(src, 'octave')]};
  if (isunix () && ~ismac ())
    % Only mexFunction is exported (a GNU ld version script).
    flags{end+1} = ['-Wl,--version-script=' fullfile(src, 'octave', 'exports.map')];
  end
  mex (flags{:}, '-o', fullfile (work, 'quivload.mex'), sources{:});
  mkoctfile ('-o', fullfile (work, '__quivload_array__.oct'), fullfile (src, 'octave', 'quivload_array.cc'));
  mex (flags{:}, '-o', fullfile (work, 'quivsave.mex'), writer_sources{:});
end

function build_for_matlab (src, work, sources, writer_sources, release_code)
  % The module uses the separate-complex API (mxGetPr) with large array
  % dimensions: -R2017b from R2018a on, -largeArrayDims before.
  if (verLessThan ('matlab', '9.4'))
    api = '-largeArrayDims';
  else
    api = '-R2017b';
  end
  args = {api, 'CXXFLAGS=$CXXFLAGS -std=c++17 -fno-exceptions -fno-rtti -funwind-tables', ...
          ['-DQUIVLOAD_RELEASE=' release_code], ...
          ['-I' fullfile(src, 'converter')], ['-I' fullfile(src, 'qvr_io')]};
  if (isunix ())
    args = [args, {'-D_FILE_OFFSET_BITS=64', 'LDFLAGS=$LDFLAGS -pthread'}];
  end
  mex (args{:}, '-outdir', work, '-output', 'quivload', sources{:});
  mex (args{:}, '-outdir', work, '-output', 'quivsave', writer_sources{:});
end

function write_help_file (template, target, release)
  % The source tree holds the help file as the template of both releases.
  text = fileread (template);
  text = strrep (text, '@QUIVLOAD_RELEASE_LABEL@', release);
  text = strrep (text, '@QUIVLOAD_HELP_IN_THE@', 'in the');
  [fid, msg] = fopen (target, 'w');
  if (fid < 0)
    error ('build_quivload:output', 'build_quivload: cannot write %s: %s', target, msg);
  end
  fwrite (fid, text, 'char');
  fclose (fid);
end

function copy_help_file (from, target)
  [ok, msg] = copyfile (from, target, 'f');
  if (~ok)
    error ('build_quivload:output', 'build_quivload: cannot write %s: %s', target, msg);
  end
end

function remove_file (name)
  if (exist (name, 'file') == 0)
    return;
  end
  delete (name);
  if (exist (name, 'file') ~= 0)
    error ('build_quivload:output', 'build_quivload: cannot remove %s; clear quivload and try again', name);
  end
end

function remove_folder (name, on_octave)
  if (exist (name, 'dir') ~= 7)
    return;
  end
  if (on_octave)
    confirm_recursive_rmdir (false, 'local');
  end
  rmdir (name, 's');
end
