% pkg install of the package on a machine that cannot build it: without a
% C++ compiler, and without Octave's mkoctfile. Each stops with the tool's
% own error and leaves nothing installed in HOME. And make run by hand in
% the package's src/: a rebuild that fails leaves no quivload.mex and no
% quivsave.mex.
% Arguments: tarball, octave-cli, HOME, scratch folder, standard error's file.
args = argv ();
[tarball, ~, home, work, stderr_file] = args{1:5};
global QT
QT = struct ('release', 'Octave package', 'failures', {{}}, 'files', {{}});
pkg ('global_list', fullfile (work, 'global_packages'));
warning ('off', 'Octave:shadowed-function');
here = fileparts (mfilename ('fullpath'));

function message = install (tarball)
  message = '';
  evalc ('try, pkg (''install'', ''-local'', tarball); catch err, message = err.message; end');
end

function check_nothing_installed (what, home)
  qt_check ([what ': nothing installed'], numel (pkg ('list')), 0);
  [status, left] = system (sprintf ('find "%s" ! -type d', home));
  qt_check ([what ': no file in HOME'], {status, left}, {0, ''});
end

% No compiler: mkoctfile's compiler (CXX) names no program.
compiler = fullfile (work, 'no-such-compiler');
setenv ('CXX', compiler);
message = install (tarball);
unsetenv ('CXX');
qt_check ('no compiler: pkg says make failed', ...
          strtrim (message), 'pkg: error running ''make'' for the quivload package');
qt_check ('no compiler: the shell''s own message shown', ...
          ! isempty (strfind (fileread (stderr_file), [compiler ': not found'])), true);
check_nothing_installed ('no compiler', home);

% No mkoctfile: Octave without its development files.
addpath (fullfile (here, 'no_mkoctfile'));
message = install (tarball);
rmpath (fullfile (here, 'no_mkoctfile'));
qt_check ('no mkoctfile: pkg says so', strtrim (message), ...
          'pkg: unable to find the mkoctfile command, Octave installation is incomplete');
check_nothing_installed ('no mkoctfile', home);

% make by hand: a good build, then a source that no longer compiles.
untar (tarball, work);
src = fullfile (work, 'quivload-5.5.0', 'src');
make = sprintf ('make --jobs 4 --directory "%s" MKOCTFILE=mkoctfile 2>&1', src);
[status, out] = system (make);
qt_check ('make: the first build', {status, isfile(fullfile (src, 'quivload.mex')), ...
                                     isfile(fullfile (src, 'quivsave.mex'))}, {0, true, true});
fid = fopen (fullfile (src, 'qvr_io', 'case_data.cpp'), 'a');
fputs (fid, "\n#error this source does not compile\n");
fclose (fid);
[status, out] = system (make);
qt_check ('make: the rebuild fails', status != 0 && ! isempty (strfind (out, 'this source does not compile')), true);
qt_check ('make: no quivload.mex left', isfile (fullfile (src, 'quivload.mex')), false);
qt_check ('make: no quivsave.mex left', isfile (fullfile (src, 'quivsave.mex')), false);

qt_done ();
